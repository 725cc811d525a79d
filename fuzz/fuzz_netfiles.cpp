// The files of a calculation net: the input's first part is read as a
// net's structure file for a scene of two parts (a structure that does not
// read leaves the built-in one of 2 x 3 x 3 nodes), the second as its
// initial-gap text, the third as a gap binary file of the scene. A read that
// fails must leave the net as it was; no node position read is other than
// finite.
#include "kyFuzzSupport.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyPartRecord.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<kyNetScene> twoPartScene()
{
    auto s = std::make_unique<kyNetScene>(nullptr);
    kyPartRecord* set = new kyPartRecord(QStringLiteral("Stack0"));
    set->kind = kyPartRecord::SUBAREA;
    set->number = 0;
    for (int p = 0; p < 2; ++p) {
        kyPartRecord* r = new kyPartRecord(QStringLiteral("Plate%1").arg(p));
        r->kind = kyPartRecord::PART;
        r->number = p;
        r->groups.append(2);
        s->project.partNames[p] = r->name();
        s->partRecords.append(r);
        set->members.append(p);
    }
    s->partRecords.append(set);
    s->project.partCount = 2;
    s->netSet = new kyCalcNetSet(s.get());
    return s;
}

// Two parts of 3 x 3 nodes (ids part * 1000 + k + 1), one quadrangle each.
QByteArray builtInStructure()
{
    QByteArray t = "NumNodes = 18\r\nNodeCoordinates\r\nId X Y Z Nx Ny Nz\r\n";
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < 9; ++k)
            t += QByteArray::number(p * 1000 + k + 1) + " " + QByteArray::number(k % 3) + " "
                 + QByteArray::number(k / 3) + " 0 0 0 -1 0 0 " + QByteArray::number(p) + "\r\n";
    for (int p = 0; p < 2; ++p) {
        t += "QuadrangleId = " + QByteArray::number(p + 1) + "\r\nQuadSet = 0\r\nPartId = " + QByteArray::number(p)
             + "\r\nisRight = 0\r\nQuadLinks = -1, -1, -1, -1, -1, -1\r\nQuadParts = 2, 0, 1\r\n"
               "RedDivision = 2\r\nBlueDivision = 2\r\n";
        for (int k = 0; k < 9; ++k)
            t += QByteArray::number(p * 1000 + k + 1) + (k % 3 == 2 ? "\r\n" : " ");
    }
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QList<QByteArray> parts = kyFuzzSupport::split(data, size, 3);
    auto scene = twoPartScene();
    kyCalcNet* net = new kyCalcNet(0, scene.get());
    scene->netSet->setDefaultNet(net);
    const int nodesBefore = scene->complexNodes.size();
    if (net->readStructure(kyFuzzSupport::writeFile(QStringLiteral("net.str"), parts.at(0)), 1) != 0) {
        if (scene->complexNodes.size() != nodesBefore)
            std::abort();
        if (net->readStructure(kyFuzzSupport::writeFile(QStringLiteral("net.str"), builtInStructure()), 1) != 0)
            std::abort();
    }
    for (const kyComplexNode& c : scene->complexNodes)
        if (!std::isfinite(c.position.x) || !std::isfinite(c.position.y) || !std::isfinite(c.position.z))
            std::abort();
    net->readInitialGap(kyFuzzSupport::writeFile(QStringLiteral("net_initgap0.dat"), parts.at(1)));
    scene->readGapBin(kyFuzzSupport::writeFile(QStringLiteral("gap.bin"), parts.at(2)));
    return 0;
}
