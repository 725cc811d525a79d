/*
 * Turns an RBE1 card into independent and dependent lists of node and component pairs, and writes
 * them back as a binary record or a small-field card. The "UM" field parts the two lists on the
 * card, while the binary record gives each list its own count. Both ways of reading append to the
 * lists, so they expect a newly created object.
 */
#include "kyFemConnectorRBE1.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"
#include "kyFemBinary.h"

kyFemConnectorRBE1::kyFemConnectorRBE1() : kyFemConnector(0) {}

bool kyFemConnectorRBE1::initFromBdf(const kyBdfElementAbstract& card)
{
    // Field list: EID, the GN, CN pairs with placeholders, the "UM" field and
    // the GM, CM pairs with placeholders, then ALPHA.
    const int size = bdfFieldCount(card);
    if (size < 3 || bdfInt(card, 0) < 1)
        return false;
    id = bdfInt(card, 0);
    int i = 1;
    // Gathers pairs up to the first non-blank field that is not an integer. An integer is taken as
    // a node and uses up the field after it as well; a blank placeholder moves on by one.
    while (i < size) {
        if (bdfValueKind(card, i) == kyVALUE_INT) {
            kyNodeComponent pair;
            pair.node = bdfInt(card, i);
            if (pair.node < 1 || !componentValue(bdfText(card, i + 1), pair.components))
                return false;
            independents.append(pair);
            i += 2;
        } else if (!bdfText(card, i).trimmed().isEmpty()) {
            break;
        } else {
            ++i;
        }
    }
    if (i < size) {
        if (bdfText(card, i).trimmed().compare(QLatin1String("UM"), Qt::CaseInsensitive) != 0)
            return false;
        // Pairs are looked for at every second field. With "UM" at index 8 the loop tries 9, 11,
        // 13, 15 and 17, so two placeholders at 15 and 16 cost one step and the pairs stay
        // aligned.
        for (int j = i + 1; j < size; j += 2) {
            if (bdfValueKind(card, j) != kyVALUE_INT)
                continue;
            kyNodeComponent pair;
            pair.node = bdfInt(card, j);
            if (pair.node < 1 || !componentValue(bdfText(card, j + 1), pair.components))
                return false;
            dependents.append(pair);
        }
    }
    return true;
}

namespace {

void writePairs(QIODevice& io, const QVector<kyNodeComponent>& pairs)
{
    kyWriteInt32(io, pairs.size());
    for (const kyNodeComponent& p : pairs) {
        kyWriteInt32(io, p.node);
        kyWriteInt32(io, p.components);
    }
}

bool readPairs(QIODevice& io, QVector<kyNodeComponent>& pairs)
{
    qint32 count = 0;
    if (!kyReadCount(io, count, 8))
        return false;
    for (int i = 0; i < count; ++i) {
        kyNodeComponent p;
        if (!kyReadInt32(io, p.node) || !kyReadInt32(io, p.components))
            return false;
        pairs.append(p);
    }
    return true;
}

} // namespace

bool kyFemConnectorRBE1::writeBinary(QIODevice& io) const
{
    kyWriteInt32(io, kind);
    kyWriteInt32(io, id);
    writePairs(io, independents);
    writePairs(io, dependents);
    return true;
}

bool kyFemConnectorRBE1::readBinary(QIODevice& io)
{
    return kyReadInt32(io, id) && readPairs(io, independents) && readPairs(io, dependents) && id >= 1;
}

bool kyFemConnectorRBE1::writeCard(QByteArray& out) const
{
    // Independent pairs in fields 3 to 8 of each line. "UM" goes into field 2
    // of the line after them, never after an empty line: the reader ends a
    // card at an empty line.
    static const QByteArray openLine("\r\n                "); // line end, continuation field, blank field 2
    out += QString::asprintf("%-8s%-8d", "RBE1", id).toLatin1();
    int counter = 2;
    for (const kyNodeComponent& p : independents) {
        writeBdfInt8Wrapped(out, p.node, 2, counter);
        writeBdfInt8Wrapped(out, p.components, 2, counter);
    }
    // True when the last pair filled its line and the next line is already open, as happens after
    // three pairs in fields 3 to 8. The counter alone cannot tell, since it is also 2 before the
    // first pair.
    const bool wrapped = counter == 2 && !independents.isEmpty() && out.endsWith(openLine);
    if (dependents.isEmpty()) {
        if (wrapped)
            out.chop(openLine.size());
        out += "\r\n";
        return true;
    }
    if (wrapped)
        out.chop(8); // keep the continuation field, put "UM" in field 2
    else
        out += "\r\n        ";
    out += "UM      ";
    counter = 2;
    for (const kyNodeComponent& p : dependents) {
        writeBdfInt8Wrapped(out, p.node, 2, counter);
        writeBdfInt8Wrapped(out, p.components, 2, counter);
    }
    // A line opened after the last pair holds nothing, so it is taken off before the final line
    // end.
    if (counter == 2 && out.endsWith(openLine))
        out.chop(openLine.size());
    out += "\r\n";
    return true;
}
