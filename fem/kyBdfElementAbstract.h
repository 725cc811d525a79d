#pragma once
// The base of the bulk-data card classes: the card's name, its typed fields in
// card order (index i is field (i mod 8) + 2 of line (i div 8) + 1 of the
// record), the record text that parse saw and the field width of the record.

#include "kyBdfField.h"
#include "kyBdfFieldList.h"
#include "kyBdfRecordText.h"

#include <QString>
#include <QStringRef>
#include <QVector>

// Bytes that the field objects of a layout take inside a card (see
// kyBdfElementAbstract::buildFields): 16 for an integer, a real or a union,
// 24 for a text.
constexpr int kyBdfSlotBytes(const char* layout)
{
    int n = 0;
    for (; *layout; ++layout)
        n += *layout == 's' || *layout == 'w' ? 24 : 16;
    return n;
}

// Tokens of one record: the card name, then one token per data field.
typedef QVector<QStringRef> kyBdfTokens;

class kyBdfElementAbstract
{
public:
    explicit kyBdfElementAbstract(const QString& name);
    virtual ~kyBdfElementAbstract();

    // Fills the fields from the record's tokens; false when a token does not
    // fit its field (values set before stay).
    virtual bool parse(const kyBdfTokens& tokens);
    virtual void setId(int id);
    // Field 0 through the map, undefined marker included.
    virtual void renumberId(const int* map, int count);
    // Field 1 through the map (the PID of an element, the MID of a property).
    virtual void renumberPropertyId(const int* map, int count);
    // Grid ids of an element or rigid element; nothing here.
    virtual void renumberNodes(const int* map, int count);
    // Grid and scalar-point ids of a constraint card; nothing here.
    virtual void renumberGrids(const int* gridMap, int gridCount, const int* pointMap, int pointCount);
    // The six grids that define a CORD1 system (fields 1, 2, 3, 5, 6, 7).
    virtual void renumberCoordSystems(const int* map, int count);

    void addField(kyBdfField* field) { fields.append(field); }

    int fieldCount() const { return fields.size(); }
    kyBdfField* field(int index) const { return fields.at(index); }
    // Integer value of field 0.
    int id() const { return fields.isEmpty() ? kyBdfUndefinedInt : fields.at(0)->intValue(); }

    // Same card name and equal fields from index 1 to the last of this card.
    bool isEqual(const kyBdfElementAbstract& other) const;
    // The card as fixed-format bulk data in its field width.
    QString cardText() const;
    QString getRecordText() const { return recordText.toString(); }

    kyBdfElementAbstract(const kyBdfElementAbstract&) = delete;
    kyBdfElementAbstract& operator=(const kyBdfElementAbstract&) = delete;

    kyBdfRecordText recordText;
    const QString cardName;
    kyBdfFieldList fields;
    int fieldWidth = 8;
    // Where the record starts: the index of its file in the reader's file
    // list and its line there (0 for a card no file gave).
    int sourceFile = -1;
    int sourceLine = 0;

protected:
    // Creates the card's own fields from a layout of kind letters: i integer,
    // f real, s text, u union, w union that keeps other words as text, one after the other in the
    // kyBdfSlotBytes(layout) bytes (8-aligned) that the card holds, or on the heap when slotStorage is null. Called
    // once by each constructor.
    void buildFields(const char* layout, char* slotStorage = nullptr);
    // Destroys the card's own field objects; a card class that holds the
    // slots calls it in its destructor.
    void destroyFields();
    // Sets recordText from the first count tokens, each padded to 9 characters.
    void buildRecordText(const kyBdfTokens& tokens, int count);
    // Reads token k into the integer field f unless the token is blank (the
    // field then keeps its default). False when the token is no integer.
    bool parseIntField(const kyBdfTokens& tokens, int k, int f);
    // Grid fields [first, first + count) that renumberNodes maps when defined.
    void setNodeRange(int first, int count)
    {
        m_nodeFirst = first;
        m_nodeCount = count;
    }
    // Applies the id map to one field; with definedOnly an undefined field
    // (-999999) is skipped. Writes only when the number changes.
    static void renumberField(kyBdfField* field, const int* map, int count, bool definedOnly);
    // GA and GB (fields 2, 3) when defined, and the orientation union
    // (field 4) when it holds a grid id.
    void renumberEndsAndOrientation(const int* map, int count);

    int m_nodeFirst = 0;
    int m_nodeCount = 0;

private:
    friend class kyBdfReader;

    char* m_storage = nullptr;
    bool m_heapStorage = false;
    // The arena of the reader that made the card, which destroys it (nobody
    // deletes it) and holds its record text; null for any other card.
    kyBdfCardArena* m_arena = nullptr;
    int m_ownedCount = 0;
};

// Token helpers shared by the parsers.
inline bool bdfIsBlankChar(ushort c)
{
    return c == ' ' || c == '\t' || ((c < 32 || c > 126) && QChar(c).isSpace());
}

inline bool bdfTokenIsBlank(const QStringRef& token)
{
    const QChar* p = token.unicode();
    for (int i = 0, n = token.size(); i < n; ++i)
        if (!bdfIsBlankChar(p[i].unicode()))
            return false;
    return true;
}

// Reads a base-10 integer of more than nine digits (the rare case).
bool bdfLongTokenToInt(const QStringRef& token, int* value);

// Reads a base-10 integer; false when the token is not one.
inline bool bdfTokenToInt(const QStringRef& token, int* value)
{
    const QChar* p = token.unicode();
    int n = token.size();
    while (n > 0 && bdfIsBlankChar(p->unicode())) {
        ++p;
        --n;
    }
    while (n > 0 && bdfIsBlankChar(p[n - 1].unicode()))
        --n;
    int i = 0;
    bool negative = false;
    if (n > 0 && (p[0].unicode() == '+' || p[0].unicode() == '-')) {
        negative = p[0].unicode() == '-';
        i = 1;
    }
    if (i < n && n - i <= 9) {
        // Up to nine digits cannot overflow.
        int v = 0;
        for (; i < n; ++i) {
            const ushort c = p[i].unicode();
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        *value = negative ? -v : v;
        return true;
    }
    return bdfLongTokenToInt(token, value);
}

// Order of two cards by the integer value of field 0, for sorting: the
// arguments point at card pointers.
int compareCardIds(const void* a, const void* b);
