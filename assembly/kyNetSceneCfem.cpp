// The scene's external-solver coupling: the control file and points file of
// the project's "cfem" folder, the projection file, the contact run deck and
// bulk data, the solver run and its output files.

#include "assembly/kyNetScene.h"

#include "common/kyCounted.h"
#include "common/kyChildProcess.h"
#include "common/kyErrorTexts.h"
#include "common/kyInputFile.h"
#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySafeFileWriter.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"
#include "calculation/kyCalcNetSet.h"
#include "fem/kyBdfModel.h"
#include "fem/kyBdfReader.h"
#include "gaps/kyCfemModel.h"
#include "gaps/kyStencil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <csignal>
#include <limits>

namespace {

constexpr qint64 kMaxCouplingFile = qint64(64) << 20;

// The bytes of a file up to its first zero byte; false when it cannot be
// read or is larger than any coupling file can be.
bool readUpToZero(const QString& path, QByteArray* bytes)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly) || f.size() > kMaxCouplingFile)
        return false;
    *bytes = f.readAll();
    const int zero = bytes->indexOf('\0');
    if (zero >= 0)
        bytes->truncate(zero);
    return true;
}

// Pieces of the text between '=', ',', CR and LF, empty ones dropped.
QStringList couplingTokens(const QByteArray& bytes)
{
    static const QRegularExpression separators(QStringLiteral("[=,\\r\\n]"));
    return kyFromLocal8Bit(bytes).split(separators, Qt::SkipEmptyParts);
}

// The real path of a file that may not exist yet (its folder must): links
// and ".." resolved; empty when its folder does not exist.
QString realPath(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? QString() : parent + QLatin1Char('/') + info.fileName();
}

bool isInside(const QString& folder, const QString& real)
{
    return !folder.isEmpty() && real.startsWith(folder + QLatin1Char('/'));
}

// The folder's path joined with a control-file value, when it stays inside
// the folder; empty otherwise.
QString confinedPath(const QString& folder, const QString& value)
{
    const QString real = realPath(QDir::cleanPath(folder + QLatin1Char('/') + value));
    return isInside(folder, real) ? real : QString();
}

// Keeps a file that the coupling writes on its own account inside folder
// (canonical): a link at path that leads outside it, nowhere or round in a
// loop is removed, so that the write puts the file in its place; a link
// that leads inside stays and is written through. False, with the reason
// naming the file, when path's own folder lies outside or such a link
// cannot be removed.
bool keepInside(const QString& folder, const QString& path, QString* error)
{
    const QFileInfo info(path);
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent != folder && !isInside(folder, parent)) {
        *error = QStringLiteral("%1 would lie outside %2").arg(shownPath(path), shownPath(folder));
        return false;
    }
    if (!info.isSymLink())
        return true;
    const QString end = realPath(kySafeFileWriter::resolvedTarget(path));
    if (isInside(folder, end) && !QFileInfo(end).isSymLink())
        return true;
    if (!QFile::remove(path)) {
        *error = QStringLiteral("%1 is a link leading outside %2 and cannot be replaced").arg(shownPath(path), shownPath(folder));
        return false;
    }
    sessionLog.writeLine(QStringLiteral("%1 was a link leading outside %2: the file takes its place").arg(path, folder));
    return true;
}

// The name with every ".bdf" of its file name (any letter case) replaced by
// "_contact.bdf"; the folders stay as they are.
QString contactName(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    QString name = path.mid(slash + 1);
    name.replace(QLatin1String(".bdf"), QLatin1String("_contact.bdf"), Qt::CaseInsensitive);
    return path.left(slash + 1) + name;
}

} // namespace

namespace {

const QString solverSetting = QStringLiteral("CFEM solver");
const QString solverName = QStringLiteral("kyln_fesolve");

// Where the solver program is looked for when the setting names none:
// beside the program, then in its tools/fesolve/ (then on the PATH).
QStringList solverCandidates()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir + QLatin1Char('/') + solverName, dir + QStringLiteral("/tools/fesolve/") + solverName};
}

} // namespace

QString kyNetScene::cfemSolverProgram()
{
    const QString set = appSettings()->value(solverSetting).toString();
    if (!set.isEmpty())
        return set;
    for (const QString& candidate : solverCandidates())
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    return QStandardPaths::findExecutable(solverName);
}

int kyNetScene::cfemSolverTimeout()
{
    bool ok = false;
    const int s = appSettings()->value(QStringLiteral("CFEM solver time-out"), 600).toInt(&ok);
    return ok && s > 0 ? s : 600;
}

int kyNetScene::readCfemModel(const QString& projectFolder)
{
    cfemError.clear();
    const QString folder = projectFolder + QStringLiteral("/cfem");
    const QString control = folder + QStringLiteral("/cfem.dat");
    if (!QFileInfo(control).isFile())
        return kyCfemModel::NoControlFile;
    QByteArray bytes;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !readUpToZero(control, &bytes)) {
        cfemError = QStringLiteral("Cannot read %1").arg(control);
        return kyCfemModel::ControlFileUnreadable;
    }
    cfemFolder = root;
    delete cfemModel;
    cfemModel = new kyCfemModel;

    const QStringList tokens = couplingTokens(bytes);
    const int pairs = tokens.size() < 3 ? 0 : tokens.size() / 2;
    QStringList refused;
    for (int i = 0; i < pairs; ++i) {
        const QString& key = tokens.at(2 * i);
        const QString value = tokens.at(2 * i + 1).trimmed();
        QString word;
        for (const char* w : {"BDF", "INTERPOLATE", "POINTS", "OUT"})
            if (key.contains(QLatin1String(w))) {
                word = QLatin1String(w);
                break;
            }
        if (word.isEmpty())
            continue;
        const QString path = confinedPath(root, value);
        if (path.isEmpty()) {
            refused << QStringLiteral("%1 = %2").arg(word, value);
            continue;
        }
        if (word == QLatin1String("BDF")) {
            cfemModelFile = path;
        } else if (word == QLatin1String("OUT")) {
            cfemOutputFile = path;
        } else if (word == QLatin1String("INTERPOLATE")) {
            auto* model = new kyBdfModel;
            if (model->loadFile(path)) {
                cfemModel->setBdfModel(model);
            } else {
                delete model;
                prompts().information(nullptr, QStringLiteral("Read CFEM"), QStringLiteral("Bad data"));
            }
        } else {
            QByteArray text;
            if (!readUpToZero(path, &text))
                continue;
            static const QRegularExpression blanks(QStringLiteral("[ \\t]"));
            for (const QString& entry : couplingTokens(text)) {
                const QStringList w = entry.split(blanks, Qt::SkipEmptyParts);
                if (w.size() != 3 && w.size() != 4)
                    break;
                const int o = w.size() - 3;
                cfemModel->points.append(kyV3d(w[o].toFloat(), w[o + 1].toFloat(), w[o + 2].toFloat()));
                cfemModel->addPointName(o ? w[0] : QString());
            }
        }
    }
    if (!refused.isEmpty()) {
        cfemError = QStringLiteral("Paths outside the folder %1 refused: %2").arg(root, refused.join(QStringLiteral("; ")));
        sessionLog.writeLine(cfemError);
    }

    const int first = cfemModel->matchPoints();
    const QString projections = projectFolder + QStringLiteral("/projections.dat");
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString why;
    if (!cfemModel->writeMatchedNodes(buffer) || !kySafeFileWriter::writeFile(projections, buffer.data(), &why)) {
        cfemError = why.isEmpty() ? QStringLiteral("Cannot write %1").arg(projections) : why;
        return kyCfemModel::ProjectionNotWritten;
    }
    return first;
}

bool kyNetScene::runCfem(const std::function<void()>& finished)
{
    cfemError.clear();
    cfemNotAvailable.clear();
    if (!cfemModel || !cfemModel->bdfModel || !cfemModel->bdfModel->reader) {
        cfemError = QStringLiteral("No finite-element model is coupled (the control file's INTERPOLATE)");
        return false;
    }
    QByteArray deck;
    if (cfemModelFile.isEmpty() || !readUpToZero(cfemModelFile, &deck)) {
        cfemError = QStringLiteral("Cannot read the run deck %1").arg(cfemModelFile);
        return false;
    }
    const QString contactDeck = contactName(cfemModelFile);
    if (contactDeck == cfemModelFile) {
        cfemError = QStringLiteral("The run deck %1 has no \".bdf\" in its name").arg(cfemModelFile);
        return false;
    }
    QByteArray lines;
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]"));
    for (QString line : kyFromLocal8Bit(deck).split(breaks, Qt::SkipEmptyParts)) {
        if (line.contains(QLatin1String("INCLUDE")))
            line.replace(QLatin1String(".bdf"), QLatin1String("_contact.bdf"), Qt::CaseInsensitive);
        lines += kyToLocal8Bit(line) + "\r\n";
    }
    QString mpcFile;
    const kyBdfReader& reader = *cfemModel->bdfModel->reader;
    for (int i = 0; i < reader.fileNames.size(); ++i)
        if (reader.fileNameAt(i).contains(QLatin1String("MPC_"))) {
            mpcFile = contactName(reader.fileNameAt(i));
            break;
        }
    if (mpcFile.isEmpty()) {
        cfemError = QStringLiteral("The coupled model includes no \"MPC_\" file");
        return false;
    }
    // Both files are the coupling's own: written whole, inside the folder.
    if (!keepInside(cfemFolder, contactDeck, &cfemError) || !keepInside(cfemFolder, mpcFile, &cfemError))
        return false;
    // Without a current net there are no contact pairs: the file stays empty.
    QByteArray contactBulk;
    QBuffer bulk(&contactBulk);
    bulk.open(QIODevice::WriteOnly);
    if (netSet && netSet->currentNet() && !writeContactBulkData(&bulk, cfemModel->bdfModel)) {
        cfemError = QStringLiteral("Cannot write the contact bulk data %1: %2").arg(mpcFile, errorDetail);
        return false;
    }
    if (!kySafeFileWriter::writeFile(contactDeck, lines, &cfemError)
        || !kySafeFileWriter::writeFile(mpcFile, contactBulk, &cfemError))
        return false;
    const QString outputFolder = cfemOutputFile.left(cfemOutputFile.lastIndexOf(QLatin1Char('/')));
    const QStringList outputFiles = {cfemOutputFile, outputFolder + QStringLiteral("/outCFEM.dat"),
                                     outputFolder + QStringLiteral("/outGAP.dat")};
    if (!runCfemSolver(contactDeck)) {
        // A Stop leaves the decks written for the run (they are what a
        // solver run started by hand would read) and writes no output file.
        if (m_cfemCancel)
            cfemError = QStringLiteral("Run CFEM stopped: the solver was ended; no result was read and %1 were not "
                                       "written. The decks written for the run stay: %2.")
                            .arg(shownFiles(outputFiles), shownFiles({contactDeck, mpcFile}));
        return false;
    }
    // The three result files, named where they are.
    QString text = QStringLiteral("CFEM executed") + QStringLiteral("\n")
                   + QStringLiteral("Written: %1 (%2)")
                         .arg(shownFiles(outputFiles), counted(cfemModel->projections.size(), QStringLiteral("point")));
    if (!cfemNotAvailable.isEmpty()) {
        const int shown = 10;
        const QString note = QStringLiteral("Rotations or translations not available at %1 of %2 (\"n/a\" in "
                                            "the output files): %3%4")
                                 .arg(QString::number(cfemNotAvailable.size()),
                                      counted(cfemModel->projections.size(), QStringLiteral("point")),
                                      cfemNotAvailable.mid(0, shown).join(QStringLiteral(", ")),
                                      cfemNotAvailable.size() > shown ? QStringLiteral(", ...") : QString());
        sessionLog.writeLine(QStringLiteral("Run CFEM: ") + note);
        text += QStringLiteral("\n") + note;
    }
    if (finished)
        finished();
    prompts().information(nullptr, QStringLiteral("Run CFEM"), text);
    return true;
}

bool kyNetScene::runCfemSolver(const QString& contactDeckPath)
{
    cfemError.clear();
    m_cfemCancel = false;
    const QString dir = contactDeckPath.left(contactDeckPath.lastIndexOf(QLatin1Char('/')));
    const QString program = cfemSolverProgram();
    if (program.isEmpty()) {
        // Not named by the setting and found nowhere: the box says where it
        // was looked for.
        const QStringList looked = solverCandidates();
        cfemError = QStringLiteral("The finite-element solver program %1 was not found: not at %2, not at %3 and "
                                   "not on the PATH (the setting \"%4\" can name it)")
                        .arg(solverName, looked.at(0), looked.at(1), solverSetting);
        return false;
    }
    if (!QFileInfo(program).isFile() || !QFileInfo(program).isExecutable()) {
        cfemError = QStringLiteral("The finite-element solver program \"%1\" (setting \"%2\") %3")
                        .arg(program, solverSetting,
                             QFileInfo::exists(program) ? QStringLiteral("is no program that can be run")
                                                        : QStringLiteral("is not there"));
        return false;
    }
    // The solver ends when this program ends, also when it is killed; asked
    // with SIGTERM, so that it can end its own child processes.
    kyChildProcess solver(SIGTERM);
    solver.setWorkingDirectory(dir);
    // The solver program's own time-out (kyln_fesolve reads it), the same.
    const qint64 limit = qint64(cfemSolverTimeout()) * 1000;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KYLN_FESOLVE_TIMEOUT"), QString::number(limit / 1000));
    solver.setProcessEnvironment(env);
    solver.start(program, {contactDeckPath, QStringLiteral("out=") + dir + QLatin1Char('/'), QStringLiteral("notify = no"),
                           QStringLiteral("scratch=yes"), QStringLiteral("old =no"), QStringLiteral("news=no"),
                           QStringLiteral("delete=f04")});
    if (!solver.waitForStarted(30000)) {
        cfemError = QStringLiteral("The solver %1 could not be started: %2").arg(program, solver.errorString());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    auto stop = [&](const QString& why) {
        // Asked first, so that the solver can end its own child processes.
        solver.terminate();
        if (!solver.waitForFinished(3000)) {
            solver.kill();
            solver.waitForFinished(3000);
        }
        cfemError = why;
        return false;
    };
    while (!solver.waitForFinished(50)) {
        if (solver.state() == QProcess::NotRunning)
            break;
        QCoreApplication::processEvents();
        if (m_cfemCancel)
            return stop(QStringLiteral("The solver run was stopped"));
        if (clock.elapsed() > limit)
            return stop(QStringLiteral("The solver did not finish within %1 s and was stopped").arg(limit / 1000));
    }
    const QString err = QString::fromLocal8Bit(solver.readAllStandardError()).trimmed();
    if (solver.exitStatus() != QProcess::NormalExit || solver.exitCode() != 0) {
        cfemError = QStringLiteral("The solver ended with exit code %1%2")
                        .arg(solver.exitStatus() == QProcess::NormalExit ? QString::number(solver.exitCode())
                                                                         : QStringLiteral("(crashed)"),
                             err.isEmpty() ? QString() : QStringLiteral(": ") + err);
        return false;
    }
    QFile::remove(dir + QStringLiteral("/_KYLN.log"));
    QVector<kyV3d> t, r;
    const QString f06 = contactDeckPath.left(contactDeckPath.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".f06");
    if (readCfemResults(f06, t, r) != 0) {
        cfemError = QStringLiteral("Cannot  read Nastran results: %1").arg(f06);
        return false;
    }
    return writeCfemOutput(t, r);
}

int kyNetScene::readCfemResults(const QString& path, QVector<kyV3d>& translations, QVector<kyV3d>& rotations)
{
    translations.clear();
    rotations.clear();
    // The solver's printed output: a regular file, some hundred bytes a grid.
    QFile f(path);
    if (kyInputFile::open(f, path, 512 * kyInputFile::MiB) != kyInputFile::Ok)
        return 104;
    const QVector<int> ids = cfemModel ? cfemModel->resultNodeIds : QVector<int>();
    // Not available until a row gives the value.
    const float none = std::numeric_limits<float>::quiet_NaN();
    translations.fill(kyV3d(none, none, none), ids.size());
    rotations.fill(kyV3d(none, none, none), ids.size());
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]"));
    const QStringList lines = kyFromLocal8Bit(f.readAll()).split(breaks, Qt::SkipEmptyParts);
    // The row of each id: the first line holding " <id>      G".
    QHash<int, int> position;
    for (int k = 0; k < ids.size(); ++k)
        position.insert(ids.at(k), k);
    QSet<int> done;
    for (const QString& line : lines) {
        // The key of an id: a blank, its digits, six blanks and "G".
        const int g = line.indexOf(QLatin1String("      G"));
        const int start = g > 0 ? line.lastIndexOf(QLatin1Char(' '), g - 1) : -1;
        if (start < 0)
            continue;
        bool ok = false;
        const int id = line.mid(start + 1, g - start - 1).toInt(&ok);
        if (!ok || !position.contains(id) || done.contains(id))
            continue;
        done.insert(id);
        const QStringList w = line.split(blanks, Qt::SkipEmptyParts);
        if (w.size() < 8)
            continue;
        // Three finite numbers from word `first` on, or nothing.
        auto vector = [&w](int first, kyV3d* v) {
            float c[3];
            for (int a = 0; a < 3; ++a) {
                bool ok = false;
                c[a] = w[first + a].toFloat(&ok);
                if (!ok || !std::isfinite(c[a]))
                    return;
            }
            *v = kyV3d(c[0], c[1], c[2]);
        };
        const int k = position.value(id);
        vector(2, &translations[k]);
        vector(5, &rotations[k]);
    }
    return 0;
}

bool kyNetScene::writeCfemOutput(const QVector<kyV3d>& translations, const QVector<kyV3d>& rotations)
{
    if (!cfemModel || cfemOutputFile.isEmpty()) {
        cfemError = QStringLiteral("No output file is set (the control file's OUT)");
        return false;
    }
    const QString folder = cfemOutputFile.left(cfemOutputFile.lastIndexOf(QLatin1Char('/')));
    QHash<int, int> position;
    for (int k = cfemModel->resultNodeIds.size() - 1; k >= 0; --k)
        position.insert(cfemModel->resultNodeIds.at(k), k);
    const kyStencil* stencil = stencils.isEmpty() ? nullptr : stencils.first();
    QString out, cfem = QStringLiteral("Ux   Uy   Uz   Rotx   Roty    Rotz\r\n"), gap;
    // A value the solver's table does not give is "n/a", never a number.
    auto fixed = [](float v) { return std::isfinite(v) ? QString::number(double(v), 'f', 3) : QStringLiteral("n/a"); };
    auto general = [](float v) { return std::isfinite(v) ? QString::number(double(v), 'g', 6) : QStringLiteral("n/a"); };
    QStringList notAvailable;
    for (const kyCfemProjection& p : qAsConst(cfemModel->projections)) {
        const QString name = cfemModel->pointName(p.pointIndex);
        const kyV3d X = cfemModel->points.value(p.pointIndex);
        kyV3d t, r;
        for (int i = 0; i < p.nodeIds.size(); ++i) {
            const int k = position.value(p.nodeIds.at(i), -1);
            if (k < 0 || k >= translations.size() || k >= rotations.size())
                continue;
            const float w = float(p.weights.at(i));
            // A node that does not carry the point adds nothing, also when
            // its values are not available.
            if (w == 0.0f)
                continue;
            t += translations.at(k) * w;
            r += rotations.at(k) * w;
        }
        const bool hasT = std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z);
        const bool hasR = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z);
        const float none = std::numeric_limits<float>::quiet_NaN();
        if (!hasT)
            t = kyV3d(none, none, none);
        if (!hasR)
            r = kyV3d(none, none, none);
        if (!hasT || !hasR)
            notAvailable << (name.isEmpty() ? QStringLiteral("#%1").arg(p.pointIndex + 1) : name);
        const float g = stencil ? stencil->gapAt(X, interpolationType, quadTolerance) : 0.0f;
        out += name + QLatin1Char(' ') + fixed(X.x + t.x) + QLatin1Char(' ') + fixed(X.y + t.y) + QLatin1Char(' ')
            + fixed(X.z + t.z) + QStringLiteral("\r\n");
        cfem += name;
        for (float v : {t.x, t.y, t.z, r.x, r.y, r.z})
            cfem += QLatin1Char(' ') + general(v);
        cfem += QStringLiteral("\r\n");
        gap += name + QLatin1Char(' ') + fixed(g) + QStringLiteral("\r\n");
    }
    const QString outCfem = folder + QStringLiteral("/outCFEM.dat"), outGap = folder + QStringLiteral("/outGAP.dat");
    for (const QString& file : {cfemOutputFile, outCfem, outGap})
        if (!keepInside(cfemFolder, file, &cfemError))
            return false;
    kySaveTransaction save(cfemOutputFile);
    save.addFile(cfemOutputFile, kyToLocal8Bit(out));
    save.addFile(outCfem, kyToLocal8Bit(cfem));
    save.addFile(outGap, kyToLocal8Bit(gap));
    if (!save.commit()) {
        cfemError = QStringLiteral("Cannot write %1").arg(save.failedFile());
        return false;
    }
    cfemNotAvailable = notAvailable;
    return true;
}
