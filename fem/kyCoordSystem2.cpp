/*
 * Fills a coordinate system from the nine point coordinates of a card and moves it to and from a
 * binary record. The base class part of the record comes first and the nine floats follow, so
 * writeBinary and readBinary must keep the same order.
 */
#include "kyCoordSystem2.h"

#include "kyBdfCardFields.h"
#include "kyFemBinary.h"

kyCoordSystem2::kyCoordSystem2(int type_) : kyCoordSystem(type_, 0) {}

const float* kyCoordSystem2::definingPoints() const { return points; }

bool kyCoordSystem2::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 0 CID, 1 RID, 2-4 A, 5-7 B, 8-10 C.
    const int cid = bdfInt(card, 0);
    if (cid < 1)
        return false;
    id = cid;
    name = bdfCardName(card) + QString::number(cid);
    const int rid = bdfInt(card, 1);
    if (rid != kyBDF_UNDEFINED_INT && rid != 0)
        return false;
    secondId = 0;
    // A blank coordinate counts as 0, so three blank fields put a point at the origin.
    for (int k = 0; k < 9; ++k)
        points[k] = bdfRealGiven(card, 2 + k) ? bdfReal(card, 2 + k) : 0.0f;
    auto same = [this](int a, int b) {
        return points[3 * a] == points[3 * b] && points[3 * a + 1] == points[3 * b + 1]
            && points[3 * a + 2] == points[3 * b + 2];
    };
    // Points are compared by exact equality after blanks became 0, so a card that leaves two
    // points blank is refused.
    return !same(0, 1) && !same(0, 2) && !same(1, 2);
}

bool kyCoordSystem2::writeBinary(QIODevice& io) const
{
    kyCoordSystem::writeBinary(io);
    for (float p : points)
        kyWriteFloat32(io, p);
    return true;
}

bool kyCoordSystem2::readBinary(QIODevice& io)
{
    if (!kyCoordSystem::readBinary(io))
        return false;
    for (float& p : points) {
        if (!kyReadFloat32(io, p))
            return false;
    }
    return true;
}
