/*
 * Holds the common life of a bulk-data card: its typed fields are built in one block, filled from
 * the tokens of a record, renumbered through id maps and written back as fixed-width text. A
 * constructor calls buildFields once, and parse then relies on the kind of each field to decide
 * how a token is read. Values that parse leaves undefined are skipped by the node renumbering.
 * Fields built here belong to the card and end in destroyFields, which has to run while their
 * storage still exists.
 */
#include "kyBdfElementAbstract.h"

#include "common/kyKeywords.h"

#include <cstring>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// kyBdfSlotBytes and buildFields both count on slots of 16 and 24 bytes. A field type that outgrew
// its slot would write into its neighbour. Both sizes are multiples of 8, so an 8-aligned block
// keeps each slot aligned.
static_assert(sizeof(kyBdfFieldInt) <= 16 && sizeof(kyBdfFieldFloat) <= 16 && sizeof(kyBdfFieldUnion) <= 16
                  && sizeof(kyBdfFieldString) <= 24 && sizeof(kyBdfFieldWordUnion) <= 24,
              "field slots too small");
static_assert(alignof(kyBdfFieldString) <= 8 && alignof(kyBdfFieldUnion) <= 8, "field alignment");

} // namespace

kyBdfElementAbstract::kyBdfElementAbstract(const QString& name)
    : cardName(name)
{
}

// A card class with its own slots has already called destroyFields, because those slots are gone
// once this destructor runs. The second call then finds no owned fields. For heap storage this
// call does the work.
kyBdfElementAbstract::~kyBdfElementAbstract()
{
    destroyFields();
}

void kyBdfElementAbstract::destroyFields()
{
    // The card's own fields are the first entries of the list. Only a text
    // holds anything to give back.
    for (int i = 0; i < m_ownedCount; ++i) {
        kyBdfField* f = fields.at(i);
        if (f->kind() == kyBDF_FIELD_STRING)
            static_cast<kyBdfFieldString*>(f)->~kyBdfFieldString();
        else if (f->kind() == kyBDF_FIELD_UNION)
            f->~kyBdfField(); // a word union holds a text
    }
    // Resetting the count and the storage members lets destroyFields run twice on the same card.
    m_ownedCount = 0;
    fields.clear();
    // Slots inside the card object were never allocated on their own and must not reach operator
    // delete.
    if (m_heapStorage)
        ::operator delete(m_storage);
    m_storage = nullptr;
    m_heapStorage = false;
}

void kyBdfElementAbstract::buildFields(const char* layout, char* slotStorage)
{
    Q_ASSERT(!m_storage);
    const int n = int(std::strlen(layout));
    // textMask has one bit for each field, which limits a layout to 64 letters.
    Q_ASSERT(n <= 64);
    quint64 textMask = 0;
    m_heapStorage = slotStorage == nullptr;
    m_storage = slotStorage ? slotStorage : static_cast<char*>(::operator new(size_t(kyBdfSlotBytes(layout))));
    char* slot = m_storage;
    for (int i = 0; i < n; ++i) {
        // The steps have to match kyBdfSlotBytes, which sized the block: 24 bytes for 's' and 'w',
        // 16 for any other letter. CBAR's "iiiiuuusiiffffff" takes 15 * 16 + 24 = 264 bytes and
        // sets just bit 7 of the mask.
        switch (layout[i]) {
        case 'i': new (slot) kyBdfFieldInt; slot += 16; break;
        case 'f': new (slot) kyBdfFieldFloat; slot += 16; break;
        case 's':
            new (slot) kyBdfFieldString;
            slot += 24;
            textMask |= quint64(1) << i;
            break;
        case 'w':
            new (slot) kyBdfFieldWordUnion;
            slot += 24;
            textMask |= quint64(1) << i;
            break;
        default: new (slot) kyBdfFieldUnion; slot += 16; break;
        }
        ++m_ownedCount;
    }
    fields.setFixed(m_storage, textMask, n);
}

void kyBdfElementAbstract::buildRecordText(const kyBdfTokens& tokens, int count)
{
    // The length must be known before anything is written: tokens of 4 and 12 characters take 9 +
    // 12 = 21. Longer tokens are kept whole, so columns in the record text are not fixed.
    count = qMin(count, tokens.size());
    int length = 0;
    for (int k = 0; k < count; ++k)
        length += qMax(9, tokens.at(k).size());
    // Latin-1 first; the bits of all characters tell whether one needs more.
    char* latin1 = nullptr;
    QChar* utf16 = nullptr;
    recordText.assign(length, false, m_arena, &latin1, &utf16);
    ushort bits = 0;
#ifdef __SSE2__
    __m128i wideBits = _mm_setzero_si128();
#endif
    for (int k = 0; k < count; ++k) {
        const QStringRef& t = tokens.at(k);
        const ushort* p = reinterpret_cast<const ushort*>(t.unicode());
        const int n = t.size();
        // The padding first, as two fixed stores, the characters over it.
        if (n < 9)
            std::memcpy(latin1, "         ", 9);
        int i = 0;
#ifdef __SSE2__
        // Four characters at a time, each narrowed to a byte; one above 0xff
        // saturates, and its bits send the text to the wide form below.
        for (; i + 4 <= n; i += 4) {
            const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i));
            wideBits = _mm_or_si128(wideBits, c);
            const int four = _mm_cvtsi128_si32(_mm_packus_epi16(c, c));
            std::memcpy(latin1 + i, &four, 4);
        }
#endif
        for (; i < n; ++i) {
            bits |= p[i];
            latin1[i] = char(p[i]);
        }
        latin1 += qMax(n, 9);
    }
#ifdef __SSE2__
    // The shift leaves the high byte of each character. The mask is 0xffff only if all of them
    // were zero; otherwise 0x100 pushes bits past the Latin-1 limit tested next.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(wideBits, 8), _mm_setzero_si128())) != 0xffff)
        bits |= 0x100;
#endif
    if (bits <= 0xff)
        return;
    // The narrow text is unusable now, so the same length is assigned again in wide form and
    // filled from the tokens a second time.
    recordText.assign(length, true, m_arena, &latin1, &utf16);
    for (int k = 0; k < count; ++k) {
        const QStringRef& t = tokens.at(k);
        const int n = t.size();
        std::memcpy(static_cast<void*>(utf16), t.unicode(), size_t(n) * sizeof(QChar));
        utf16 += n;
        for (int pad = n; pad < 9; ++pad)
            *utf16++ = QLatin1Char(' ');
    }
}

// Also reached by a token that is blank or just a sign, which toInt refuses. Ten digits may still
// fit: 1234567890 is read, 3000000000 is out of range and fails. On failure value stays untouched.
bool bdfLongTokenToInt(const QStringRef& token, int* value)
{
    bool ok = false;
    const int v = token.toInt(&ok, 10);
    if (ok)
        *value = v;
    return ok;
}

// A blank token counts as success. Neither k nor f is checked against its list here, so the caller
// has to do that.
bool kyBdfElementAbstract::parseIntField(const kyBdfTokens& tokens, int k, int f)
{
    if (bdfTokenIsBlank(tokens.at(k)))
        return true;
    int v = 0;
    if (!bdfTokenToInt(tokens.at(k), &v))
        return false;
    fields.at(f)->setInt(v);
    return true;
}

bool kyBdfElementAbstract::parse(const kyBdfTokens& tokens)
{
    const int n = tokens.size();
    // The record text covers the name and up to eight data fields. It is built before any field is
    // read, so a card whose parse fails has it as well.
    buildRecordText(tokens, qMin(n, 9));
    // Token k belongs to field k - 1, since token 0 is the card name. Surplus tokens are ignored,
    // and fields without a token keep their defaults; an empty token list reads nothing and
    // succeeds.
    const int last = qMin(n - 1, fields.size());
    for (int k = 1; k <= last; ++k) {
        const QStringRef& token = tokens.at(k);
        kyBdfField* f = fields.at(k - 1);
        switch (f->kind()) {
        case kyBDF_FIELD_INT:
            if (!bdfTokenIsBlank(token)) {
                int v = 0;
                if (!bdfTokenToInt(token, &v))
                    return false;
                static_cast<kyBdfFieldInt*>(f)->kyBdfFieldInt::setInt(v);
            }
            break;
        case kyBDF_FIELD_FLOAT:
            if (!bdfTokenIsBlank(token)) {
                bool error = false;
                const float v = parseBdfReal(token, &error);
                if (error)
                    return false;
                static_cast<kyBdfFieldFloat*>(f)->kyBdfFieldFloat::setFloat(v);
            }
            break;
        case kyBDF_FIELD_STRING:
            // The text is stored as it stands, blanks around it included, and an empty token
            // replaces an earlier text.
            if (!token.isEmpty())
                static_cast<kyBdfFieldString*>(f)->kyBdfFieldString::setString(token.toString());
            else
                static_cast<kyBdfFieldString*>(f)->kyBdfFieldString::setString(QString());
            break;
        case kyBDF_FIELD_UNION: {
            auto* u = static_cast<kyBdfFieldUnion*>(f);
            if (bdfTokenIsBlank(token)) {
                u->setKeywordIndex(0);
                break;
            }
            int iv = 0;
            // The integer reading comes first, and its outcome matters later: "12" becomes an
            // integer, which renumberEndsAndOrientation takes for a grid id, while "12." fails
            // here and goes on to the real.
            if (bdfTokenToInt(token, &iv)) {
                u->setKind(kyBdfFieldUnion::UNION_INT);
                u->setInt(iv);
                break;
            }
            bool error = false;
            const float fv = parseBdfReal(token, &error);
            if (!error) {
                u->setKind(kyBdfFieldUnion::UNION_FLOAT);
                u->setFloat(fv);
                break;
            }
            const QStringRef word = token.trimmed();
            int index = -1;
            // The position in bdfFlagWords is what gets stored, so the order of those words is
            // part of the field's value.
            for (int w = 0; w < 5; ++w) {
                if (word.compare(bdfFlagWords[w], Qt::CaseInsensitive) == 0) {
                    index = w;
                    break;
                }
            }
            if (index < 0) {
                // A word outside the list is offered to the union as text; if the union refuses
                // it, the whole parse fails.
                if (!u->takeText(word.toString()))
                    return false;
                break;
            }
            u->setKind(kyBdfFieldUnion::UNION_KEYWORD);
            u->setKeywordIndex(index);
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

void kyBdfElementAbstract::setId(int id)
{
    if (!fields.isEmpty())
        fields.at(0)->setInt(id);
}

void kyBdfElementAbstract::renumberField(kyBdfField* field, const int* map, int count, bool definedOnly)
{
    const int old = field->intValue();
    if (definedOnly && old == kyBdfUndefinedInt)
        return;
    const int now = bdfIdMapLookup(old, map, count);
    if (now != old)
        field->setInt(now);
}

void kyBdfElementAbstract::renumberId(const int* map, int count)
{
    if (!fields.isEmpty())
        renumberField(fields.at(0), map, count, false);
}

void kyBdfElementAbstract::renumberPropertyId(const int* map, int count)
{
    if (fields.size() > 1)
        renumberField(fields.at(1), map, count, false);
}

// The range starts as 0, 0, so a card that never calls setNodeRange is left alone. CFAST sets 5, 3
// and gets fields 5, 6 and 7 mapped. The end is clipped to the number of fields.
void kyBdfElementAbstract::renumberNodes(const int* map, int count)
{
    const int end = qMin(m_nodeFirst + m_nodeCount, fields.size());
    for (int i = m_nodeFirst; i < end; ++i)
        renumberField(fields.at(i), map, count, true);
}

// Needs at least five fields with a union at index 4, as in the CBAR, CBEAM and CBUSH layouts;
// nothing is checked here. A real in that union is a vector component and must not go through the
// id map.
void kyBdfElementAbstract::renumberEndsAndOrientation(const int* map, int count)
{
    renumberField(fields.at(2), map, count, true);
    renumberField(fields.at(3), map, count, true);
    const auto* orientation = static_cast<const kyBdfFieldUnion*>(fields.at(4));
    if (orientation->activeKind() == kyBdfFieldUnion::UNION_INT)
        renumberField(fields.at(4), map, count, true);
}

void kyBdfElementAbstract::renumberGrids(const int*, int, const int*, int) {}

void kyBdfElementAbstract::renumberCoordSystems(const int* map, int count)
{
    // Indexes 0 and 4 are left out because they hold the ids of the systems themselves. When the
    // card defines just one system, the undefined grids of the second are skipped.
    static const int kGrids[6] = {1, 2, 3, 5, 6, 7};
    for (int i : kGrids)
        if (i < fields.size())
            renumberField(fields.at(i), map, count, true);
}

// Field 0 is not compared, so two cards that differ just in their id are equal. The test is
// one-sided: other may have more fields, and these are not looked at.
bool kyBdfElementAbstract::isEqual(const kyBdfElementAbstract& other) const
{
    if (cardName != other.cardName)
        return false;
    const int n = fields.size();
    if (other.fields.size() < n)
        return false;
    for (int i = 1; i < n; ++i)
        if (!fields.at(i)->isEqual(*other.fields.at(i)))
            return false;
    return true;
}

int compareCardIds(const void* a, const void* b)
{
    const int ia = (*static_cast<kyBdfElementAbstract* const*>(a))->id();
    const int ib = (*static_cast<kyBdfElementAbstract* const*>(b))->id();
    // Comparing instead of subtracting avoids overflow, for example between a large id and the
    // negative undefined marker.
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

// Shortens the text of a real for a field of the given width: the leading
// zero goes (0.001 -> .001) and the exponent loses its letter and leading
// zeros (1.23457e-05 -> 1.23457-5).
static QString shortRealText(QString text)
{
    // Steps over a minus sign, so -0.5 becomes -.5.
    const int digit = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() > digit && text.at(digit) == QLatin1Char('0'))
        text.remove(digit, 1);
    const int e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        const QString mantissa = text.left(e);
        const QChar sign = e + 1 < text.size() ? text.at(e + 1) : QLatin1Char('+');
        QString digits = text.mid(e + 2);
        // One digit is always kept, so an exponent of 00 ends as 0.
        while (digits.size() > 1 && digits.at(0) == QLatin1Char('0'))
            digits.remove(0, 1);
        text = mantissa + sign + digits;
    }
    return text;
}

// Text that fits is returned unchanged. Other kinds than reals are simply cut at the width, while
// a real is shortened first: -0.123457 becomes -.123457 and fits 8 characters without losing a
// digit.
static QString fieldTextForWidth(const kyBdfField* f, int w)
{
    QString text = f->toString();
    if (text.size() <= w)
        return text;
    float value = 0.0f;
    bool real = false;
    if (f->kind() == kyBDF_FIELD_FLOAT) {
        real = true;
        value = f->floatValue();
    } else if (f->kind() == kyBDF_FIELD_UNION
               && static_cast<const kyBdfFieldUnion*>(f)->activeKind() == kyBdfFieldUnion::UNION_FLOAT) {
        real = true;
        value = f->floatValue();
    }
    if (!real)
        return text.left(w);
    // Has to be asked before shortRealText runs, as that removes the letter. For -1.23457e-05 in 8
    // characters the short form has 10, five digits give -1.2346-5 with 9, and four give -1.235-5,
    // which fits.
    const bool exponent = text.contains(QLatin1Char('e'));
    text = shortRealText(text);
    if (text.size() > w && exponent) {
        // Cutting the exponent off would change the magnitude: give up
        // mantissa digits instead.
        for (int digits = 5; digits >= 1 && text.size() > w; --digits)
            text = shortRealText(QString::number(double(value), 'g', digits));
    }
    return text.left(w);
}

QString kyBdfElementAbstract::cardText() const
{
    // Any width other than 16 is written as 8. The wide form puts "*" after the name and at the
    // start of each continuation line.
    const int w = fieldWidth == 16 ? 16 : 8;
    const QString mark = w == 16 ? QStringLiteral("*") : QString();
    QString out = (cardName + mark).leftJustified(8, QLatin1Char(' '));
    // Finds the last field with text, so that empty fields at the end add no lines. Field 0 is not
    // tested and is written whenever the card has one.
    int last = 0;
    for (int i = fields.size() - 1; i > 0; --i) {
        if (!fields.at(i)->toString().isEmpty()) {
            last = i;
            break;
        }
    }
    // A line carries 64 characters of data: eight narrow fields or four wide ones. With last = 10
    // the narrow form puts fields 0 to 7 on the first line and 8 to 10 on the second.
    const int perLine = 64 / w;
    const QString lineStart = mark.leftJustified(8, QLatin1Char(' '));
    for (int i = 0; i <= last && i < fields.size(); ++i) {
        if (i != 0 && i % perLine == 0) {
            out += QLatin1String("\r\n");
            out += lineStart;
        }
        out += fieldTextForWidth(fields.at(i), w).leftJustified(w, QLatin1Char(' '));
    }
    return out.trimmed();
}
