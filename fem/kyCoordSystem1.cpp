/*
 * Reads and stores systems given by grid points, two triples in one array: 0-2 for the first
 * system, 3-5 for the second. The base class handles the shared fields in binary form, and the six
 * grids follow.
 */
#include "kyCoordSystem1.h"

#include "kyBdfCardFields.h"
#include "kyFemBinary.h"

kyCoordSystem1::kyCoordSystem1(int type_) : kyCoordSystem(type_, 6) {}

const int* kyCoordSystem1::gridTriple(int k) const
{
    return k == 0 || k == 1 ? grids + 3 * k : nullptr;
}

const int* kyCoordSystem1::gridIds() const { return grids; }

bool kyCoordSystem1::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 0 CIDA, 1-3 G1A-G3A, 4 CIDB, 5-7 G1B-G3B.
    const int cida = bdfInt(card, 0);
    if (cida < 1)
        return false;
    // A failure after this leaves the object partly filled.
    id = cida;
    name = bdfCardName(card) + QString::number(cida);
    for (int k = 0; k < 3; ++k) {
        const int g = bdfInt(card, 1 + k);
        if (g < 1)
            return false;
        // The three grids of a system must differ: 7, 8, 7 fails at k = 2 against j = 0.
        for (int j = 0; j < k; ++j) {
            if (grids[j] == g)
                return false;
        }
        grids[k] = g;
    }
    const int cidb = bdfInt(card, 4);
    // Without a second id, its grid fields must be undefined too; secondId and grids 3-5 are then
    // left untouched, -1 in a new object.
    if (cidb == kyBDF_UNDEFINED_INT) {
        for (int k = 5; k < 8; ++k) {
            if (bdfInt(card, k) != kyBDF_UNDEFINED_INT)
                return false;
        }
        return true;
    }
    if (cidb < 1)
        return false;
    secondId = cidb;
    for (int k = 0; k < 3; ++k) {
        const int g = bdfInt(card, 5 + k);
        if (g < 1)
            return false;
        for (int j = 0; j < k; ++j) {
            if (grids[3 + j] == g)
                return false;
        }
        grids[3 + k] = g;
    }
    return true;
}

bool kyCoordSystem1::writeBinary(QIODevice& io) const
{
    kyCoordSystem::writeBinary(io);
    for (int g : grids)
        kyWriteInt32(io, g);
    return true;
}

bool kyCoordSystem1::readBinary(QIODevice& io)
{
    if (!kyCoordSystem::readBinary(io))
        return false;
    for (int& g : grids) {
        if (!kyReadInt32(io, g))
            return false;
    }
    return true;
}
