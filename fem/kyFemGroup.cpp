/*
 * Holds what all property groups share: the id and value arrays, the common start of a card fill,
 * the binary record and the factory. The constructor of each kind fixes the array sizes. To load a
 * record, the type code is read first, create() makes the matching group, and readBinary() then
 * fills it.
 */
#include "kyFemGroup.h"

#include "kyBdfCardFields.h"
#include "kyFemBinary.h"
#include "kyFemGroupBar.h"
#include "kyFemGroupBeam.h"
#include "kyFemGroupBush.h"
#include "kyFemGroupFast.h"
#include "kyFemGroupRod.h"
#include "kyFemGroupShell.h"
#include "kyFemGroupSolid.h"

QString groupName(int id)
{
    return QStringLiteral("Group%1").arg(id, 2, 10, QLatin1Char('0'));
}

kyFemGroup::kyFemGroup(int type_, int idCount_, int valueCount_)
    : type(type_), idCount(idCount_), valueCount(valueCount_)
{
    // An array with a count of 0 stays null, so code that touches ids or values must check the
    // count first.
    if (idCount > 0) {
        ids = new int[idCount];
        for (int i = 0; i < idCount; ++i)
            ids[i] = -1;
    }
    if (valueCount > 0)
        values = new float[valueCount]();
}

kyFemGroup::~kyFemGroup()
{
    delete[] ids;
    delete[] values;
}

int kyFemGroup::materialId() const
{
    return idCount > 0 ? ids[0] : -1;
}

void kyFemGroup::setMaterialId(int mid)
{
    if (idCount > 0)
        ids[0] = mid;
}

bool kyFemGroup::initId(const kyBdfElementAbstract& card)
{
    const int pid = bdfInt(card, 0);
    // A refused PID leaves the old id and name in place.
    if (pid < 1)
        return false;
    id = pid;
    name = groupName(pid);
    return true;
}

bool kyFemGroup::writeBinary(QIODevice& io) const
{
    // The type goes first because it selects the class to create; readBinary starts at the name.
    kyWriteInt32(io, type);
    kyWriteName(io, name);
    kyWriteInt32(io, id);
    kyWriteInt32(io, idCount);
    for (int i = 0; i < idCount; ++i)
        kyWriteInt32(io, ids[i]);
    kyWriteInt32(io, valueCount);
    for (int i = 0; i < valueCount; ++i)
        kyWriteFloat32(io, values[i]);
    kyWriteInt32(io, spare1);
    kyWriteInt32(io, spare2);
    return true;
}

bool kyFemGroup::readBinary(QIODevice& io)
{
    qint32 count = 0;
    if (!kyReadName(io, name) || !kyReadInt32(io, id) || id < 1)
        return false;
    // The stored count must equal the one the constructor allocated for, or the loop below would
    // not fit the array. A failed read leaves the group partly overwritten.
    if (!kyReadInt32(io, count) || count != idCount)
        return false;
    for (int i = 0; i < idCount; ++i) {
        if (!kyReadInt32(io, ids[i]))
            return false;
    }
    if (!kyReadInt32(io, count) || count != valueCount)
        return false;
    for (int i = 0; i < valueCount; ++i) {
        if (!kyReadFloat32(io, values[i]))
            return false;
    }
    return kyReadInt32(io, spare1) && kyReadInt32(io, spare2);
}

kyFemGroup* kyFemGroup::create(int type)
{
    // Each code must match the type that class passes to its constructor, such as 5 for the bar.
    // The caller owns the new object.
    switch (type) {
    case 1: return new kyFemGroupFast;
    case 2: return new kyFemGroupShell;
    case 3: return new kyFemGroupSolid;
    case 4: return new kyFemGroupRod;
    case 5: return new kyFemGroupBar;
    case 6: return new kyFemGroupBeam;
    case 7: return new kyFemGroupBush;
    default: return nullptr;
    }
}
