#pragma once
// Reading the values of a bulk-data card object by field index, the one seam
// between the card classes and the entities of the finite-element model.
// Union fields are resolved to their active kind.

#include <QString>

class kyBdfElementAbstract;

constexpr int kyBDF_UNDEFINED_INT = -999999;
constexpr float kyBDF_UNDEFINED_REAL = -999999.0f;

enum kyBdfValueKind {
    kyVALUE_NONE = 0,   // no field at that index
    kyVALUE_INT = 1,
    kyVALUE_REAL = 2,
    kyVALUE_TEXT = 3,
    kyVALUE_KEYWORD = 4 // a union holding a keyword (index 0 is the blank one)
};

int bdfFieldCount(const kyBdfElementAbstract& card);
kyBdfValueKind bdfValueKind(const kyBdfElementAbstract& card, int index);
// The integer of an integer field or integer union; the undefined marker for
// any other field.
int bdfInt(const kyBdfElementAbstract& card, int index);
// The real of a real field or real union; the undefined marker otherwise.
float bdfReal(const kyBdfElementAbstract& card, int index);
// The stored text of a text field; the text form of any other field.
QString bdfText(const kyBdfElementAbstract& card, int index);
// The keyword index of a keyword union, -1 for any other field.
int bdfKeyword(const kyBdfElementAbstract& card, int index);

QString bdfCardName(const kyBdfElementAbstract& card);
QString bdfRecordText(const kyBdfElementAbstract& card);
QString bdfCardText(const kyBdfElementAbstract& card);

// A defined integer (or integer union) at the index.
inline bool bdfIntGiven(const kyBdfElementAbstract& card, int index)
{
    return bdfValueKind(card, index) == kyVALUE_INT && bdfInt(card, index) != kyBDF_UNDEFINED_INT;
}
// A defined real (or real union) at the index.
inline bool bdfRealGiven(const kyBdfElementAbstract& card, int index)
{
    return bdfValueKind(card, index) == kyVALUE_REAL && bdfReal(card, index) != kyBDF_UNDEFINED_REAL;
}
