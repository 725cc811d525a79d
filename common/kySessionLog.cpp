#include "kySessionLog.h"

#include "kyLocal8Bit.h"

#include <QDate>
#include <QFile>
#include <QSettings>
#include <QTime>

#include <cstdio>
#include <memory>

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
    // Unbuffered: a short write (full disk) shows in the result of write().
    const QIODevice::OpenMode mode = QIODevice::Unbuffered;
    if (!file.open(QIODevice::ReadWrite | mode) && !file.open(QIODevice::WriteOnly | mode))
        return false;
    const qint64 before = file.size();
    file.seek(before);
    QByteArray bytes = kyToLocal8Bit(text);
    bytes.append("\r\n", 2);
    if (file.write(bytes) != bytes.size()) {
        // A partial entry is cut off again, so the log keeps whole entries.
        file.resize(before);
        return false;
    }
    return true;
}

bool kySessionLog::writeWarning(const QString& text)
{
    if (m_warningsToStandardError) {
        const QByteArray bytes = ("kyln: warning: " + text.trimmed() + "\n").toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
    return writeLine(text);
}

void kySessionLog::setWarningsToStandardError(bool on)
{
    m_warningsToStandardError = on;
}

QString kySessionLog::getFilePath() const
{
    return m_filePath;
}

namespace {
std::unique_ptr<QSettings>& settingsHolder()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}
} // namespace

QSettings* appSettings()
{
    std::unique_ptr<QSettings>& settings = settingsHolder();
    if (!settings)
        settings = std::make_unique<QSettings>();
    return settings.get();
}

void restartAppSettings()
{
    std::unique_ptr<QSettings>& settings = settingsHolder();
    if (settings)
        settings->sync();
    settings.reset();
}
