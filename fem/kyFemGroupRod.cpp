/*
 * Turns a PROD card into a property group and writes it back, with A, J and C held in values[0] to
 * values[2] in card order.
 */
#include "kyFemGroupRod.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"

kyFemGroupRod::kyFemGroupRod() : kyFemGroup(4, 1, 3) {}

bool kyFemGroupRod::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 0 PID, 1 MID, 2 A, 3 J, 4 C; NSM is not taken.
    if (!initId(card))
        return false;
    const int mid = bdfInt(card, 1);
    if (mid < 1)
        return false;
    setMaterialId(mid);
    for (int k = 0; k < 3; ++k) {
        // A blank field leaves its value as it was; 0 is accepted, while a negative number refuses
        // the card.
        if (bdfRealGiven(card, 2 + k)) {
            if (bdfReal(card, 2 + k) < 0)
                return false;
            values[k] = bdfReal(card, 2 + k);
        }
    }
    return true;
}

void kyFemGroupRod::writeCard(QByteArray& out) const
{
    out += QString::asprintf("%-8s%8d%8d", "PROD", id, materialId()).toLatin1();
    for (int k = 0; k < 3; ++k)
        writeBdfReal8OrBlank(out, values[k]);
    out += "\r\n";
}
