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

namespace {

// The longest first line read back: a header with the longest path quoted.
constexpr qint64 headerLimit = 1 << 16;

// The first line of a log file; empty when the name is not a regular file
// of its own (a link, a pipe, a folder) or cannot be read.
QByteArray firstLine(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray head = file.read(headerLimit);
    const int end = head.indexOf("\r\n");
    return end < 0 ? QByteArray() : head.left(end);
}

} // namespace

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

    // The first line names the project, so that the log of another project
    // of the same file name (in another folder) is never replaced: that log
    // keeps its name and this one takes the first free name after it. A log
    // of this project is started anew.
    const QByteArray project = kyToLocal8Bit(QStringLiteral(" for ") + quoted(projectPath));
    const QString folder = m_path;
    m_path.clear();
    for (int k = 1; k <= maxLogNames && m_path.isEmpty(); ++k) {
        const QString candidate =
            folder + base + (k == 1 ? QString() : QStringLiteral("_%1").arg(k)) + QStringLiteral(".js");
        const QFileInfo info(candidate);
        if ((!info.exists() && !info.isSymLink()) || firstLine(candidate).endsWith(project))
            m_path = candidate;
    }
    if (m_path.isEmpty()) {
        m_path = folder;
        return 1;
    }

    delete m_file;
    const QString target = kyOwnFile::appendTarget(m_path);
    m_file = new QFile(target);
    int result = 0;
    if (target.isEmpty() || !m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        result = 1;
    } else {
        const QByteArray line = kyToLocal8Bit(QStringLiteral("// Log was created at ") + date + QLatin1Char(' ') + time)
                                + project + QByteArrayLiteral("\r\n");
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
