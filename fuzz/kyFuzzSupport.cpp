#include "kyFuzzSupport.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyPartRecord.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

// Leaks of the system libraries that the application object loads once per
// process (font configuration); LeakSanitizer reads this at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

// Prompts that answer at once and say nothing: what a reader passes over is
// no finding, and a transcript or log growing with every input would slow
// the fuzzer down and fill its memory.
class QuietPrompts : public kyUnattendedPrompts
{
public:
    int message(QWidget*, Icon, const QString&, const QString&, int buttons, int defaultButton) override
    {
        return defaultAnswer(buttons, defaultButton);
    }
};

// The hole map of the example project: eight holes through both plates.
const char* const exampleHoleMap = "HoleScale=1\r\nFastScale=3\r\n   X    Y    Z    HoleSize\r\n"
                                   "  PivotSubAreaId = 0\r\n  PivotPartId = 0\r\n"
                                   "0  7.5  67.5  0  3.2\r\n0  37.5  67.5  0  3.2\r\n0  67.5  67.5  0  3.2\r\n"
                                   "0  97.5  67.5  0  3.2\r\n0  15  30  0  4.8\r\n0  45  30  0  4.8\r\n"
                                   "0  75  30  0  4.8\r\n0  105  30  0  4.8\r\n\r\n"
                                   "  PivotSubAreaId = 0\r\n  PivotPartId = 1\r\n"
                                   "0  7.5  67.5  0  3.2\r\n0  37.5  67.5  0  3.2\r\n0  67.5  67.5  0  3.2\r\n"
                                   "0  97.5  67.5  0  3.2\r\n0  15  30  0  4.8\r\n0  45  30  0  4.8\r\n"
                                   "0  75  30  0  4.8\r\n0  105  30  0  4.8\r\n\r\n";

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
    // Nobody answers a question during fuzzing: every prompt takes its
    // default, in silence.
    static QuietPrompts quiet;
    kyPromptService::install(&quiet);
    // The log goes to a folder that is never made: its lines are dropped
    // (the log says so once, on standard error).
    sessionLog.setFolder(root + "/no-log");
    writeFile("example_fastmap.dat", exampleHoleMap);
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

QByteArray kyFuzzSupport::bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

std::unique_ptr<kyNetScene> kyFuzzSupport::twoPlateScene(bool withHoles)
{
    auto scene = std::make_unique<kyNetScene>(nullptr);
    auto add = [&scene](const char* name, int kind, int number, QVector<int> members) {
        auto* r = new kyPartRecord(QString::fromLatin1(name));
        r->kind = kind;
        r->number = number;
        r->members = members;
        const int self = scene->partRecords.size();
        for (int m : members)
            scene->partRecords[m]->groups.append(self);
        scene->partRecords.append(r);
    };
    add("Plate0", kyPartRecord::PART, 0, {});
    add("Plate1", kyPartRecord::PART, 1, {});
    add("Stack0", kyPartRecord::SUBAREA, 0, {0, 1});
    scene->project.partCount = 2;
    scene->project.subAreaCount = 1;
    if (withHoles) {
        if (scene->readHoleDefinitions(folder() + "/example_fastmap.dat", 2, 1) != 0 || scene->holes.size() != 8)
            std::abort();
        scene->createDiameterGroups();
        scene->createStage(QStringLiteral("Initial stage"));
    }
    return scene;
}
