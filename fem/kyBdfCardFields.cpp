/*
 * Reads a card's fields by index without the caller knowing the field classes. bdfValueKind
 * decides what a field holds, and the typed readers ask it first, returning an undefined value or
 * -1 when the kind differs. The remaining functions pass on the card's own name and texts.
 */
#include "kyBdfCardFields.h"

#include "kyBdfElementAbstract.h"
#include "kyBdfField.h"

namespace {

// Null outside 0 to fieldCount() - 1: with 8 fields, index 7 is read while -1 and 8 give null.
const kyBdfField* fieldAt(const kyBdfElementAbstract& card, int index)
{
    return index >= 0 && index < card.fieldCount() ? card.field(index) : nullptr;
}

} // namespace

int bdfFieldCount(const kyBdfElementAbstract& card)
{
    return card.fieldCount();
}

kyBdfValueKind bdfValueKind(const kyBdfElementAbstract& card, int index)
{
    const kyBdfField* f = fieldAt(card, index);
    if (!f)
        return kyVALUE_NONE;
    switch (f->kind()) {
    case kyBDF_FIELD_INT: return kyVALUE_INT;
    case kyBDF_FIELD_FLOAT: return kyVALUE_REAL;
    case kyBDF_FIELD_STRING: return kyVALUE_TEXT;
    case kyBDF_FIELD_UNION:
        // A union field reports the kind of the alternative it holds now, so the answer can differ
        // between cards of one type.
        switch (static_cast<const kyBdfFieldUnion*>(f)->activeKind()) {
        case kyBdfFieldUnion::UNION_INT: return kyVALUE_INT;
        case kyBdfFieldUnion::UNION_FLOAT: return kyVALUE_REAL;
        case kyBdfFieldUnion::UNION_KEYWORD: return kyVALUE_KEYWORD;
        case kyBdfFieldUnion::UNION_TEXT: return kyVALUE_TEXT;
        default: return kyVALUE_NONE;
        }
    default: return kyVALUE_NONE;
    }
}

// The kind test also covers the index, since one out of range has no kind. Nothing is converted: a
// real field gives the undefined integer.
int bdfInt(const kyBdfElementAbstract& card, int index)
{
    return bdfValueKind(card, index) == kyVALUE_INT ? card.field(index)->intValue() : kyBDF_UNDEFINED_INT;
}

float bdfReal(const kyBdfElementAbstract& card, int index)
{
    return bdfValueKind(card, index) == kyVALUE_REAL ? card.field(index)->floatValue() : kyBDF_UNDEFINED_REAL;
}

// Unlike the typed readers, this accepts every kind, so numbers come back as their text.
QString bdfText(const kyBdfElementAbstract& card, int index)
{
    const kyBdfField* f = fieldAt(card, index);
    if (!f)
        return QString();
    return f->kind() == kyBDF_FIELD_STRING ? f->stringValue() : f->toString();
}

int bdfKeyword(const kyBdfElementAbstract& card, int index)
{
    // The cast holds because the keyword kind is reported for union fields alone.
    return bdfValueKind(card, index) == kyVALUE_KEYWORD
        ? static_cast<const kyBdfFieldUnion*>(card.field(index))->keywordIndex()
        : -1;
}

QString bdfCardName(const kyBdfElementAbstract& card)
{
    return card.cardName;
}

QString bdfRecordText(const kyBdfElementAbstract& card)
{
    return card.getRecordText();
}

QString bdfCardText(const kyBdfElementAbstract& card)
{
    return card.cardText();
}
