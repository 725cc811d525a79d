/*
 * Adds what two-node line elements need to the base element: an orientation given by a node or a
 * vector, an entries array whose size is fixed at construction, and offsets. Reading and writing
 * run the base class first, and the values added here follow the base record in one fixed order.
 */
#include "kyFemElement1D.h"

#include "kyBdfCardFields.h"
#include "kyBdfNode.h"
#include "kyFemBinary.h"

kyFemElement1D::kyFemElement1D(int type_, int entries_) : kyFemElement(type_, 2, 0), entryCount(entries_)
{
    // Here -1 marks an entry that has not been set.
    entries = new int[entryCount];
    for (int i = 0; i < entryCount; ++i)
        entries[i] = -1;
}

kyFemElement1D::~kyFemElement1D()
{
    delete[] entries;
}

bool kyFemElement1D::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 0 EID, 1 PID, 2 GA, 3 GB, 4-6 X1 or G0, X2, X3.
    if (!kyFemElement::initFromBdf(card))
        return false;
    // An integer in this field is the orientation node G0, which may not be one of the two end
    // nodes; the vector is then left as it was.
    if (bdfValueKind(card, 4) == kyVALUE_INT) {
        const int g0 = bdfInt(card, 4);
        if (g0 < 1 || g0 == corners[0] || g0 == corners[1])
            return false;
        orientationNode = g0;
        return true;
    }
    for (int k = 0; k < 3; ++k) {
        if (bdfValueKind(card, 4 + k) == kyVALUE_REAL) {
            orientation[k] = bdfReal(card, 4 + k);
        } else {
            orientation[k] = 0.0f;
            if (type == 11)
                orientationNode = -10;
        }
    }
    return true;
}

// Fills entries[0] and entries[1], so the element must have been constructed with at least two
// entries. A blank pin field leaves its entry unchanged.
bool kyFemElement1D::initPinsAndOffsets(const kyBdfElementAbstract& card)
{
    // Fields: 7 OFFT (not taken), 8 PA, 9 PB, 10-15 W1A W2A W3A W1B W2B W3B.
    for (int k = 0; k < 2; ++k) {
        if (!bdfIntGiven(card, 8 + k))
            continue;
        const int pin = bdfInt(card, 8 + k);
        if (pin > 1 && !isComponentString(QString::number(pin)))
            return false;
        entries[k] = pin;
    }
    offsetCount = 0;
    for (int k = 0; k < 6; ++k) {
        if (bdfRealGiven(card, 10 + k)) {
            offsets[k] = bdfReal(card, 10 + k);
            // This is the position after the last given offset, not a tally: with only fields 10
            // and 12 given it becomes 3.
            offsetCount = k + 1;
        }
    }
    return true;
}

bool kyFemElement1D::writeBinary(QIODevice& io) const
{
    kyFemElement::writeBinary(io);
    kyWriteInt32(io, orientationNode);
    for (float v : orientation)
        kyWriteFloat32(io, v);
    kyWriteInt32(io, entryCount);
    for (int i = 0; i < entryCount; ++i)
        kyWriteInt32(io, entries[i]);
    kyWriteInt32(io, offsetCount);
    for (float v : offsets)
        kyWriteFloat32(io, v);
    return true;
}

bool kyFemElement1D::readBinary(QIODevice& io)
{
    qint32 count = 0;
    if (!kyFemElement::readBinary(io) || !kyReadInt32(io, orientationNode))
        return false;
    for (float& v : orientation) {
        if (!kyReadFloat32(io, v))
            return false;
    }
    if (!kyReadInt32(io, count) || count != entryCount)
        return false;
    for (int i = 0; i < entryCount; ++i) {
        if (!kyReadInt32(io, entries[i]))
            return false;
    }
    // The record holds the whole offsets array whatever this count says, so the count is only
    // checked for range and the loop below does not depend on it.
    if (!kyReadInt32(io, offsetCount) || offsetCount < 0 || offsetCount > 6)
        return false;
    for (float& v : offsets) {
        if (!kyReadFloat32(io, v))
            return false;
    }
    return true;
}
