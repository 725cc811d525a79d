/*
 * Reads an MPC card into two parallel lists and writes them back as a binary record or a
 * small-field card. Entry i of terms belongs to entry i of coefficients, so both must grow
 * together. Reading appends without clearing, so an object should be filled only once.
 */
#include "kyFemConnectorMPC.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"
#include "kyFemBinary.h"

kyFemConnectorMPC::kyFemConnectorMPC() : kyFemConnector(3) {}

bool kyFemConnectorMPC::initFromBdf(const kyBdfElementAbstract& card)
{
    // Field list: SID, then G, C, A of each term. A list that ends inside the
    // last term leaves its component blank (0) and its coefficient 0, as blank
    // fields would.
    const int size = bdfFieldCount(card);
    if (size < 4 || bdfInt(card, 0) < 1)
        return false;
    id = bdfInt(card, 0);
    // Terms start at fields 1, 4, 7 and so on. With 6 fields the second term has its node in field
    // 4 and its component in field 5, and its coefficient stays 0.
    for (int k = 1; k < size; k += 3) {
        kyNodeComponent term;
        term.node = bdfInt(card, k);
        if (term.node < 1)
            return false;
        if (k + 1 < size && !componentValue(bdfText(card, k + 1), term.components))
            return false;
        float a = 0.0f;
        if (k + 2 < size && bdfRealGiven(card, k + 2))
            a = bdfReal(card, k + 2);
        terms.append(term);
        coefficients.append(a);
    }
    return true;
}

bool kyFemConnectorMPC::writeBinary(QIODevice& io) const
{
    kyWriteInt32(io, kind);
    kyWriteInt32(io, id);
    kyWriteInt32(io, terms.size());
    for (int i = 0; i < terms.size(); ++i) {
        kyWriteInt32(io, terms[i].node);
        kyWriteInt32(io, terms[i].components);
        // Both lists are public and could differ in length; a missing coefficient is written as 0
        // so that a term still takes the 12 bytes that readBinary counts on.
        kyWriteFloat32(io, i < coefficients.size() ? coefficients[i] : 0.0f);
    }
    return true;
}

bool kyFemConnectorMPC::readBinary(QIODevice& io)
{
    qint32 count = 0;
    if (!kyReadInt32(io, id) || !kyReadCount(io, count, 12))
        return false;
    for (int i = 0; i < count; ++i) {
        kyNodeComponent term;
        float a = 0.0f;
        if (!kyReadInt32(io, term.node) || !kyReadInt32(io, term.components) || !kyReadFloat32(io, a))
            return false;
        terms.append(term);
        coefficients.append(a);
    }
    return id >= 1;
}

bool kyFemConnectorMPC::writeCard(QByteArray& out) const
{
    out += QString::asprintf("%-8s%-8d", "MPC", id).toLatin1();
    // Name and id have filled two fields. One counter runs on through all terms, so that line
    // wrapping follows the fields written so far.
    int counter = 2;
    for (int i = 0; i < terms.size(); ++i) {
        writeBdfInt8Wrapped(out, terms[i].node, 2, counter);
        writeBdfInt8Wrapped(out, terms[i].components, 2, counter);
        writeBdfReal8Wrapped(out, i < coefficients.size() ? coefficients[i] : 0.0f, 2, counter);
    }
    out += "\r\n";
    return true;
}
