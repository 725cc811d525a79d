#pragma once
// Typed values of bulk-data cards: an integer, a real, a text, or a union that
// holds an integer, a real or a keyword of bdfFlagWords. Every field object is
// a member of its card and lives and dies with it.

#include <QString>
#include <QStringView>

enum kyBdfFieldKind {
    kyBDF_FIELD_NONE = 0,
    kyBDF_FIELD_INT = 1,
    kyBDF_FIELD_FLOAT = 2,
    kyBDF_FIELD_STRING = 3,
    kyBDF_FIELD_UNION = 4
};

// Undefined markers of integer and real fields.
constexpr int kyBdfUndefinedInt = -999999;
constexpr float kyBdfUndefinedFloat = -999999.0f;

class kyBdfField
{
public:
    explicit kyBdfField(int kind = kyBDF_FIELD_NONE) : m_kind(quint16(kind)) {}
    virtual ~kyBdfField() = default;

    int kind() const { return m_kind; }

    virtual void setString(const QString& text);
    virtual void setFloat(float value);
    virtual void setInt(int value);
    virtual QString toString() const;

    // Integer value of an integer field or of a union (whatever its active
    // kind), the undefined marker for other kinds.
    int intValue() const;
    // Real value of a real field or of a union, the undefined marker otherwise.
    float floatValue() const;
    // Text of a text field, the empty text otherwise.
    QString stringValue() const;

    bool isEqual(const kyBdfField& other) const;

    kyBdfField(const kyBdfField&) = delete;
    kyBdfField& operator=(const kyBdfField&) = delete;

protected:
    // Beside the kind, so that a value of four bytes keeps the object at 16
    // bytes: the active kind of a union.
    quint16 m_activeKind = 0;

private:
    quint16 m_kind;
};

class kyBdfFieldInt : public kyBdfField
{
public:
    kyBdfFieldInt() : kyBdfField(kyBDF_FIELD_INT) {}
    void setInt(int value) override { m_value = value; }
    QString toString() const override;
    int value() const { return m_value; }
    bool isDefined() const { return m_value != kyBdfUndefinedInt; }

private:
    int m_value = kyBdfUndefinedInt;
};

class kyBdfFieldFloat : public kyBdfField
{
public:
    kyBdfFieldFloat() : kyBdfField(kyBDF_FIELD_FLOAT) {}
    void setFloat(float value) override { m_value = value; }
    QString toString() const override;
    float value() const { return m_value; }
    bool isDefined() const { return m_value != kyBdfUndefinedFloat; }

private:
    float m_value = kyBdfUndefinedFloat;
};

class kyBdfFieldString : public kyBdfField
{
public:
    kyBdfFieldString() : kyBdfField(kyBDF_FIELD_STRING) {}
    void setString(const QString& text) override { m_value = text; }
    QString toString() const override { return m_value; }
    const QString& value() const { return m_value; }

private:
    QString m_value;
};

class kyBdfFieldUnion : public kyBdfField
{
public:
    // Active kinds of a union.
    // UNION_TEXT: a word that is no number and no keyword, kept as written
    // (only a kyBdfFieldWordUnion holds one).
    enum { UNION_INT = 1, UNION_FLOAT = 2, UNION_KEYWORD = 3, UNION_TEXT = 4 };

    kyBdfFieldUnion() : kyBdfField(kyBDF_FIELD_UNION) { m_activeKind = UNION_KEYWORD; }
    void setFloat(float value) override { m_value.f = value; }
    void setInt(int value) override { m_value.i = value; }
    QString toString() const override;
    void setKeywordIndex(int index) { m_value.i = index; }
    void setKind(int activeKind) { m_activeKind = quint16(activeKind); }

    int activeKind() const { return m_activeKind; }
    int intValue() const { return m_value.i; }
    float floatValue() const { return m_value.f; }
    int keywordIndex() const { return m_value.i; }
    // Keeps a word that is no number and no keyword; false when this union
    // takes numbers and keywords only.
    virtual bool takeText(const QString& text)
    {
        Q_UNUSED(text);
        return false;
    }

private:
    union {
        int i;
        float f;
    } m_value = {0};
};

// A union that also keeps any other word as text (the property fields whose
// words the reader does not interpret, such as PSOLID's integration codes).
class kyBdfFieldWordUnion : public kyBdfFieldUnion
{
public:
    bool takeText(const QString& text) override
    {
        m_text = text;
        setKind(UNION_TEXT);
        return true;
    }
    QString toString() const override;
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Reads a bulk-data real: digits, one point, an exponent written with E or e
// (or Fortran's D or d right after the mantissa: 1.0D+00) or implied by a
// sign after the mantissa (1.5-3 is 1.5E-3). Sets *error and
// returns 0 when the text holds any other character; a text that is well
// formed but no number (a lone sign or point) gives 0 without the error.
// The whole text is converted, whatever its length.
float parseBdfReal(QStringView text, bool* error);

// The keyword of bdfFlagWords for 0..4, "Bad PTR" for any other index.
QString bdfFlagWordText(int index);

// Real value in the general 6-digit form, with a "." appended when the text
// has neither "." nor "e" (1 prints as "1.").
QString bdfRealText(float value);

// New number of an old id in an id map of (old id, new index) pairs sorted by
// old id: the new index + 1, or 0 when the id is absent, the map is null or
// the count is 0.
int bdfIdMapLookup(int oldId, const int* map, int count);
