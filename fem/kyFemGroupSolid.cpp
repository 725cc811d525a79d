/*
 * Reads the material id and CORDM of a PSOLID card, writes them back as text, and adds CORDM after
 * the base group's data in the binary record.
 */
#include "kyFemGroupSolid.h"

#include "kyBdfCardFields.h"
#include "kyFemBinary.h"

kyFemGroupSolid::kyFemGroupSolid() : kyFemGroup(3, 1, 0) {}

bool kyFemGroupSolid::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 0 PID, 1 MID, 2 CORDM; IN, STRESS, ISOP are not taken.
    if (!initId(card))
        return false;
    const int mid = bdfInt(card, 1);
    if (mid < 1)
        return false;
    setMaterialId(mid);
    // A blank CORDM leaves cordm unchanged; a negative one refuses the card.
    if (bdfIntGiven(card, 2)) {
        if (bdfInt(card, 2) < 0)
            return false;
        cordm = bdfInt(card, 2);
    }
    return true;
}

void kyFemGroupSolid::writeCard(QByteArray& out) const
{
    out += QString::asprintf("%-8s%-8i%-8i", "PSOLID", id, materialId()).toLatin1();
    // Both -1 and 0 end the card after MID, so an explicit 0 is written as a missing field.
    if (cordm > 0)
        out += QString::asprintf("%-8i\r\n", cordm).toLatin1();
    else
        out += "\r\n";
}

bool kyFemGroupSolid::writeBinary(QIODevice& io) const
{
    kyFemGroup::writeBinary(io);
    kyWriteInt32(io, cordm);
    return true;
}

bool kyFemGroupSolid::readBinary(QIODevice& io)
{
    return kyFemGroup::readBinary(io) && kyReadInt32(io, cordm);
}
