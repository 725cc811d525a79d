// The result tables of the batch command "-save": holes, gaps of the
// sub-areas and displacements of the contact nodes, each appended to its file
// as a header and its rows.

#include "kyWinMain.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyCounted.h"
#include "common/kyLocal8Bit.h"
#include "common/kyOwnFile.h"
#include "common/kySafeFileWriter.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>

#include <sys/stat.h>

namespace {

QString number(float value)
{
    return QString::number(double(value), 'g', 6);
}

const QString lineEnd = QStringLiteral("\r\n");

// True when path names the system's null device itself, /dev/null: the
// name users give for output they do not want. A link that leads there is
// no such name: it is refused as every link to a device is.
bool isNullDevice(const QString& path)
{
    struct stat named;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()) == QLatin1String("/dev/null")
           && ::lstat("/dev/null", &named) == 0 && S_ISCHR(named.st_mode);
}

// Why the tables cannot go to path because of the folder it lies in: /dev
// (or a folder below it) holds the system's devices and their links
// (/dev/stdout): a table written there would take a link's place or lie
// beside the devices. Empty for any other folder.
QString inDeviceFolder(const QString& path)
{
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (folder != QLatin1String("/dev") && !folder.startsWith(QLatin1String("/dev/")))
        return QString();
    return QStringLiteral("Cannot write the file %1: it lies in %2, the folder of the system's devices; "
                          "-save=/dev/null discards the tables")
        .arg(path, folder);
}

// Why a table cannot go to file, by the rule of every file the program
// writes: its folder leads outside, or what stands at its name, or where a
// link there leads, is no regular file (a folder, a device, the null
// device too, a named pipe, a socket, such as /dev/stdout), or it is
// another user's file that only its owner may replace, or its name is
// longer than a file name may be. Empty for a regular
// file, a link to one or to nothing, and a new name.
QString noTableFile(const QString& file)
{
    QString refusal;
    const QString target = kyOwnFile::target(file, &refusal);
    if (target.isEmpty())
        return refusal;
    refusal = kyOwnFile::notReplaceable(target, file);
    if (refusal.isEmpty())
        refusal = kyOwnFile::renameRefusal(target, file);
    if (refusal.isEmpty())
        refusal = kySafeFileWriter::nameRefusal(target, file);
    return refusal;
}

} // namespace

QStringList kyWinMain::resultTableFiles(const QString& path)
{
    // The companions lie in the table's own folder and are named from its
    // file name less its last four characters (its extension, as a rule):
    // a file name of four characters or fewer leaves an empty stem, never a
    // cut into the folder's name ("sub/x" gives "sub/_allGaps.dat").
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const QString stem = folder + name.left(std::max(0, int(name.size()) - 4));
    return {path, stem + QStringLiteral("_allGaps.dat"), stem + QStringLiteral("_allNodes.dat")};
}

void kyWinMain::onActionSaveData(QString path)
{
    kyNetScene* scene = currentScene();
    if (!scene) {
        noteFailure(tr("No project is open: nothing to save in ") + path);
        return;
    }
    // "-save=/dev/null" asks for the tables to be thrown away: nothing is
    // written, and above all not the two companions beside it.
    if (isNullDevice(path)) {
        sessionLog.writeWarning(QStringLiteral("%1 is the null device: the result tables are discarded and no file "
                                               "is written (the _allGaps.dat and _allNodes.dat tables are not made "
                                               "beside it either)")
                                    .arg(path));
        return;
    }
    // Nor to any other place in /dev, nor to any of the three names where
    // no regular file could be written: refused before the calculation,
    // and no table is written.
    QString refusal = inDeviceFolder(path);
    for (const QString& file : resultTableFiles(path))
        if (refusal.isEmpty())
            refusal = noTableFile(file);
    if (!refusal.isEmpty()) {
        noteFailure(refusal + tr(" (no table written)"));
        return;
    }
    // The tables show the current inputs: a calculation that is outdated
    // (fixtures installed since the last one) runs first. When it fails,
    // no table of stale results is written.
    if (scene->calcOutdated) {
        const int failures = m_failures.size();
        onActionCalculate();
        if (scene->calcOutdated) {
            // A failure given again with nothing changed was said by the
            // command that met it first: this one says only what it left
            // undone.
            const kyCalcNetSet* nets = scene->getCalcNetSet();
            if (nets && nets->lastRunRepeated())
                m_failures = m_failures.mid(0, failures);
            noteFailure(tr("The results are not current; no table written to ") + path);
            return;
        }
    }
    const QStringList files = resultTableFiles(path);
    const QVector<kyComplexNode>& nodes = scene->complexNodes;
    auto nodeAt = [&](int index) -> const kyComplexNode* {
        return index >= 0 && index < nodes.size() ? &nodes.at(index) : nullptr;
    };
    // What the tables leave out is said once they are written, naming them:
    // a save that is refused says only why.
    QVector<QPair<bool, QString>> notes; // (warning, text)
    auto warn = [&notes](const QString& text) { notes.append({true, text}); };
    auto say = [&notes](const QString& text) { notes.append({false, text}); };
    // Only what the calculation solved is written: the sub-areas and nodes
    // of the nets whose results are current (the default net and the nets it
    // solved: the active ones, or all with "compute all nets"). The other
    // nets' sub-areas hold no result of the project as it stands; their rows
    // are left out and the session log says so.
    // A further net's copies of the default net's sub-areas whose first
    // pair joins no node of that net hold no result of it either: their
    // rows are left out too (the default net's own rows stand there).
    QVector<char> subAreaSolved(scene->subAreas.size(), 0);
    QVector<char> nodeSolved(nodes.size(), 0);
    int offNet = 0;
    if (const kyCalcNetSet* nets = scene->getCalcNetSet()) {
        for (int k = 0; k <= nets->netCount(); ++k) {
            const kyCalcNet* net = nets->netByIndex(k);
            if (!net)
                continue;
            const bool current = nets->resultsCurrent(k);
            const std::vector<unsigned char> inNet = net->nodeMask();
            if (!current) {
                // The net's own sub-areas: those whose first pair joins a
                // node of it (a further net's copies of the default net's
                // other sub-areas would not be written for it either).
                int own = 0;
                for (int s : net->subAreas)
                    if (s >= 0 && s < subAreaSolved.size()) {
                        const kySubArea& sub = scene->subAreas.at(s);
                        own += kyCalcNet::joinsNetNode(inNet, sub.nodes.value(0, -1), sub.nodes.value(1, -1)) ? 1 : 0;
                    }
                if (own > 0)
                    warn(QStringLiteral("Net %1 is not calculated (it is not active): its %2 "
                                        "%3 not in %4")
                             .arg(k)
                             .arg(counted(own, QStringLiteral("sub-area")))
                             .arg(own == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                             .arg(files.at(1)));
                continue;
            }
            for (int s : net->subAreas) {
                if (s < 0 || s >= subAreaSolved.size())
                    continue;
                const kySubArea& sub = scene->subAreas.at(s);
                if (kyCalcNet::joinsNetNode(inNet, sub.nodes.value(0, -1), sub.nodes.value(1, -1)))
                    subAreaSolved[s] = 1;
                else
                    ++offNet;
            }
            for (int n : net->nodes)
                if (n >= 0 && n < nodeSolved.size())
                    nodeSolved[n] = 1;
        }
    }

    // Holes with a sub-area in the first net; the index column keeps the
    // hole's own index.
    QString holes = QStringLiteral("Hole_index X Y Z Gap Force") + lineEnd;
    int holeRows = 0;
    for (int i = 0; i < scene->holes.size(); ++i) {
        const kyHoleTerm* hole = scene->holes.at(i);
        const int s = hole->netLocations.value(0, -1);
        if (s < 0 || s >= scene->subAreas.size() || !subAreaSolved.at(s))
            continue;
        ++holeRows;
        const kySubArea& sub = scene->subAreas.at(s);
        const kyV3d p = hole->startPositions.value(0);
        const float gap = sub.gaps.isEmpty() ? 0.0f : sub.gaps.at(0).gap;
        holes += QString::number(i) + QLatin1Char(' ') + number(p.x) + QLatin1Char(' ') + number(p.y)
                 + QLatin1Char(' ') + number(p.z) + QLatin1Char(' ') + number(gap) + QLatin1Char(' ')
                 + QString::number(scene->holeFastenerMarker(i), 'g', 6) + lineEnd;
    }

    // A table of its header alone says why.
    if (scene->holes.isEmpty())
        warn(QStringLiteral("The project has no hole: %1 holds the header of the hole table only")
                 .arg(files.at(0)));
    else if (holeRows == 0) {
        // A hole is placed on a net by a calculation node of its first
        // part that moves: a fixed part has none.
        bool allPartsFixed = true;
        for (const kyHoleTerm* hole : scene->holes)
            for (int part : hole->partIndices)
                allPartsFixed = allPartsFixed && scene->fixedParts.contains(part);
        warn(QStringLiteral("%1 in the first net%2: %3 holds the header of the hole table only")
                 .arg(scene->holes.size() == 1
                          ? QStringLiteral("The project's one hole has no sub-area")
                          : QStringLiteral("None of the %1 holes has a sub-area")
                                .arg(scene->holes.size()))
                 .arg(allPartsFixed ? QStringLiteral(" (every part of each is fixed, and a fixed "
                                                     "part has no calculation node to place it by)")
                                    : QString())
                 .arg(files.at(0)));
    } else if (holeRows < scene->holes.size()) {
        const int off = scene->holes.size() - holeRows;
        say(QStringLiteral("%1 of the %2 holes %3 in %4")
                .arg(off)
                .arg(scene->holes.size())
                .arg(off == 1 ? QStringLiteral("has no sub-area in the first net and is not")
                              : QStringLiteral("have no sub-area in the first net and are not"))
                .arg(files.at(0)));
    }

    // Sub-areas: the nodes of the first two layers and the current gap. A
    // sub-area without both nodes or without a gap record has no pair to
    // show: its row is left out and the session log says so.
    QString gaps = QStringLiteral("X1 Y1 Z1 X2 Y2 Z2 Gap") + lineEnd;
    int skipped = 0;
    for (int s = 0; s < scene->subAreas.size(); ++s) {
        if (!subAreaSolved.at(s))
            continue;
        const kySubArea& sub = scene->subAreas.at(s);
        const kyComplexNode* a = nodeAt(sub.nodes.value(0, -1));
        const kyComplexNode* b = nodeAt(sub.nodes.value(1, -1));
        if (!a || !b || sub.gaps.isEmpty()) {
            ++skipped;
            continue;
        }
        gaps += number(a->position.x) + QLatin1Char(' ') + number(a->position.y) + QLatin1Char(' ')
                + number(a->position.z) + QLatin1Char(' ') + number(b->position.x) + QLatin1Char(' ')
                + number(b->position.y) + QLatin1Char(' ') + number(b->position.z) + QLatin1Char(' ')
                + number(sub.gaps.at(0).gap) + lineEnd;
    }
    if (skipped > 0)
        say(QStringLiteral("%1 sub-areas without two layer nodes or a gap are not in %2")
                .arg(skipped)
                .arg(files.at(1)));
    if (offNet > 0)
        say(QStringLiteral("%1 sub-areas that further nets copied from the default net and "
                           "whose first pair lies outside their net are not in %2")
                .arg(offNet)
                .arg(files.at(1)));

    // Contact nodes of the calculated nets, except those of the third part:
    // the displacement along the node's normal, in single precision.
    QString disp = QStringLiteral("X1 Y1 Z1 Disp") + lineEnd;
    int unsolvedNodes = 0;
    for (int i = 0; i < nodes.size(); ++i) {
        const kyComplexNode& n = nodes.at(i);
        if (n.partIndex == 2)
            continue;
        if (!nodeSolved.at(i)) {
            ++unsolvedNodes;
            continue;
        }
        const float d = (n.normal.y * n.displacement.y + n.normal.x * n.displacement.x)
                        + n.normal.z * n.displacement.z;
        disp += number(n.position.x) + QLatin1Char(' ') + number(n.position.y) + QLatin1Char(' ')
                + number(n.position.z) + QLatin1Char(' ') + number(d) + lineEnd;
    }

    if (unsolvedNodes > 0)
        warn(QStringLiteral("%1 contact nodes of no calculated net are not in %2")
              .arg(unsolvedNodes)
              .arg(files.at(2)));

    // The three tables are appended together: when one cannot be written,
    // none is, and every file keeps its previous content.
    kySaveTransaction save(files.at(0));
    save.addAppend(files.at(0), kyToLocal8Bit(holes));
    save.addAppend(files.at(1), kyToLocal8Bit(gaps));
    save.addAppend(files.at(2), kyToLocal8Bit(disp));
    if (!save.commit()) {
        noteFailure(save.errorText() + tr(" (no table written)"));
        return;
    }
    for (const auto& note : notes) {
        if (note.first)
            sessionLog.writeWarning(note.second);
        else
            sessionLog.writeLine(note.second);
    }
}
