/*
 * Gives the tests their folders and reads and writes of whole files. The temporary tree is made at
 * the first call of tempRoot(), and freshDir(), workDir() and resetDataPath() build on that one
 * path, so they agree for the whole run.
 */
#include "kyTestEnv.h"

#include "common/kyHeadlessServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace kytest {

static std::unique_ptr<QTemporaryDir>& rootHolder()
{
    // Being static, the holder is destroyed at normal program exit, and QTemporaryDir then removes
    // the folder with its content.
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

QString tempRoot()
{
    auto& dir = rootHolder();
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/kyln-test-XXXXXX");
    }
    return dir->path();
}

QString freshDir(const QString& name)
{
    QDir root(tempRoot());
    // A name used before is emptied first, so a second call also clears the folder that the first
    // one returned.
    QDir(root.filePath(name)).removeRecursively();
    root.mkpath(name);
    return root.filePath(name);
}

QString workDir()
{
    return tempRoot() + QStringLiteral("/work");
}

void resetDataPath()
{
    headlessServices().setDataPath(workDir());
}

QString testDataDir()
{
    QString dir = QString::fromLocal8Bit(qgetenv("KYLN_TESTDATA"));
    if (dir.isEmpty())
        dir = QStringLiteral(KYLN_DEFAULT_TESTDATA);
    QFileInfo fi(dir);
    return fi.isDir() ? fi.canonicalFilePath() : QString();
}

QString sourceDir()
{
    return QStringLiteral(KYLN_SOURCE_DIR);
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QStringList entriesBelow(const QString& folder)
{
    QStringList out;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        out.append(info.fileName());
        // A link is listed but not entered, so one that points to a folder above cannot make the
        // recursion endless.
        if (info.isDir() && !info.isSymLink())
            for (const QString& below : entriesBelow(info.filePath()))
                out.append(info.fileName() + QLatin1Char('/') + below);
    }
    return out;
}

} // namespace kytest
