/*
 * Converts an RBE3 card to a reference node, a list of weight groups and optional "UM" pairs, and
 * writes them as a binary record or a small-field card. The card carries no counts, so initFromBdf
 * finds the group borders from the kind of each field, while the binary record stores a count
 * before each list. Both readers append to the lists and may stop halfway with false, leaving the
 * object partly filled.
 */
#include "kyFemConnectorRBE3.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"
#include "kyFemBinary.h"

kyFemConnectorRBE3::kyFemConnectorRBE3() : kyFemConnector(2) {}

bool kyFemConnectorRBE3::initFromBdf(const kyBdfElementAbstract& card)
{
    // Field list: EID, spare, REFGRID, REFC, the weight groups (WT, C, grids),
    // then "UM" with its pairs, then "ALPHA" and its value.
    const int size = bdfFieldCount(card);
    if (size < 7 || bdfInt(card, 0) < 1)
        return false;
    id = bdfInt(card, 0);
    if (bdfInt(card, 2) < 1)
        return false;
    referenceNode = bdfInt(card, 2);
    if (!componentValue(bdfText(card, 3), referenceComponents))
        return false;
    int i = 4;
    // Each pass reads one group: weight, components, then integers as grids. A real field after
    // the grids is the weight of the next group, so in 1.0, 123, 5, 6, 2.0, 123, 7 the 2.0 ends
    // the first group with nodes 5 and 6.
    while (i < size) {
        kyRbe3WeightGroup group;
        group.weight = bdfReal(card, i);
        if (i + 1 >= size || !componentValue(bdfText(card, i + 1), group.components))
            return false;
        i += 2;
        while (i < size && bdfValueKind(card, i) == kyVALUE_INT) {
            const int g = bdfInt(card, i);
            // An undefined integer is a gap in the grid list; it is passed over and does not end
            // the group.
            if (g != kyBDF_UNDEFINED_INT) {
                if (g < 1)
                    return false;
                group.nodes.append(g);
            }
            ++i;
        }
        weightGroups.append(group);
        if (i < size && bdfValueKind(card, i) != kyVALUE_REAL)
            break;
    }
    if (i < size) {
        if (bdfText(card, i).trimmed().compare(QLatin1String("UM"), Qt::CaseInsensitive) != 0)
            return false;
        // Steps by two from the field after "UM". Text or a real number at a pair position, such
        // as ALPHA or its value, is skipped and not refused.
        for (int k = i + 1; k < size; k += 2) {
            if (bdfValueKind(card, k) != kyVALUE_INT)
                continue;
            kyNodeComponent pair;
            pair.node = bdfInt(card, k);
            if (pair.node < 1 || !componentValue(bdfText(card, k + 1), pair.components))
                return false;
            dependents.append(pair);
        }
    }
    return true;
}

bool kyFemConnectorRBE3::writeBinary(QIODevice& io) const
{
    kyWriteInt32(io, kind);
    kyWriteInt32(io, id);
    kyWriteInt32(io, referenceNode);
    kyWriteInt32(io, referenceComponents);
    kyWriteInt32(io, weightGroups.size());
    for (const kyRbe3WeightGroup& g : weightGroups) {
        kyWriteFloat32(io, g.weight);
        kyWriteInt32(io, g.components);
        kyWriteInt32(io, g.nodes.size());
        for (int n : g.nodes)
            kyWriteInt32(io, n);
    }
    kyWriteInt32(io, dependents.size());
    for (const kyNodeComponent& p : dependents) {
        kyWriteInt32(io, p.node);
        kyWriteInt32(io, p.components);
    }
    return true;
}

bool kyFemConnectorRBE3::readBinary(QIODevice& io)
{
    qint32 count = 0;
    // The 12 bytes are the smallest possible group: weight, components and a node count of 0.
    if (!kyReadInt32(io, id) || !kyReadInt32(io, referenceNode) || !kyReadInt32(io, referenceComponents)
        || !kyReadCount(io, count, 12))
        return false;
    for (int k = 0; k < count; ++k) {
        weightGroups.append(kyRbe3WeightGroup());
        // The reference stays valid because weightGroups does not grow again until the next pass.
        kyRbe3WeightGroup& g = weightGroups.last();
        qint32 nodeCount = 0;
        if (!kyReadFloat32(io, g.weight) || !kyReadInt32(io, g.components) || !kyReadCount(io, nodeCount, 4))
            return false;
        for (int j = 0; j < nodeCount; ++j) {
            qint32 n = 0;
            if (!kyReadInt32(io, n))
                return false;
            g.nodes.append(n);
        }
    }
    if (!kyReadCount(io, count, 8))
        return false;
    for (int k = 0; k < count; ++k) {
        kyNodeComponent p;
        if (!kyReadInt32(io, p.node) || !kyReadInt32(io, p.components))
            return false;
        dependents.append(p);
    }
    return id >= 1 && referenceNode >= 1;
}

bool kyFemConnectorRBE3::writeCard(QByteArray& out) const
{
    // Weight groups fill fields 6 to 9 of the first line and 2 to 9 of each
    // continuation; "UM" stands in field 2 of the line after them.
    static const QByteArray openLine("\r\n        ");
    out += QString::asprintf("%-8s%-8d%-8s%-8d%-8d", "RBE3", id, "", referenceNode, referenceComponents)
               .toLatin1();
    // Four fields follow the name: id, a blank, the reference node and its components. That leaves
    // room for four more, so one group with two grids just fills the line.
    int counter = 4;
    for (const kyRbe3WeightGroup& g : weightGroups) {
        writeBdfReal8Wrapped(out, g.weight, 0, counter);
        writeBdfInt8Wrapped(out, g.components, 0, counter);
        for (int n : g.nodes)
            writeBdfInt8Wrapped(out, n, 0, counter);
    }
    if (!dependents.isEmpty()) {
        // A group that ended exactly at a line end has opened the line already;
        // a second line break would leave an empty line, which ends the card.
        if (!(counter == 0 && out.endsWith(openLine)))
            out += openLine;
        out += "UM      ";
        // "UM" has used the first of the eight fields on this line.
        counter = 1;
        for (const kyNodeComponent& p : dependents) {
            writeBdfInt8Wrapped(out, p.node, 0, counter);
            writeBdfInt8Wrapped(out, p.components, 0, counter);
        }
    }
    out += "\r\n";
    return true;
}
