/*
 * Reads an RBE2 card, in which one independent node drives the same components of a list of
 * dependent nodes, and writes it as a binary record or a small-field card. Both readers append to
 * the node list, so an object is meant to be filled once.
 */
#include "kyFemConnectorRBE2.h"

#include "kyBdfCardFields.h"
#include "kyFemBinary.h"

kyFemConnectorRBE2::kyFemConnectorRBE2() : kyFemConnector(1) {}

bool kyFemConnectorRBE2::initFromBdf(const kyBdfElementAbstract& card)
{
    // Field list: EID, GN, CM, the GM grids, then ALPHA as a real field.
    int size = bdfFieldCount(card);
    // A real last field is not a grid and is left out of the count: EID, GN, CM, one grid and
    // ALPHA make 5 fields, and size becomes 4.
    if (size > 0 && bdfValueKind(card, size - 1) == kyVALUE_REAL)
        --size;
    // At least one dependent grid must remain after the three leading fields.
    if (size <= 3)
        return false;
    if (bdfInt(card, 0) < 1)
        return false;
    id = bdfInt(card, 0);
    if (bdfInt(card, 1) < 1)
        return false;
    independentNode = bdfInt(card, 1);
    if (!componentValue(bdfText(card, 2), dependentComponents))
        return false;
    for (int k = 3; k < size; ++k) {
        const int g = bdfInt(card, k);
        if (g < 1)
            return false;
        dependentNodes.append(g);
    }
    return true;
}

bool kyFemConnectorRBE2::writeBinary(QIODevice& io) const
{
    kyWriteInt32(io, kind);
    kyWriteInt32(io, id);
    kyWriteInt32(io, independentNode);
    kyWriteInt32(io, dependentComponents);
    kyWriteInt32(io, dependentNodes.size());
    for (int g : dependentNodes)
        kyWriteInt32(io, g);
    return true;
}

bool kyFemConnectorRBE2::readBinary(QIODevice& io)
{
    qint32 count = 0;
    if (!kyReadInt32(io, id) || !kyReadInt32(io, independentNode) || !kyReadInt32(io, dependentComponents)
        || !kyReadCount(io, count, 4))
        return false;
    for (int i = 0; i < count; ++i) {
        qint32 g = 0;
        if (!kyReadInt32(io, g))
            return false;
        dependentNodes.append(g);
    }
    return id >= 1 && independentNode >= 1;
}

bool kyFemConnectorRBE2::writeCard(QByteArray& out) const
{
    out += QString::asprintf("%-8s%-8d%-8d%-8d", "RBE2", id, independentNode, dependentComponents).toLatin1();
    // Five grids on the first line (fields 5 to 9), eight on each continuation.
    for (int i = 0; i < dependentNodes.size(); ++i) {
        out += QString::asprintf("%-8d", dependentNodes[i]).toLatin1();
        // Breaks the line after grids 5, 13, 21 and so on, but only when another grid follows, so
        // that the card does not end in an empty continuation line.
        if (i + 1 < dependentNodes.size() && i >= 4 && (i - 4) % 8 == 0)
            out += "\r\n        ";
    }
    out += "\r\n";
    return true;
}
