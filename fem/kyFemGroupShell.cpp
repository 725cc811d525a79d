/*
 * Reads a PSHELL card into the group and writes it back without its unused tail. ids holds MID1 to
 * MID4; values holds T, 12I/T**3, TS/T, NSM, Z1 and Z2, in that order. The writer depends on this
 * layout, so both methods have to change together.
 */
#include "kyFemGroupShell.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"


#include <cmath>

kyFemGroupShell::kyFemGroupShell() : kyFemGroup(2, 4, 6) {}

bool kyFemGroupShell::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 0 PID, 1 MID1, 2 T, 3 MID2, 4 12I/T**3, 5 MID3, 6 TS/T, 7 NSM,
    // 8 Z1, 9 Z2, 10 MID4.
    if (!initId(card))
        return false;
    // Material ids and reals alternate on the card: k = 1 reads MID2 from field 3 into ids[1] and
    // 12I/T**3 from field 4 into values[1].
    for (int k = 0; k < 3; ++k) {
        if (bdfIntGiven(card, 1 + 2 * k)) {
            const int mid = bdfInt(card, 1 + 2 * k);
            if (mid < 1)
                return false;
            ids[k] = mid;
        }
        if (bdfRealGiven(card, 2 + 2 * k)) {
            const float v = bdfReal(card, 2 + 2 * k);
            if (v < 0)
                return false;
            values[k] = v;
        }
    }
    if (bdfIntGiven(card, 10)) {
        if (bdfInt(card, 10) < 1)
            return false;
        ids[3] = bdfInt(card, 10);
    }
    // Only NSM is checked for sign; Z1 and Z2 may be negative.
    if (bdfRealGiven(card, 7) && bdfReal(card, 7) < 0)
        return false;
    for (int k = 0; k < 3; ++k) {
        if (bdfRealGiven(card, 7 + k))
            values[3 + k] = bdfReal(card, 7 + k);
    }
    return true;
}

void kyFemGroupShell::writeCard(QByteArray& out) const
{
    const bool allMidsEqual = ids[0] == ids[1] && ids[1] == ids[2] && ids[2] == ids[3];
    // n counts the optional fields to write, found by testing from the last one back. If MID2 is
    // the last one set, n is 2 and the card ends after T and MID2.
    int n = 0;
    if (ids[3] >= 0 && !allMidsEqual)
        n = 9;
    else if (std::fabs(values[5]) > 1e-5f)
        n = 8;
    else if (std::fabs(values[4]) > 1e-5f)
        n = 7;
    else if (values[3] > 0)
        n = 6;
    else if (values[2] > 0)
        n = 5;
    else if (ids[2] >= 0)
        n = 4;
    else if (values[1] > 0)
        n = 3;
    else if (ids[1] >= 0)
        n = 2;
    else if (values[0] > 0)
        n = 1;

    out += QString::asprintf("%-8s%-8i%-8i", "PSHELL", id, ids[0]).toLatin1();
    // Optional fields: T, MID2, 12I/T**3, MID3, TS/T, NSM, Z1, Z2, MID4.
    for (int p = 0; p < n; ++p) {
        switch (p) {
        case 0: writeBdfReal8OrBlank(out, values[0]); break;
        case 1: writeBdfInt8OrBlank(out, ids[1]); break;
        case 2: writeBdfReal8OrBlank(out, values[1]); break;
        case 3: writeBdfInt8OrBlank(out, ids[2]); break;
        case 4: writeBdfReal8OrBlank(out, values[2]); break;
        case 5: writeBdfReal8OrBlank(out, values[3]); break;
        case 6:
            // The first line is full after PID, MID1 and six optional fields, so Z1 opens a
            // continuation line with eight blanks as its name field.
            out += "\r\n        ";
            writeBdfReal8OrBlank(out, values[4]);
            break;
        case 7: writeBdfReal8OrBlank(out, values[5]); break;
        case 8:
            writeBdfInt8OrBlank(out, ids[3] > 0 && !allMidsEqual ? ids[3] : 0);
            break;
        }
    }
    out += "\r\n";
}
