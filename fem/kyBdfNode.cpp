/*
 * Fills a node from its GRID card and packs component digits into constraint bits; a false return
 * can leave the node partly filled.
 */
#include "kyBdfNode.h"

#include "kyBdfCardFields.h"

bool isComponentString(const QString& text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('1') || c > QLatin1Char('6'))
            return false;
    }
    return true;
}

bool kyBdfNode::addComponent(QChar digit)
{
    if (digit < QLatin1Char('1') || digit > QLatin1Char('6'))
        return false;
    // Digit 3 sets 1 << 2 = 0x4; repeating a digit changes nothing.
    constraints |= 1 << (digit.unicode() - '1');
    return true;
}

bool kyBdfNode::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 0 ID, 1 CP, 2-4 X1-X3, 5 CD, 6 PS, 7 SEID.
    const int gridId = bdfInt(card, 0);
    if (gridId < 1)
        return false;
    id = gridId;
    const int cp = bdfInt(card, 1);
    // The reader zeroes CP once it has moved a grid to the basic system; any other value means
    // unconverted coordinates.
    if (cp != kyBDF_UNDEFINED_INT && cp != 0)
        return false;
    x = bdfRealGiven(card, 2) ? bdfReal(card, 2) : 0.0f;
    y = bdfRealGiven(card, 3) ? bdfReal(card, 3) : 0.0f;
    z = bdfRealGiven(card, 4) ? bdfReal(card, 4) : 0.0f;
    const QString ps = bdfText(card, 6).trimmed();
    // "0" names no component: no permanent constraint.
    if (ps == QLatin1String("0"))
        return true;
    // "123" adds 0x7, blank text adds nothing, and "102" fails at its 0.
    for (const QChar c : ps) {
        if (!addComponent(c))
            return false;
    }
    return true;
}
