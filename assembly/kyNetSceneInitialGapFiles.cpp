// The initial-gap files of the nets, written from the files the nets were
// read from with the current initial gaps of the node pairs.

#include "kyNetScene.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcNetTokens.h"
#include "common/kyErrorTexts.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"
#include "gaps/kyStencil.h"

#include <QFileInfo>
#include <QHash>

namespace {

// Sub-area id and the two node ids of a pair.
using PairKey = QPair<int, QPair<int, int>>;

// Every gap record of the net's sub-areas in look-up order (sub-areas in the
// net's order, records from the top layer pair down) with the sub-area's id
// and its two nodes; the visitor returns false to stop.
template <class Visit>
void forEachPairRecord(const kyNetScene& scene, const kyCalcNet& net, Visit visit)
{
    for (int i = 0; i < net.subAreaCount(); ++i) {
        const int a = net.subAreaIndex(i);
        if (a < 0 || a >= scene.subAreas.size())
            continue;
        const kySubArea& s = scene.subAreas.at(a);
        for (int j = s.gaps.size() - 1; j >= 0; --j) {
            const kyLayerGap& g = s.gaps.at(j);
            if (g.node1 < 0 || g.node1 >= scene.complexNodes.size() || g.node2 < 0
                || g.node2 >= scene.complexNodes.size())
                continue;
            if (!visit(s.id, scene.complexNodes.at(g.node1), scene.complexNodes.at(g.node2), g))
                return;
        }
    }
}

double normalDisplacement(const kyComplexNode& n)
{
    return double(n.normal.dot(n.displacement));
}

QList<QByteArray> valuesOf(const QByteArray& line)
{
    QList<QByteArray> out;
    for (const QByteArray& t : line.simplified().split(' '))
        if (!t.isEmpty())
            out.append(t);
    return out;
}

} // namespace

bool kyNetScene::writeInitialGapFiles(const QString& folder, const QString& base, QStringList* written)
{
    QVector<InitialGapFile> files;
    if (!formInitialGapFiles(folder, base, files))
        return false;
    // Every file to its temporary file first; the targets are replaced only
    // when all of them were written.
    kySaveTransaction save(folder + (base.isEmpty() ? QStringLiteral("initgap") : base));
    // The stencils go beside the gap files, under the project's name for them.
    const QString stencilFile = project.initGapStencilFile;
    if (stencilFile.lastIndexOf(QLatin1Char('/')) > 0)
        save.addFile(folder + stencilFile.mid(stencilFile.lastIndexOf(QLatin1Char('/')) + 1),
                     kyStencil::fileContent(stencils));
    for (const InitialGapFile& f : files)
        save.addFile(f.path, f.bytes);
    if (save.commit()) {
        if (written) {
            for (const InitialGapFile& f : files)
                *written << f.path;
            if (stencilFile.lastIndexOf(QLatin1Char('/')) > 0)
                *written << folder + stencilFile.mid(stencilFile.lastIndexOf(QLatin1Char('/')) + 1);
        }
        return true;
    }
    setErrorDetail(save.failedFile());
    return false;
}

QString kyNetScene::writeBestFitCopies(const QString& what, QStringList* written)
{
    const QString projectFile = projectPath();
    const int slash = projectFile.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral("the project has no folder");
    const QString folder = projectFile.left(slash + 1) + QStringLiteral("BestFit/");
    // Logged with the whole path, said with the project's own.
    QString why, said;
    if (!QFileInfo(folder).isDir()) {
        why = QStringLiteral("the folder %1 does not exist").arg(folder);
        said = QStringLiteral("the folder %1 does not exist").arg(shownPath(folder));
    } else if (!writeInitialGapFiles(folder, QStringLiteral("BestFit"), written)) {
        why = QStringLiteral("%1 could not be written").arg(errorDetail);
        said = QStringLiteral("%1 could not be written").arg(shownPath(errorDetail));
    }
    if (!why.isEmpty())
        sessionLog.writeLine(what + QStringLiteral(": the initial-gap files were not written: ") + why);
    return said;
}

bool kyNetScene::formInitialGapFiles(const QString& folder, const QString& base, QVector<InitialGapFile>& outputs,
                                     bool withResults) const
{
    outputs.clear();
    const int nets = netSet ? 1 + netSet->netCount() : 0;
    // Displacements are results only while every net a Calculate solves
    // holds those of the project as it stands (a further net solved after
    // the default net moves the nodes they share), calculated with none of
    // the inputs the files do not keep away from what a reopen gives.
    const bool allCurrent = withResults && resultsOfTheSavedProject();
    for (int e = 0; e < nets; ++e) {
        const kyCalcNet* net = netByIndex(e);
        if (!net)
            continue;
        const QString source = project.initialGapFiles.value(e);
        const QString target = base.isEmpty() ? folder + source.mid(source.lastIndexOf(QLatin1Char('/')) + 1)
                                              : folder + base + QStringLiteral("_initgap")
                                                    + QString::number(net->index()) + QStringLiteral(".dat");
        QByteArray text;
        if (kyInputFile::readAll(source, kyInputFile::netFileBytes, text) != kyInputFile::Ok) {
            setErrorDetail(source);
            return false;
        }
        const int nul = text.indexOf('\0');
        if (nul >= 0)
            text.truncate(nul);

        // The node pairs of the net by sub-area id and node ids (the first
        // record in look-up order).
        QHash<PairKey, const kyLayerGap*> records;
        QHash<PairKey, std::pair<double, double>> displacements;
        forEachPairRecord(*this, *net, [&](int id, const kyComplexNode& a, const kyComplexNode& b, const kyLayerGap& g) {
            const PairKey key(id, qMakePair(a.nodeId, b.nodeId));
            if (!records.contains(key)) {
                records.insert(key, &g);
                displacements.insert(key, {normalDisplacement(a), normalDisplacement(b)});
            }
            return true;
        });

        // The default net's rows carry the displacements of its calculation
        // only while that calculation is the one of the project as it stands
        // (the reader restores them as the nodes' state); otherwise its rows
        // are written as those of the other nets, so that nothing stale is
        // read back as a result.
        const bool withDisplacements = withResults && e == 0 && allCurrent && netSet->resultsCurrent(net->index());
        QByteArray out;
        int subAreaId = 0;
        text.replace('\r', '\n');
        for (const QByteArray& line : text.split('\n')) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> values = valuesOf(line);
            if (line.contains("SubAreaId")) {
                // The id as the net's reader takes it: the value after the key.
                kyCalcNetTokens t;
                t.split(line);
                if (t.count() >= 2)
                    subAreaId = t.toInt(1);
            }
            if (line.contains("SubAreaId") || line.contains("PartId") || values.size() < 3) {
                out += line + "\r\n";
                continue;
            }
            bool ok1 = false, ok2 = false, ok3 = false;
            const int id1 = values.at(0).toInt(&ok1);
            const int id2 = values.at(1).toInt(&ok2);
            float gap = 0.0f;
            ok3 = kyReadFinite(values.last(), &gap);
            if (!ok1 || !ok2 || !ok3) {
                setErrorDetail(source);
                return false;
            }
            const PairKey key(subAreaId, qMakePair(id1, id2));
            const auto it = records.constFind(key);
            if (it == records.constEnd()) {
                out += line + "\r\n";
                continue;
            }
            out += values.at(0) + "  " + values.at(1) + "  ";
            if (withDisplacements) {
                const std::pair<double, double> d = displacements.value(key);
                out += QByteArray::number(d.first, 'g', 6) + "  " + QByteArray::number(d.second, 'g', 6) + "  ";
            }
            // The gap itself is an input: written so that it reads back as
            // the same float (six digits where six do).
            out += kyShortestFloatText(it.value()->initialGap).toLatin1() + "\r\n";
        }
        outputs.append({e, target, out});
    }
    return true;
}
