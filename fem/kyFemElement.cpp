/*
 * Does the work common to finite elements: owning the node arrays, filling them from a card,
 * writing the head of the card and handling the binary record. The constructor fixes the number of
 * corner and extra nodes, and the other methods rely on those sizes without reallocating. An
 * element is made by card name to be filled by initFromBdf, or by type code to be filled by
 * readBinary, which expects that code to have been read already.
 */
#include "kyFemElement.h"

#include "kyBdfCardFields.h"
#include "kyFemBinary.h"
#include "kyFemElementBar.h"
#include "kyFemElementBeam.h"
#include "kyFemElementBush.h"
#include "kyFemElementFast.h"
#include "kyFemElementHexa.h"
#include "kyFemElementPenta.h"
#include "kyFemElementQuad4.h"
#include "kyFemElementQuad8.h"
#include "kyFemElementRod.h"
#include "kyFemElementTetra.h"
#include "kyFemElementTri3.h"
#include "kyFemElementTri6.h"

kyFemElement::kyFemElement(int type_, unsigned corners_, unsigned extras_)
    : type(type_), cornerCount(corners_), extraCount(extras_)
{
    // The parentheses zero the arrays; 0 means no node, which is why initFromBdf can leave a blank
    // extra node untouched. Without extra nodes extras stays null, which delete[] accepts.
    corners = new int[cornerCount]();
    if (extraCount > 0)
        extras = new int[extraCount]();
}

kyFemElement::~kyFemElement()
{
    delete[] corners;
    delete[] extras;
}

unsigned kyFemElement::writtenExtraCount() const
{
    // Only trailing zeros are dropped: extras of 5, 0, 7, 0 give 3, so the gap in the middle is
    // written as 0 and 7 keeps its position.
    unsigned n = extraCount;
    while (n > 0 && extras[n - 1] == 0)
        --n;
    return n;
}

void kyFemElement::writeCardSmall(QByteArray& out, const QString& cardName) const
{
    out += QString::asprintf("%-8s%-8d%-8d", cardName.toLatin1().constData(), id, propertyId).toLatin1();
    int onLine = 2;
    // Breaks the line before a node and not after one, so a full last line leaves no empty
    // continuation. The id and property id take two of the eight fields: eight nodes give six on
    // the first line and two on the next.
    auto node = [&](int n) {
        if (onLine == 8) {
            out += "\r\n        ";
            onLine = 0;
        }
        out += QString::asprintf("%-8d", n).toLatin1();
        ++onLine;
    };
    for (unsigned i = 0; i < cornerCount; ++i)
        node(corners[i]);
    const unsigned extrasWritten = writtenExtraCount();
    for (unsigned j = 0; j < extrasWritten; ++j)
        node(extras[j]);
}

void kyFemElement::writeCardLarge(QByteArray& out, const QString& cardName) const
{
    out += (cardName + QLatin1Char('*')).leftJustified(8).toLatin1();
    out += QString::asprintf("%-16d%-16d", id, propertyId).toLatin1();
    int onLine = 2;
    // Large fields are 16 wide and four to a line, so only two nodes fit beside the ids; a
    // continuation line starts with an asterisk.
    auto node = [&](int n) {
        if (onLine == 4) {
            out += "\r\n*       ";
            onLine = 0;
        }
        out += QString::asprintf("%-16d", n).toLatin1();
        ++onLine;
    };
    for (unsigned i = 0; i < cornerCount; ++i)
        node(corners[i]);
    const unsigned extrasWritten = writtenExtraCount();
    for (unsigned j = 0; j < extrasWritten; ++j)
        node(extras[j]);
}

bool kyFemElement::initFromBdf(const kyBdfElementAbstract& card)
{
    const int eid = bdfInt(card, 0);
    if (eid < 1)
        return false;
    id = eid;
    const int pid = bdfInt(card, 1);
    if (pid < 1)
        return false;
    propertyId = pid;
    for (unsigned i = 0; i < cornerCount; ++i) {
        const int g = bdfInt(card, 2 + int(i));
        if (g < 1)
            return false;
        // A corner node may not repeat. Comparing with the corners already read is enough, since
        // each later one is checked against this one in turn.
        for (unsigned k = 0; k < i; ++k) {
            if (corners[k] == g)
                return false;
        }
        corners[i] = g;
    }
    for (unsigned j = 0; j < extraCount; ++j) {
        const int g = bdfInt(card, 2 + int(cornerCount + j));
        // A blank extra node is allowed and keeps its 0; one that is given must differ from the
        // corners and from the extra nodes before it.
        if (g == kyBDF_UNDEFINED_INT)
            continue;
        if (g < 1)
            return false;
        for (unsigned k = 0; k < j; ++k) {
            if (extras[k] == g)
                return false;
        }
        for (unsigned k = 0; k < cornerCount; ++k) {
            if (corners[k] == g)
                return false;
        }
        extras[j] = g;
    }
    return true;
}

bool kyFemElement::writeBinary(QIODevice& io) const
{
    kyWriteInt32(io, type);
    kyWriteInt32(io, id);
    kyWriteInt32(io, propertyId);
    kyWriteInt32(io, qint32(cornerCount));
    for (unsigned i = 0; i < cornerCount; ++i)
        kyWriteInt32(io, corners[i]);
    kyWriteInt32(io, qint32(extraCount));
    for (unsigned j = 0; j < extraCount; ++j)
        kyWriteInt32(io, extras[j]);
    kyWriteInt32(io, spare1);
    kyWriteInt32(io, spare2);
    return true;
}

bool kyFemElement::readBinary(QIODevice& io)
{
    qint32 count = 0;
    if (!kyReadInt32(io, id) || id < 1 || !kyReadInt32(io, propertyId) || propertyId < 1)
        return false;
    // The stored count must equal the size fixed by the constructor, since the loop below writes
    // straight into the allocated array.
    if (!kyReadInt32(io, count) || count != qint32(cornerCount))
        return false;
    for (unsigned i = 0; i < cornerCount; ++i) {
        if (!kyReadInt32(io, corners[i]))
            return false;
    }
    if (!kyReadInt32(io, count) || count != qint32(extraCount))
        return false;
    for (unsigned j = 0; j < extraCount; ++j) {
        if (!kyReadInt32(io, extras[j]))
            return false;
    }
    return kyReadInt32(io, spare1) && kyReadInt32(io, spare2);
}

// Names must match exactly, in upper case and without padding. The caller owns the new element.
kyFemElement* kyFemElement::create(const QString& cardName)
{
    if (cardName == QLatin1String("CBAR")) return new kyFemElementBar;
    if (cardName == QLatin1String("CBUSH")) return new kyFemElementBush;
    if (cardName == QLatin1String("CROD")) return new kyFemElementRod;
    if (cardName == QLatin1String("CBEAM")) return new kyFemElementBeam;
    if (cardName == QLatin1String("CQUAD4")) return new kyFemElementQuad4;
    if (cardName == QLatin1String("CQUAD8")) return new kyFemElementQuad8;
    if (cardName == QLatin1String("CTRIA3")) return new kyFemElementTri3;
    if (cardName == QLatin1String("CTRIA6")) return new kyFemElementTri6;
    if (cardName == QLatin1String("CHEXA")) return new kyFemElementHexa;
    if (cardName == QLatin1String("CTETRA")) return new kyFemElementTetra;
    if (cardName == QLatin1String("CPENTA")) return new kyFemElementPenta;
    if (cardName == QLatin1String("CFAST")) return new kyFemElementFast;
    return nullptr;
}

// These numbers are the type codes that start the binary records, so changing one would make
// existing records load as another class.
kyFemElement* kyFemElement::createByType(int type)
{
    switch (type) {
    case 0: return new kyFemElementTri3;
    case 1: return new kyFemElementQuad4;
    case 2: return new kyFemElementTri6;
    case 3: return new kyFemElementQuad8;
    case 4: return new kyFemElementTetra;
    case 5: return new kyFemElementPenta;
    case 6: return new kyFemElementHexa;
    case 7: return new kyFemElementRod;
    case 8: return new kyFemElementBar;
    case 9: return new kyFemElementBeam;
    case 10: return new kyFemElementFast;
    case 11: return new kyFemElementBush;
    default: return nullptr;
    }
}
