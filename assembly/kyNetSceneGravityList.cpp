// Gravity-load lists: the gravity matrices of the nets and the gravity
// vector of a stage.

#include "kyNetScene.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kySessionLog.h"
#include "gaps/kyGravityList.h"

kyV3d kyNetScene::loadGravityFile(const QString& path, int* code)
{
    auto result = [code](kyGravityList::Result r) {
        if (code)
            *code = r;
        return kyV3d();
    };
    const int netCount = netSet ? 1 + netSet->netCount() : 0;
    kyGravityList list;
    const kyGravityList::Result read = list.read(path, netCount);
    if (read == kyGravityList::NotBnr)
        sessionLog.writeLine(QStringLiteral("Error loading gravity file: file type must be bnr\r\n"));
    if (read != kyGravityList::Ok)
        return result(read);

    // Every check before any net changes; the matrices of the nets already
    // read are put back when a later net fails.
    const int bodies = countFreeBodies();
    for (int k = 0; k < list.netFiles.size(); ++k)
        if (list.netFiles.at(k).size() < bodies) {
            sessionLog.writeLine(QStringLiteral("Error loading gravity file: numMatr = ")
                                 + QString::number(list.netFiles.at(k).size()) + QStringLiteral(", netMatr = ")
                                 + QString::number(bodies) + QStringLiteral("\r\n"));
            return result(kyGravityList::TooFewFiles);
        }
    QVector<QVector<kyGravityMatrix>> previous;
    for (int k = 0; k < list.netFiles.size(); ++k) {
        kyCalcNet* net = netByIndex(k);
        previous.append(net->gravityMatrices);
        const QStringList& files = list.netFiles.at(k);
        if (net->readGravityMatrices(0, files.size(), files) != 0) {
            sessionLog.writeLine(QStringLiteral("Error loading gravity file: net index = ") + QString::number(k)
                                 + QStringLiteral(", file number = ") + QString::number(files.size())
                                 + QStringLiteral("\r\n"));
            for (int j = 0; j < previous.size(); ++j)
                netByIndex(j)->gravityMatrices = previous.at(j);
            return result(kyGravityList::ReadFailed);
        }
    }
    if (code)
        *code = kyGravityList::Ok;
    return list.gravity();
}
