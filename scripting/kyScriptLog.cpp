#include "kyScriptLog.h"

#include "common/kyLocal8Bit.h"
#include "common/kyOwnFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

kyScriptLog::~kyScriptLog()
{
    delete m_file;
}

int kyScriptLog::create(const QString& projectPath, const QString& rootFolder)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString date = now.date().toString(QStringLiteral("yyyy_MM_dd"));
    const QString time = now.time().toString(QStringLiteral("hh_mm_ss"));

    const QString fileName = projectPath.mid(projectPath.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);

    m_path = rootFolder + QStringLiteral("/Simulator_scripts/");
    if (!kyOwnFile::makeFolder(m_path))
        return 1;
    if (!QFileInfo(m_path).isReadable())
        return 1;
    m_path += base + QStringLiteral(".js");
    QFile::remove(m_path);

    delete m_file;
    const QString target = kyOwnFile::appendTarget(m_path);
    m_file = new QFile(target);
    int result = 0;
    if (target.isEmpty() || !m_file->open(QIODevice::WriteOnly)) {
        result = 1;
    } else {
        const QByteArray line = kyToLocal8Bit(QStringLiteral("// Log was created at ") + date + QLatin1Char(' ') + time
                                 + QStringLiteral("\r\n"));
        if (m_file->write(line) != line.size() || !m_file->flush())
            result = 1;
        m_file->close();
    }
    delete m_file;
    m_file = nullptr;
    return result;
}

int kyScriptLog::append(const QString& statement)
{
    if (m_path.isEmpty())
        return 2;
    const QString target = kyOwnFile::appendTarget(m_path);
    m_file = new QFile(target);
    int result = 0;
    if (target.isEmpty() || !m_file->open(QIODevice::Append)) {
        result = 3;
    } else {
        const QByteArray line = kyToLocal8Bit(statement + QStringLiteral("\r\n"));
        if (m_file->write(line) != line.size() || !m_file->flush())
            result = 3;
        m_file->close();
    }
    delete m_file;
    m_file = nullptr;
    return result;
}

QString kyScriptLog::quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            // Other control characters and everything beyond ASCII (the line
            // separators of the script language among them) as \uXXXX, so
            // that a log is plain ASCII and reads the same in any encoding.
            if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}
