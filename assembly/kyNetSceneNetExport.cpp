// The net export: one ".net" text file per part with the default net's
// nodes of that part, their results and the part's quadrangles.

#include "assembly/kyNetScene.h"

#include "calculation/kyPartRecord.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "common/kyErrorTexts.h"
#include "common/kyLocal8Bit.h"
#include "common/kySaveTransaction.h"

#include <QFileInfo>
#include <QHash>

namespace {

const char kNetHeader[] = "offset = 0.0   0.0   0.0\r\nscale = 1\r\nNumNets = 1\r\n";

} // namespace

QByteArray kyNetScene::netBlockText(int partIndex) const
{
    const QVector<int> list = nodesOfPartInNets(partIndex);
    QHash<int, int> number; // complex-node index -> position in list
    for (int i = 0; i < list.size(); ++i)
        number.insert(list.at(i), i);
    QString t = QStringLiteral("\r\nNumNodes = ") + QString::number(list.size()) + QStringLiteral("\r\n");
    t += QStringLiteral("  NodeCoordinates and properties:\r\n");
    t += QStringLiteral("x y z  +   Ux Uy Uz /  Fx Fy Fz  +   Rx Ry Rz\r\n");
    const QString sep = QStringLiteral("   ");
    for (int n : list) {
        const kyComplexNode& c = complexNodes.at(n);
        // + 0, so that a zero is written as 0, never -0.
        const kyV3d F = c.appliedForce * -10.0f + kyV3d(0.0f, 0.0f, 0.0f);
        const kyV3d R = kyV3d(0.0f, 0.0f, 0.0f) - c.force;
        t += QString::number(c.position.x, 'g', 6) + sep + QString::number(c.position.y, 'g', 6) + sep
             + QString::number(c.position.z, 'g', 6) + sep + QString::number(c.displacement.x, 'g', 6) + sep
             + QString::number(c.displacement.y, 'g', 6) + sep + QString::number(c.displacement.z, 'g', 6) + sep
             + QString::number(F.x, 'e', 7) + sep + QString::number(F.y, 'e', 7) + sep
             + QString::number(F.z, 'e', 7) + sep + QString::number(R.x, 'e', 7) + sep
             + QString::number(R.y, 'e', 7) + sep + QString::number(R.z, 'e', 7) + QStringLiteral("\r\n");
    }
    const kyCalcNet* net = netSet ? netSet->defaultNet() : nullptr;
    QVector<const kyCalcQuad*> quads;
    if (net)
        for (const kyCalcQuad* q : net->quads)
            if (q && q->partId == partIndex)
                quads.append(q);
    t += QStringLiteral(" NumPolys  ") + QString::number(quads.size()) + QStringLiteral("\r\n");
    for (const kyCalcQuad* q : quads) {
        const kyCalcQuad* Q = quadrangleById(q->id);
        if (!Q)
            Q = q;
        // The red key carries the blue count and the blue key the red count.
        t += QStringLiteral(" NumNodesRed  ") + QString::number(Q->blueCount) + QStringLiteral("\r\n");
        t += QStringLiteral(" NumNodesBlue  ") + QString::number(Q->redCount) + QStringLiteral("\r\n");
        const int count = Q->redCount * Q->blueCount;
        for (int l = 0; l < count; ++l) {
            const int node = l < Q->nodes.size() ? Q->nodes.at(l) : -1;
            t += QString::number(number.value(node, -1)) + QStringLiteral("\r\n");
        }
    }
    return kyToLocal8Bit(t);
}

bool kyNetScene::exportNet(const QString& path, QStringList* written)
{
    // The stem is the chosen file name without its suffix; the folder text
    // stays as given, dots and all.
    const QFileInfo chosen(path);
    const QString name = chosen.fileName();
    const QString suffix = chosen.suffix();
    const QString stem = path.left(path.size() - name.size())
                         + (suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1));
    const int parts = qMin(project.partCount, partRecords.size());
    // The files of all parts are written together or not at all.
    kySaveTransaction save(stem + QStringLiteral(".net"));
    QStringList files;
    for (int i = 0; i < parts; ++i) {
        const QString fileName = stem + QStringLiteral("_") + partRecords.at(i)->name() + QStringLiteral(".net");
        save.addFile(fileName, QByteArray(kNetHeader) + netBlockText(i));
        files.append(fileName);
    }
    if (!save.commit()) {
        errorDetail = save.failedFile();
        return false;
    }
    if (written)
        *written = files;
    return true;
}
