/*
 * Gives the typed fields of bulk-data cards their text, comparison and fallback values, and holds
 * the conversion of bulk-data reals and the lookup of renumbered ids. The base class dispatches on
 * the stored kind with static casts, so the kind given at construction must match the object's
 * class. parseBdfReal tries plainReal first; what that leaves is checked character by character
 * and rebuilt as a normalised text, which converts through an exact power of ten or goes to
 * convertNormalized. A foreign character sets the error flag, while a text that is merely no
 * number gives 0.
 */
#include "kyBdfField.h"

#include "common/kyKeywords.h"

#include <charconv>
#include <cmath>
#include <limits>

// The base setters do nothing, so a setter that does not fit the field's kind, such as setFloat on
// an integer field, leaves the value as it was.
void kyBdfField::setString(const QString&) {}
void kyBdfField::setFloat(float) {}
void kyBdfField::setInt(int) {}

QString kyBdfField::toString() const
{
    return QString();
}

int kyBdfField::intValue() const
{
    switch (m_kind) {
    case kyBDF_FIELD_INT:
        return static_cast<const kyBdfFieldInt*>(this)->value();
    case kyBDF_FIELD_UNION:
        // kyBdfFieldUnion declares its own non-virtual intValue, and the cast is what selects it;
        // without the cast this method would call itself without end.
        return static_cast<const kyBdfFieldUnion*>(this)->intValue();
    default:
        return kyBdfUndefinedInt;
    }
}

float kyBdfField::floatValue() const
{
    switch (m_kind) {
    case kyBDF_FIELD_FLOAT:
        return static_cast<const kyBdfFieldFloat*>(this)->value();
    case kyBDF_FIELD_UNION:
        return static_cast<const kyBdfFieldUnion*>(this)->floatValue();
    default:
        return kyBdfUndefinedFloat;
    }
}

QString kyBdfField::stringValue() const
{
    if (m_kind == kyBDF_FIELD_STRING)
        return static_cast<const kyBdfFieldString*>(this)->value();
    return QString();
}

// The tolerance is absolute. From about 1.5e-5 upwards neighbouring floats lie farther apart than
// 1e-12, so there it amounts to exact equality; only smaller values may differ and still compare
// equal.
static bool realsEqual(float a, float b)
{
    return std::fabs(a - b) < 1e-12f;
}

bool kyBdfField::isEqual(const kyBdfField& other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case kyBDF_FIELD_INT:
        return static_cast<const kyBdfFieldInt*>(this)->value()
               == static_cast<const kyBdfFieldInt&>(other).value();
    case kyBDF_FIELD_FLOAT:
        return realsEqual(static_cast<const kyBdfFieldFloat*>(this)->value(),
                          static_cast<const kyBdfFieldFloat&>(other).value());
    case kyBDF_FIELD_STRING:
        return static_cast<const kyBdfFieldString*>(this)->value()
               == static_cast<const kyBdfFieldString&>(other).value();
    case kyBDF_FIELD_UNION: {
        const auto* a = static_cast<const kyBdfFieldUnion*>(this);
        const auto& b = static_cast<const kyBdfFieldUnion&>(other);
        // An integer 1 and a real 1.0 held by two unions are different, because the active kind is
        // compared before the value.
        if (a->activeKind() != b.activeKind())
            return false;
        if (a->activeKind() == kyBdfFieldUnion::UNION_FLOAT)
            return realsEqual(a->floatValue(), b.floatValue());
        // toString is virtual, so this reaches the word that a kyBdfFieldWordUnion keeps outside
        // the shared number storage.
        if (a->activeKind() == kyBdfFieldUnion::UNION_TEXT)
            return a->toString() == b.toString();
        // Integers and keyword indices share the integer member, so one comparison serves both.
        return a->intValue() == b.intValue();
    }
    default:
        return true;
    }
}

QString bdfRealText(float value)
{
    QString text = QString::number(double(value), 'g', 6);
    // 2.5 stays "2.5" and 100000 becomes "100000.", while 1000000 already prints as "1e+06" and
    // gets no point. The mark keeps a whole real from looking like an integer.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1Char('.');
    return text;
}

QString kyBdfFieldInt::toString() const
{
    // The undefined marker is an ordinary value of the field, so a field explicitly set to -999999
    // prints as blank too.
    return m_value == kyBdfUndefinedInt ? QString() : QString::number(m_value);
}

QString kyBdfFieldFloat::toString() const
{
    return m_value == kyBdfUndefinedFloat ? QString() : bdfRealText(m_value);
}

QString kyBdfFieldUnion::toString() const
{
    switch (m_activeKind) {
    case UNION_INT:
        return QString::number(m_value.i);
    case UNION_FLOAT:
        return bdfRealText(m_value.f);
    case UNION_KEYWORD:
        // A new union starts as keyword 0, so one that was never filled prints as a blank field.
        return m_value.i == 0 ? QString() : bdfFlagWordText(m_value.i);
    default:
        return QString();
    }
}

QString kyBdfFieldWordUnion::toString() const
{
    return activeKind() == UNION_TEXT ? m_text : kyBdfFieldUnion::toString();
}

QString bdfFlagWordText(int index)
{
    // The cast turns a negative index into a large number, so one comparison rejects both ends of
    // the range.
    if (static_cast<unsigned>(index) < 5u)
        return bdfFlagWords[index];
    return QStringLiteral("Bad PTR");
}

// Converts the normalised text the way Qt's text-to-float conversion does: to
// double, correctly rounded, then to float; a value outside the float range
// or one that underflows to zero does not convert.
static float convertNormalized(const char* begin, const char* end)
{
    // std::from_chars takes a leading minus but no leading plus.
    if (begin < end && *begin == '+')
        ++begin;
    double d = 0.0;
    const std::from_chars_result r = std::from_chars(begin, end, d, std::chars_format::general);
    // A conversion that stops before the end counts as failed, so a readable beginning is never
    // returned as the value of the whole text.
    if (r.ec != std::errc() || r.ptr != end)
        return 0.0f;
    if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        return 0.0f;
    const float f = float(d);
    if (d != 0.0 && f == 0.0f)
        return 0.0f;
    return f;
}

// Exact powers of ten of a double.
static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common plain forms, read without building the normalised text: an
// optional sign, digits with at most one point, and an optional exponent
// ("E", "e" or the Fortran "D", "d" with an optional sign, or a sign alone)
// of one to four digits.
// Gives false, leaving the text to the full reading, for anything else and
// for values the one-operation conversion cannot give exactly.
static bool plainReal(const ushort* p, qsizetype n, float* value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) {
        negative = p[i] == '-';
        ++i;
    }
    qint64 mantissa = 0;
    int mantissaDigits = 0, fractionDigits = 0, digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const ushort c = p[i];
        if (c >= '0' && c <= '9') {
            // At most 15 significant digits stay below 2^53, so the mantissa is an exact double.
            if (mantissaDigits >= 15)
                return false;
            // Leading zeros do not use up the digit limit but still move the point: "0.00025"
            // gives mantissa 25 with 2 mantissa digits and 5 fraction digits.
            if (mantissa != 0 || c != '0')
                ++mantissaDigits;
            mantissa = mantissa * 10 + (c - '0');
            if (point)
                ++fractionDigits;
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return false;
    int exponentValue = 0;
    if (i < n) {
        bool negativeExponent = false;
        if (p[i] == 'E' || p[i] == 'e' || p[i] == 'D' || p[i] == 'd') {
            ++i;
            if (i < n && (p[i] == '+' || p[i] == '-'))
                negativeExponent = p[i++] == '-';
        } else if (p[i] == '+' || p[i] == '-') {
            negativeExponent = p[i++] == '-';
        } else {
            return false;
        }
        const qsizetype first = i;
        for (; i < n; ++i) {
            const ushort c = p[i];
            // The limit of four digits also keeps exponentValue at 9999 or less, so it cannot
            // overflow.
            if (c < '0' || c > '9' || i - first >= 4)
                return false;
            exponentValue = exponentValue * 10 + (c - '0');
        }
        // An exponent mark without digits, as in "1.5E", is left to the full reading.
        if (i == first)
            return false;
        if (negativeExponent)
            exponentValue = -exponentValue;
    }
    // "1.5-3" has mantissa 15, one fraction digit and exponent -3, so the scale is -4 and the
    // value is 15 / 10^4 = 0.0015.
    const int scale = exponentValue - fractionDigits;
    // The scale indexes kPow10, which ends at 1e22, the last power of ten that a double holds
    // exactly.
    if (scale < -22 || scale > 22)
        return false;
    double d = double(mantissa);
    // A negative scale divides by the exact power instead of multiplying by its inexact inverse,
    // so the result is rounded only once.
    d = scale >= 0 ? d * kPow10[scale] : d / kPow10[-scale];
    if (negative)
        d = -d;
    const float f = float(d);
    *value = std::isfinite(f) && !(d != 0.0 && f == 0.0f) ? f : 0.0f;
    return true;
}

// The error pointer may be null. An empty text passes through the whole function and gives 0
// without the error.
float parseBdfReal(QStringView text, bool* error)
{
    if (error)
        *error = false;
    // Tokens of the reader come trimmed already.
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
        text = text.trimmed();
    const qsizetype n = text.size();
    float plain = 0.0f;
    if (plainReal(reinterpret_cast<const ushort*>(text.data()), n, &plain))
        return plain;
    // The normalised text can grow by one character per implied exponent.
    char small[64];
    QByteArray large;
    char* out = small;
    // Texts of up to 62 characters use the stack buffer, longer ones the byte array, which must
    // live until the final conversion.
    if (n + 2 > qsizetype(sizeof small)) {
        large.resize(int(n + 2));
        out = large.data();
    }
    char* const start = out;
    bool digitOrSign = false, exponent = false, point = false, trailingBlank = false;
    // Value of a plain number, read on the way: mantissa digits, the decimal
    // exponent they imply and the written exponent.
    qint64 mantissa = 0;
    int mantissaDigits = 0, fractionDigits = 0, exponentValue = 0, exponentDigits = 0;
    bool negative = false, negativeExponent = false, exact = true;
    for (qsizetype i = 0; i < n; ++i) {
        const ushort c = text[i].unicode();
        bool valid = true;
        // Blanks may only end the text: in "1 2" the digit after the blank makes the whole text
        // invalid.
        if (trailingBlank && c != ' ') {
            valid = false;
        } else if (c >= '0' && c <= '9') {
            digitOrSign = true;
            *out++ = char(c);
            if (exponent) {
                // Digits past the fourth are not added, which keeps the int from overflowing;
                // clearing exact makes the full conversion decide from the text.
                if (++exponentDigits > 4)
                    exact = false;
                else
                    exponentValue = exponentValue * 10 + (c - '0');
            } else if (mantissaDigits < 15) {
                if (mantissa != 0 || c != '0')
                    ++mantissaDigits;
                mantissa = mantissa * 10 + (c - '0');
                if (point)
                    ++fractionDigits;
            } else {
                exact = false;
            }
        } else if (c == '.') {
            if (point || exponent) {
                valid = false;
            } else {
                point = true;
                *out++ = '.';
            }
        } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
            // "D" is Fortran's double-precision exponent mark; it counts only
            // right after the mantissa, so that a word is never a number.
            const bool afterMantissa = out > start && ((out[-1] >= '0' && out[-1] <= '9') || out[-1] == '.');
            // "D5" is therefore an error, while "E5" passes this test and ends as 0 because it has
            // no mantissa.
            if (exponent || ((c == 'D' || c == 'd') && !afterMantissa)) {
                valid = false;
            } else {
                exponent = true;
                *out++ = 'E';
            }
        } else if (c == '+' || c == '-') {
            // The first sign before any digit belongs to the mantissa. A sign after that starts an
            // implied exponent, so "1.5-3" is written out as "1.5E-3".
            if (!digitOrSign) {
                digitOrSign = true;
                negative = c == '-';
                *out++ = char(c);
            } else if (!exponent) {
                exponent = true;
                negativeExponent = c == '-';
                *out++ = 'E';
                *out++ = char(c);
            } else {
                if (out[-1] == 'E' || out[-1] == 'e')
                    negativeExponent = c == '-';
                else
                    exact = false;
                *out++ = char(c);
            }
        } else if (c == ' ') {
            if (digitOrSign || exponent || point) {
                trailingBlank = true;
                *out++ = ' ';
            }
        } else {
            valid = false;
        }
        if (!valid) {
            if (error)
                *error = true;
            return 0.0f;
        }
    }
    // Fast path: a mantissa of at most 15 digits and a small power of ten
    // give the correctly rounded double by one exact operation, as the full
    // conversion would.
    const bool hasMantissaDigit = mantissaDigits > 0 || mantissa == 0;
    const char* s = start;
    while (s < out && (*s == '+' || *s == '-'))
        ++s;
    // A lone sign or point has no digit here, so it goes to convertNormalized, fails there and
    // gives 0.
    const bool someDigit = s < out && ((*s >= '0' && *s <= '9') || (*s == '.' && s + 1 < out && s[1] >= '0' && s[1] <= '9'));
    if (exact && someDigit && hasMantissaDigit && (!exponent || exponentDigits > 0)) {
        const int scale = (negativeExponent ? -exponentValue : exponentValue) - fractionDigits;
        if (scale >= -22 && scale <= 22) {
            double d = double(mantissa);
            d = scale >= 0 ? d * kPow10[scale] : d / kPow10[-scale];
            if (negative)
                d = -d;
            const float f = float(d);
            if (std::isfinite(f) && !(d != 0.0 && f == 0.0f))
                return f;
            return 0.0f;
        }
    }
    return convertNormalized(start, out);
}

// Binary search, so the pairs must be sorted by old id. With the pairs (10,0), (25,1), (40,2), id
// 25 gives 2 and id 30 gives 0; the added 1 keeps index 0 apart from "absent".
int bdfIdMapLookup(int oldId, const int* map, int count)
{
    if (!map || count <= 0)
        return 0;
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        // The product is formed in 64 bits because twice the position could exceed an int in a
        // very large map.
        const int id = map[2 * qint64(mid)];
        if (id == oldId)
            return map[2 * qint64(mid) + 1] + 1;
        if (id < oldId)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}
