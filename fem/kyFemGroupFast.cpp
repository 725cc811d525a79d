/*
 * Checks a PFAST card and stores it in the group, then carries it through the binary record.
 * values[0] takes D and values[1] to values[6] the six stiffnesses. Fields are stored as they
 * pass, so a refused card can leave the group partly filled.
 */
#include "kyFemGroupFast.h"

#include "kyBdfCardFields.h"
#include "kyFemBinary.h"

kyFemGroupFast::kyFemGroupFast() : kyFemGroup(1, 0, 7) {}

bool kyFemGroupFast::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 0 PID, 1 D, 2 MCID, 3 MFLAG, 4-9 KT1 KT2 KT3 KR1 KR2 KR3.
    if (!initId(card))
        return false;
    // A blank MCID becomes -1, not the member's initial 0.
    const int m = bdfIntGiven(card, 2) ? bdfInt(card, 2) : -1;
    if (m < -1)
        return false;
    mcid = m;
    if (bdfIntGiven(card, 3)) {
        const int flag = bdfInt(card, 3);
        if (flag != 0 && flag != 1)
            return false;
        mflag = flag;
    }
    if (bdfRealGiven(card, 1)) {
        if (bdfReal(card, 1) <= 0)
            return false;
        values[0] = bdfReal(card, 1);
    }
    for (int k = 0; k < 6; ++k) {
        if (bdfRealGiven(card, 4 + k))
            values[1 + k] = bdfReal(card, 4 + k);
    }
    return true;
}

void kyFemGroupFast::writeCard(QByteArray&) const
{
    // PFAST cards are not written back.
}

bool kyFemGroupFast::writeBinary(QIODevice& io) const
{
    kyFemGroup::writeBinary(io);
    kyWriteInt32(io, mcid);
    kyWriteInt32(io, mflag);
    return true;
}

bool kyFemGroupFast::readBinary(QIODevice& io)
{
    // Must read in the order writeBinary writes.
    return kyFemGroup::readBinary(io) && kyReadInt32(io, mcid) && kyReadInt32(io, mflag);
}
