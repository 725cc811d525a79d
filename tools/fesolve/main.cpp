// kyln_fesolve: the external finite-element solver of the coupling. It takes
// the command line the coupling gives a Nastran-style solver,
//
//   kyln_fesolve DECK out=FOLDER/ [timeout=SECONDS] [notify=..] [scratch=..] [old=..] [news=..] [delete=..]
//
// translates the deck's bulk data to a CalculiX input, runs CalculiX ("ccx",
// or the program that KYLN_CCX names) in a scratch folder inside FOLDER and
// writes FOLDER/<deck name>.f06 with the displacement table: the
// translations CalculiX prints and the rotations taken from them
// (kyFeRotations.h); "n/a" where a grid has none.
//
// Everything is checked before CalculiX starts: the deck is a regular file,
// the output folder is the deck's folder or lies below it (links and ".."
// resolved), and a file can be made there. Everything it writes lies in the
// output folder; the table replaces whatever stood at its name (a link
// there is replaced, not followed). The run ends when its time-out passes
// (timeout=, else the environment's KYLN_FESOLVE_TIMEOUT, else 600 seconds),
// when it gets SIGTERM, SIGINT or SIGHUP, and when its parent process ends;
// CalculiX ends with it.
//
// Exit codes: 0 done, 1 bad command line or a file or folder it refuses, 2
// a deck it cannot translate (the message names the card and its place), 3
// CalculiX missing or failed, or the table not written, 4 stopped (a signal
// or the end of the parent), 5 the time-out passed.

#include "kyFeCcxInput.h"
#include "kyFeDeck.h"
#include "kyFeResults.h"
#include "kyFeRotations.h"

#include "common/kyChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

constexpr int kDefaultTimeout = 600;

const char* const usage =
    "usage: kyln_fesolve DECK [out=FOLDER/] [timeout=SECONDS] [notify=no] [scratch=yes] [old=no] [news=no]\n"
    "                    [delete=f04]\n"
    "Translates the run deck's bulk data for CalculiX (\"ccx\", or the program KYLN_CCX names), runs it in a\n"
    "scratch folder inside FOLDER and writes FOLDER/<deck name>.f06 with the displacement table.\n"
    "  out=FOLDER/       where the table goes: the deck's folder (the default) or a folder below it\n"
    "  timeout=SECONDS   ends the run after so many seconds (else KYLN_FESOLVE_TIMEOUT, else 600)\n"
    "  notify, scratch, old, news, delete  taken for the coupling's command line and not used\n"
    "Exit codes: 0 done, 1 bad command line or a file or folder it refuses, 2 a deck it cannot translate,\n"
    "3 CalculiX missing or failed or the table not written, 4 stopped, 5 the time-out passed.\n";

// Set by SIGTERM, SIGINT and SIGHUP: the run stops CalculiX before it ends.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

int failWith(int code, const QString& text)
{
    std::fprintf(stderr, "kyln_fesolve: %s\n", qPrintable(text));
    return code;
}

bool isRegularFile(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// A time-out in whole seconds, 1 to a year; 0 when the text is none.
int seconds(const QString& text)
{
    bool ok = false;
    const int s = text.trimmed().toInt(&ok);
    return ok && s > 0 && s <= 366 * 24 * 3600 ? s : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Ends with its parent: the coupling's program, or a shell.
    const pid_t parent = ::getppid();
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    std::signal(SIGHUP, requestStop);
    if (::getppid() != parent)
        return failWith(4, QStringLiteral("stopped: the parent process ended"));

    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    // Options may be written with blanks around "=" ("notify = no" as one
    // argument, or split over three).
    QString deckPath, outDir, timeoutText;
    for (int i = 0; i < args.size(); ++i) {
        QString a = args[i];
        if (i + 2 < args.size() && args[i + 1].trimmed() == QLatin1String("=")) {
            a += QLatin1Char('=') + args[i + 2];
            i += 2;
        }
        const int eq = a.indexOf(QLatin1Char('='));
        if (eq < 0) {
            if (!deckPath.isEmpty())
                return failWith(1, QStringLiteral("more than one deck: %1 and %2").arg(deckPath, a));
            deckPath = a;
            continue;
        }
        const QString key = a.left(eq).trimmed().toLower();
        const QString value = a.mid(eq + 1).trimmed();
        if (key == QLatin1String("out"))
            outDir = value;
        else if (key == QLatin1String("timeout"))
            timeoutText = value;
        else if (key != QLatin1String("notify") && key != QLatin1String("scratch") && key != QLatin1String("old")
                 && key != QLatin1String("news") && key != QLatin1String("delete"))
            return failWith(1, QStringLiteral("unknown option %1").arg(a));
    }
    if (deckPath.isEmpty())
        return failWith(1, QStringLiteral("no run deck given\n") + QString::fromLatin1(usage).trimmed());
    int timeout = kDefaultTimeout;
    if (!timeoutText.isEmpty() && !(timeout = seconds(timeoutText)))
        return failWith(1, QStringLiteral("timeout=%1 is no number of seconds from 1 on").arg(timeoutText));
    if (timeoutText.isEmpty() && qEnvironmentVariableIsSet("KYLN_FESOLVE_TIMEOUT")
        && !(timeout = seconds(qEnvironmentVariable("KYLN_FESOLVE_TIMEOUT"))))
        return failWith(1, QStringLiteral("KYLN_FESOLVE_TIMEOUT=%1 is no number of seconds from 1 on")
                               .arg(qEnvironmentVariable("KYLN_FESOLVE_TIMEOUT")));

    // What it reads and where it writes, before anything is read or started.
    const QFileInfo deckInfo(deckPath);
    if (!isRegularFile(deckPath))
        return failWith(1, QStringLiteral("the run deck %1 is no regular file").arg(deckPath));
    const QString deckFolder = QFileInfo(deckInfo.absolutePath()).canonicalFilePath();
    if (outDir.isEmpty())
        outDir = deckInfo.absolutePath();
    if (!QFileInfo(outDir).isDir())
        return failWith(1, QStringLiteral("the output folder %1 does not exist").arg(outDir));
    const QString outFolder = QFileInfo(outDir).canonicalFilePath();
    if (deckFolder.isEmpty() || (outFolder != deckFolder && !outFolder.startsWith(deckFolder + QLatin1Char('/'))))
        return failWith(1, QStringLiteral("the output folder %1 lies outside the deck's folder %2 (links and \"..\" "
                                          "resolved)")
                               .arg(outDir, deckFolder));
    const QString f06Path = outFolder + QLatin1Char('/') + deckInfo.completeBaseName() + QStringLiteral(".f06");
    const QFileInfo f06Info(f06Path);
    if (!f06Info.isSymLink() && f06Info.exists() && !f06Info.isFile())
        return failWith(1, QStringLiteral("%1 is no file").arg(f06Path));
    // The table is written to this file and renamed over its name at the end.
    QTemporaryFile f06(f06Path + QStringLiteral(".XXXXXX"));
    if (!f06.open())
        return failWith(1, QStringLiteral("cannot write in the output folder %1: %2").arg(outFolder, f06.errorString()));
    f06.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    kyFeDeck deck;
    if (!deck.read(deckPath))
        return failWith(2, deck.error);
    kyFeCcxInput input;
    if (!input.translate(deck))
        return failWith(2, input.error);

    QString ccx = qEnvironmentVariable("KYLN_CCX");
    if (ccx.isEmpty())
        ccx = QStandardPaths::findExecutable(QStringLiteral("ccx"));
    if (ccx.isEmpty() || !QFileInfo(ccx).isExecutable())
        return failWith(3, QStringLiteral("CalculiX (ccx) not found; install calculix-ccx or set KYLN_CCX"));

    QTemporaryDir scratch(outFolder + QLatin1Char('/') + deckInfo.completeBaseName() + QStringLiteral("_ccx.XXXXXX"));
    if (!scratch.isValid())
        return failWith(3, QStringLiteral("cannot make a scratch folder in %1").arg(outFolder));
    const QString job = QStringLiteral("job");
    {
        QFile inp(scratch.filePath(job + QStringLiteral(".inp")));
        if (!inp.open(QIODevice::WriteOnly) || inp.write(input.text) != input.text.size() || !inp.flush())
            return failWith(3, QStringLiteral("cannot write %1").arg(inp.fileName()));
    }
    if (stopRequested)
        return failWith(4, QStringLiteral("stopped"));
    // CalculiX has no children of its own: it is killed outright when this
    // program ends in any way.
    kyChildProcess run(SIGKILL);
    run.setWorkingDirectory(scratch.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("OMP_NUM_THREADS")))
        env.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.start(ccx, {QStringLiteral("-i"), job});
    if (!run.waitForStarted(30000))
        return failWith(3, QStringLiteral("CalculiX could not be started: %1").arg(run.errorString()));
    QElapsedTimer clock;
    clock.start();
    while (!run.waitForFinished(100)) {
        if (run.state() == QProcess::NotRunning)
            break;
        const bool orphaned = ::getppid() != parent;
        const bool late = clock.elapsed() > qint64(timeout) * 1000;
        if (stopRequested || orphaned || late) {
            run.kill();
            run.waitForFinished(5000);
            if (late)
                return failWith(5, QStringLiteral("CalculiX did not finish within %1 s and was stopped (timeout=SECONDS "
                                                  "sets the time-out)")
                                       .arg(timeout));
            return failWith(4, orphaned ? QStringLiteral("stopped: the parent process ended") : QStringLiteral("stopped"));
        }
    }
    const QByteArray log = run.readAllStandardOutput() + run.readAllStandardError();
    QFile dat(scratch.filePath(job + QStringLiteral(".dat")));
    QMap<int, kyFeDisplacement> displacements;
    const bool read = dat.open(QIODevice::ReadOnly) && kyFeReadCcxDisplacements(dat.readAll(), &displacements);
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0 || !read || log.contains("*ERROR")) {
        QByteArray errors;
        for (const QByteArray& line : log.split('\n'))
            if (line.contains("ERROR") || errors.isEmpty())
                errors += line.trimmed() + "\n";
        return failWith(3, QStringLiteral("CalculiX failed (exit code %1):\n%2")
                               .arg(run.exitCode())
                               .arg(QString::fromLocal8Bit(errors.trimmed())));
    }
    // Back to the grid ids: every grid of the deck gets its row. A grid that
    // CalculiX printed no row for, or that nothing connects and no
    // constraint holds in all three directions, has no translation.
    const int grids = input.gridIds.size();
    QVector<kyFeVector> translations(grids, kyFeVector{0, 0, 0});
    QVector<bool> moved(grids, false);
    for (int k = 0; k < grids; ++k) {
        const auto it = displacements.constFind(k + 1);
        if (it == displacements.constEnd())
            continue;
        translations[k] = {it->t[0], it->t[1], it->t[2]};
        bool held = true;
        for (int a = 1; a <= 3; ++a)
            held = held && input.constrained.contains({k, a});
        moved[k] = input.connected.at(k) || held;
    }
    QVector<kyFeVector> rotations;
    QVector<bool> turned;
    kyFeNodalRotations(input.coordinates, input.elements, translations, &rotations, &turned);
    QMap<int, kyFeDisplacement> byGrid;
    for (int k = 0; k < grids; ++k) {
        kyFeDisplacement d;
        d.hasTranslation = moved[k];
        d.hasRotation = turned[k] && moved[k];
        // A constrained rotation is the value it is held at.
        int held = 0;
        for (int a = 0; a < 3; ++a) {
            d.t[a] = translations[k][size_t(a)];
            d.r[a] = rotations[k][size_t(a)];
            const auto c = input.constrained.constFind({k, 4 + a});
            if (c != input.constrained.constEnd()) {
                d.r[a] = c.value();
                ++held;
            }
        }
        if (held == 3)
            d.hasRotation = true;
        byGrid.insert(input.gridIds.at(k), d);
    }
    const QByteArray table = kyFeWriteF06(byGrid);
    if (f06.write(table) != table.size() || !f06.flush())
        return failWith(3, QStringLiteral("cannot write %1: %2").arg(f06.fileName(), f06.errorString()));
    // A rename replaces what stands at the name, a link included.
    if (::rename(QFile::encodeName(f06.fileName()).constData(), QFile::encodeName(f06Path).constData()) != 0)
        return failWith(3, QStringLiteral("cannot write %1").arg(f06Path));
    f06.setAutoRemove(false);
    return 0;
}
