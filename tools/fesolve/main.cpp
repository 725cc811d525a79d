// kyln_fesolve: the external finite-element solver of the coupling. It takes
// the command line the coupling gives a Nastran-style solver,
//
//   kyln_fesolve DECK out=FOLDER/ [notify=..] [scratch=..] [old=..] [news=..] [delete=..]
//
// translates the deck's bulk data to a CalculiX input, runs CalculiX ("ccx",
// or the program that KYLN_CCX names) in a scratch folder inside FOLDER and
// writes FOLDER/<deck name>.f06 with the displacement table. Exit codes: 0
// done, 1 bad command line, 2 a deck it cannot translate (the message names
// the card and its place), 3 CalculiX missing or failed, 4 stopped (SIGTERM).

#include "kyFeCcxInput.h"
#include "kyFeDeck.h"
#include "kyFeResults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

namespace {

// Set by SIGTERM: the run stops CalculiX before it ends itself.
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Options may be written with blanks around "=" ("notify = no" as one
    // argument, or split over three).
    QString deckPath, outDir;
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
        else if (key != QLatin1String("notify") && key != QLatin1String("scratch") && key != QLatin1String("old")
                 && key != QLatin1String("news") && key != QLatin1String("delete"))
            return failWith(1, QStringLiteral("unknown option %1").arg(a));
    }
    if (deckPath.isEmpty())
        return failWith(1, QStringLiteral("usage: kyln_fesolve DECK [out=FOLDER/] [notify=no] [scratch=yes] "
                                          "[old=no] [news=no] [delete=f04]"));
    const QFileInfo deckInfo(deckPath);
    if (outDir.isEmpty())
        outDir = deckInfo.absolutePath();
    if (!QFileInfo(outDir).isDir())
        return failWith(1, QStringLiteral("the output folder %1 does not exist").arg(outDir));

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

    QTemporaryDir scratch(QDir(outDir).filePath(deckInfo.completeBaseName() + QStringLiteral("_ccx.XXXXXX")));
    if (!scratch.isValid())
        return failWith(3, QStringLiteral("cannot make a scratch folder in %1").arg(outDir));
    const QString job = QStringLiteral("job");
    {
        QFile inp(scratch.filePath(job + QStringLiteral(".inp")));
        if (!inp.open(QIODevice::WriteOnly) || inp.write(input.text) != input.text.size() || !inp.flush())
            return failWith(3, QStringLiteral("cannot write %1").arg(inp.fileName()));
    }
    QProcess run;
    run.setWorkingDirectory(scratch.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("OMP_NUM_THREADS")))
        env.insert(QStringLiteral("OMP_NUM_THREADS"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.start(ccx, {QStringLiteral("-i"), job});
    if (!run.waitForStarted(30000))
        return failWith(3, QStringLiteral("CalculiX could not be started: %1").arg(run.errorString()));
    std::signal(SIGTERM, requestStop);
    while (!run.waitForFinished(100)) {
        if (run.state() == QProcess::NotRunning)
            break;
        if (stopRequested) {
            run.kill();
            run.waitForFinished(5000);
            return failWith(4, QStringLiteral("stopped"));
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
    // Back to the grid ids; every grid of the deck gets its row, also one the
    // solver printed none for.
    QMap<int, kyFeDisplacement> byGrid;
    for (int k = 0; k < input.gridIds.size(); ++k)
        byGrid.insert(input.gridIds.at(k), displacements.value(k + 1));
    const QString f06Path = QDir(outDir).filePath(deckInfo.completeBaseName() + QStringLiteral(".f06"));
    QFile f06(f06Path);
    const QByteArray table = kyFeWriteF06(byGrid);
    if (!f06.open(QIODevice::WriteOnly) || f06.write(table) != table.size() || !f06.flush())
        return failWith(3, QStringLiteral("cannot write %1").arg(f06Path));
    return 0;
}
