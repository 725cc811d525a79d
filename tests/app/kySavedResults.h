#pragma once
// The displacements a save wrote into the default net's initial-gap file
// against a fresh Calculate of the state it saved: right after the save the
// project is calculated anew (the results called out of date first, so that
// every net is solved from the inputs) and the file is formed again with
// those results. The rows of both files come from the same rows in the same
// order.

#include "kyBatchTestSupport.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNetSet.h"

#include <QList>
#include <QString>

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

} // namespace kybatchtest
