#include "kySessionLog.h"

#include "kyLocal8Bit.h"

#include <QDate>
#include <QFile>
#include <QSettings>
#include <QTime>

kySessionLog sessionLog;

void kySessionLog::setFolder(QString folder)
{
    const QDate date = QDate::currentDate();
    const QTime time = QTime::currentTime();
    m_filePath = folder + "/" + "kyln_simulator" + "_" + time.toString("hh-mm-ss") + "_"
                 + date.toString("dd-MM-yyyy") + ".log";
}

bool kySessionLog::writeLine(QString text)
{
    const QString path = getFilePath();
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) && !file.open(QIODevice::WriteOnly))
        return false;
    file.seek(file.size());
    QByteArray bytes = kyToLocal8Bit(text);
    bytes.append("\r\n", 2);
    file.write(bytes);
    file.close();
    return true;
}

QString kySessionLog::getFilePath() const
{
    return m_filePath;
}

QSettings* appSettings()
{
    static QSettings settings;
    return &settings;
}
