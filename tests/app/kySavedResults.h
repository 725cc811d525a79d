#pragma once
// The displacements a save wrote into the default net's initial-gap file
// against a fresh Calculate of the state it saved: right after the save the
// project is calculated anew (the results called out of date first, so that
// every net is solved from the inputs) and the file is formed again with
// those results. The rows of both files come from the same rows in the same
// order.

#include "kyBatchTestSupport.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNetSet.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace kybatchtest {

struct SavedResults {
    int rows = 0;        // rows of node pairs in the saved file
    int withResults = 0; // of them, rows that carry displacements
    int differing = 0;   // of those, rows whose displacements are not the fresh Calculate's
    QString failure;     // why the comparison could not be made
};

namespace savedresults {

// The node-pair rows of an initial-gap file, each as its values.
inline QList<QList<QByteArray>> pairRows(const QByteArray& text)
{
    QList<QList<QByteArray>> rows;
    for (QByteArray line : text.split('\n')) {
        line = line.simplified();
        if (line.isEmpty() || line.contains("SubAreaId") || line.contains("PartId"))
            continue;
        const QList<QByteArray> values = line.split(' ');
        if (values.size() >= 3)
            rows.append(values);
    }
    return rows;
}

} // namespace savedresults

// The file "proj_initgap0.dat" of the folder, which the scene's project
// was just saved into, against a fresh Calculate of the scene (made only
// when the file carries displacements). Displacements agree within a part
// in 10^5 of the largest one.
inline SavedResults compareSavedResults(kyNetScene& scene, const QString& folder)
{
    SavedResults out;
    const QList<QList<QByteArray>> savedRows =
        savedresults::pairRows(readFile(folder + QStringLiteral("/proj_initgap0.dat")));
    out.rows = savedRows.size();
    for (const QList<QByteArray>& row : savedRows)
        out.withResults += row.size() >= 5 ? 1 : 0;
    if (out.withResults == 0)
        return out;
    kyCalcNetSet* nets = scene.getCalcNetSet();
    scene.setCalcOutdated(true);
    if (!nets || !nets->computeNets()) {
        out.failure = QStringLiteral("the fresh Calculate failed: ") + (nets ? nets->lastMessage : QString());
        return out;
    }
    QVector<kyNetScene::InitialGapFile> files;
    if (!scene.formInitialGapFiles(folder, QStringLiteral("proj"), files, true) || files.isEmpty()) {
        out.failure = QStringLiteral("the fresh file cannot be formed");
        return out;
    }
    const QList<QList<QByteArray>> freshRows = savedresults::pairRows(files.first().bytes);
    if (freshRows.size() != savedRows.size()) {
        out.failure = QStringLiteral("%1 rows saved, %2 in the fresh file").arg(savedRows.size()).arg(freshRows.size());
        return out;
    }
    double scale = 0.0;
    for (const QList<QByteArray>& row : freshRows)
        if (row.size() >= 5)
            scale = std::max({scale, std::fabs(row.at(2).toDouble()), std::fabs(row.at(3).toDouble())});
    const double allowed = 1e-5 * scale;
    for (int i = 0; i < savedRows.size(); ++i) {
        const QList<QByteArray>& s = savedRows.at(i);
        const QList<QByteArray>& f = freshRows.at(i);
        if (s.size() >= 5
            && (f.size() < 5 || std::fabs(s.at(2).toDouble() - f.at(2).toDouble()) > allowed
                || std::fabs(s.at(3).toDouble() - f.at(3).toDouble()) > allowed))
            ++out.differing;
    }
    return out;
}

// The clamps' results of the current stage in a stages file, in stage
// order; empty when the file cannot be read.
inline QVector<float> savedClampResults(const QString& path)
{
    QVector<float> out;
    QFile file(path);
    qint32 count = 0;
    if (!file.open(QIODevice::ReadOnly) || file.read(reinterpret_cast<char*>(&count), 4) != 4)
        return out;
    for (int i = 0; i < count; ++i) {
        kyStage stage;
        if (!stage.read(&file))
            return {};
        if (!stage.current)
            continue;
        out.clear();
        for (const kyThroughConnectionTerm* t : stage.terms())
            if (const auto* c = dynamic_cast<const kyClampTerm*>(t))
                out.append(c->result);
    }
    return out;
}

// The values the scene holds at the current stage's clamps or probes, in
// stage order.
inline QVector<float> heldTermValues(const kyNetScene& scene, int kind)
{
    QVector<float> out;
    for (int t = 0; t < scene.stageTermCount(); ++t) {
        const kyThroughConnectionTerm* term = scene.stageTermAt(t);
        if (term->type != kind)
            continue;
        if (const auto* c = dynamic_cast<const kyClampTerm*>(term))
            out.append(c->result);
        else if (const auto* p = dynamic_cast<const kyProbeTerm*>(term))
            out.append(p->result);
    }
    return out;
}

// Two results of a term agree within a part in 10^5 (of 1 at least).
inline bool sameResult(float a, float b)
{
    return std::fabs(double(a) - double(b)) <= 1e-5 * std::max(1.0, std::fabs(double(b)));
}

struct SavedTermResults {
    int clamps = 0;     // clamps of the current stage in the saved file
    int written = 0;    // of them, clamps with a result written (not 3.4e38)
    int differing = 0;  // of those, results that are not the fresh Calculate's
    int probes = 0;     // probes whose held result was compared
    int probesDiffering = 0;
    QString failure;
};

// The clamps' results that a save wrote into the stages file, and the
// probes' results the scene held at the save (heldProbes, taken before it,
// refreshed; empty when the results were not current), against the values
// the results of a fresh Calculate give there (every net solved anew, the
// terms' values taken as the view's colouring takes them). Values agree
// within a part in 10^5.
inline SavedTermResults compareSavedTermResults(kyNetScene& scene, const QString& stagesFile,
                                                const QVector<float>& heldProbes)
{
    SavedTermResults out;
    const QVector<float> saved = savedClampResults(stagesFile);
    kyCalcNetSet* nets = scene.getCalcNetSet();
    scene.setCalcOutdated(true);
    if (!nets || !nets->computeNets()) {
        out.failure = QStringLiteral("the fresh Calculate failed: ") + (nets ? nets->lastMessage : QString());
        return out;
    }
    scene.refreshTermValues();
    const QVector<float> fresh = heldTermValues(scene, kyTERM_CLAMP);
    if (fresh.size() != saved.size()) {
        out.failure = QStringLiteral("%1 clamps saved, %2 in the scene").arg(saved.size()).arg(fresh.size());
        return out;
    }
    out.clamps = saved.size();
    for (int i = 0; i < saved.size(); ++i) {
        if (saved.at(i) == kyThroughConnectionTerm::notComputed)
            continue;
        ++out.written;
        out.differing += sameResult(saved.at(i), fresh.at(i)) ? 0 : 1;
    }
    const QVector<float> freshProbes = heldTermValues(scene, kyTERM_PROBE);
    for (int i = 0; i < heldProbes.size() && i < freshProbes.size(); ++i) {
        ++out.probes;
        out.probesDiffering += sameResult(heldProbes.at(i), freshProbes.at(i)) ? 0 : 1;
    }
    return out;
}

} // namespace kybatchtest
