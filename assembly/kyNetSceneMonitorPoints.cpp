// The monitor points of a net: reading the net's monitor files into the
// scene's set, and the monitor report.

#include "kyNetScene.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyComplexNode.h"
#include "common/kyErrorTexts.h"
#include "common/kyTextFiles.h"
#include "view3d/kyMonitorPointBase.h"

#include <QLabel>

#include <algorithm>
#include <vector>

namespace {

kyNetScene::MonitorComponentCheck monitorComponentCheck = nullptr;

} // namespace

void kyNetScene::setMonitorComponentCheck(MonitorComponentCheck check)
{
    monitorComponentCheck = check;
}

void kyNetScene::clearMonitorPoints()
{
    monitorPoints.clear();
    qDeleteAll(monitorLabels);
    monitorLabels.clear();
}

int kyNetScene::loadMonitorMatrix(int net)
{
    const QStringList& files = project.monitorMatrixFiles;
    // Every net has the same share of the files, in net order; files left
    // over by the division are never read.
    const int share = project.netCount > 0 ? files.size() / project.netCount : 0;
    // The files are read into a copy, so a file that fails leaves the set
    // (and the one label per point) as it was.
    kyMonitorPointSet read(this);
    read.copyFrom(monitorPoints);
    for (int i = net * share; share > 0 && net >= 0 && i < (net + 1) * share && i < files.size(); ++i) {
        if (read.readFile(i, files, &lastReadError) != 0) {
            setErrorDetail(files.at(i));
            return 19;
        }
    }
    monitorPoints.swapPoints(read);
    qDeleteAll(monitorLabels);
    monitorLabels.clear();
    createMonitorPointLabels();
    return 0;
}

void kyNetScene::reloadMonitorPoints(int net)
{
    // A file that fails leaves no monitor points.
    clearMonitorPoints();
    loadMonitorMatrix(net);
}

void kyNetScene::computeMonitorPointValues(const kyCalcNet* net)
{
    if (!net)
        return;
    for (int p = 0; p < monitorPoints.count(); ++p) {
        auto* point = static_cast<kyMonitorPointBase*>(monitorPoints.at(p));
        const QVector<float>& C = point->coefficients;
        if (C.isEmpty())
            continue;
        const qint64 d = point->componentCount;
        // Sums in double: a net has thousands of nodes per part.
        std::vector<double> sums(size_t(std::max<qint64>(d, 0)), 0.0);
        qint64 i = 0;
        for (int n : net->nodes) {
            const kyComplexNode& node = complexNodes.at(n);
            if (node.partIndex != point->part)
                continue;
            const double v = -10.0 * double(node.appliedForce.dot(node.normal)) - double(node.force.dot(node.normal));
            for (qint64 e = 0; e < d && i * d + e < C.size(); ++e)
                sums[size_t(e)] += double(C.at(int(i * d + e))) * v;
            ++i;
        }
        point->values.resize(int(d));
        for (qint64 e = 0; e < d; ++e)
            point->values[int(e)] = float(sums[size_t(e)]);
    }
}

bool kyNetScene::writeMonitorReport(const QString& fileName) const
{
    QString text;
    for (int i = 0; i < monitorPoints.count(); ++i) {
        const auto* p = static_cast<const kyMonitorPointBase*>(monitorPoints.at(i));
        text += p->name + QStringLiteral("  ") + QString::number(p->position.x, 'f', 2) + QStringLiteral("  ")
                + QString::number(p->position.y, 'f', 2) + QStringLiteral("  ")
                + QString::number(p->position.z, 'f', 2);
        for (int k = 0; k < p->componentCount; ++k) {
            if (monitorComponentCheck && !monitorComponentCheck(p->type, k))
                continue;
            text += QStringLiteral("  ") + monitorComponentDescription(p->type, k) + QStringLiteral(" = ")
                    + QString::number(double(p->values.value(k)), 'e', 6);
        }
        text += QStringLiteral("\r\n");
    }
    return writeTextToFile(text, fileName, true);
}
