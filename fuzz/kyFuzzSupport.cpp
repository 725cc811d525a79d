#include "kyFuzzSupport.h"

#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

// Leaks of the system libraries that the application object loads once per
// process (font configuration); LeakSanitizer reads this at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {
QTemporaryDir* tempDir()
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        // Every input is written as a file: a memory file system, when there is one and
        // TMPDIR does not name another place, makes that several times faster.
        const bool shm = qEnvironmentVariableIsEmpty("TMPDIR") && QFileInfo("/dev/shm").isDir() &&
                         QFileInfo("/dev/shm").isWritable();
        dir = std::make_unique<QTemporaryDir>((shm ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
                                              "/kyln-fuzz-XXXXXX");
        if (!dir->isValid())
            dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/kyln-fuzz-XXXXXX");
        dir->setAutoRemove(true);
    }
    return dir.get();
}
} // namespace

void kyFuzzSupport::init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kyln-fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    const QString root = folder();
    QDir(root).mkpath("home");
    QDir(root).mkpath("log");
    qputenv("HOME", QFile::encodeName(root + "/home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/home"));
    // Nobody answers a question during fuzzing: every prompt takes its default.
    kyPromptService::setUnattended(true);
    sessionLog.setFolder(root + "/log");
}

QString kyFuzzSupport::folder()
{
    return tempDir()->path();
}

QString kyFuzzSupport::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = folder() + "/" + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

QList<QByteArray> kyFuzzSupport::split(const uint8_t* data, size_t size, int maxParts)
{
    const QByteArray all = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const QByteArray sep(separator());
    QList<QByteArray> parts;
    int from = 0;
    while (parts.size() + 1 < maxParts) {
        const int at = all.indexOf(sep, from);
        if (at < 0)
            break;
        parts << QByteArray(all.constData() + from, at - from);
        from = at + sep.size();
    }
    parts << QByteArray(all.constData() + from, all.size() - from);
    while (parts.size() < maxParts)
        parts << QByteArray();
    return parts;
}
