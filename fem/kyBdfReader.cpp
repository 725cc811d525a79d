#include "kyBdfReader.h"

#include "kyBdfElementBar.h"
#include "kyBdfElementBeam.h"
#include "kyBdfElementBush.h"
#include "kyBdfElementCord1C.h"
#include "kyBdfElementCord1R.h"
#include "kyBdfElementCord1S.h"
#include "kyBdfElementCord2C.h"
#include "kyBdfElementCord2R.h"
#include "kyBdfElementCord2S.h"
#include "kyBdfElementFast.h"
#include "kyBdfElementGrid.h"
#include "kyBdfElementHexa.h"
#include "kyBdfElementMat1.h"
#include "kyBdfElementMat2.h"
#include "kyBdfElementMat8.h"
#include "kyBdfElementMat9.h"
#include "kyBdfElementMpc.h"
#include "kyBdfElementPBar.h"
#include "kyBdfElementPBush.h"
#include "kyBdfElementPFast.h"
#include "kyBdfElementPRod.h"
#include "kyBdfElementPShell.h"
#include "kyBdfElementPSolid.h"
#include "kyBdfElementPbeam.h"
#include "kyBdfElementPenta.h"
#include "kyBdfElementQuad4.h"
#include "kyBdfElementQuad8.h"
#include "kyBdfElementRBE1.h"
#include "kyBdfElementRBE2.h"
#include "kyBdfElementRBE3.h"
#include "kyBdfElementRod.h"
#include "kyBdfElementSpc.h"
#include "kyBdfElementSpc1.h"
#include "kyBdfElementSpoint.h"
#include "kyBdfElementTetra.h"
#include "kyBdfElementTria3.h"
#include "kyBdfElementTria6.h"

#include "common/kyGeometry.h"
#include "common/kyInputFile.h"
#include "common/kyKeywords.h"
#include "common/kyLoadingSignals.h"
#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "common/kyV3d.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cmath>

namespace {

// Columns of a data line that the reader reads; what stands after them is
// ignored.
constexpr int kLineColumns = 80;
// Characters of a comment line that the reader keeps ("$PART" lines may be
// long); the rest of a longer comment is ignored.
constexpr int kMaxCommentLine = 1 << 16;

// Length without trailing blanks.
int usedLength(const QString& line)
{
    int n = line.size();
    while (n > 0 && line.at(n - 1).isSpace())
        --n;
    return n;
}

// A comment line: its first non-blank character is "$".
bool isComment(const QString& line)
{
    for (const QChar c : line) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return c == QLatin1Char('$');
    }
    return false;
}

kyLoadingSignals* viewSignals()
{
    return mainServices().loadingSignals();
}

// Makes a card in the given room, or on the heap when it is null.
typedef kyBdfElementAbstract* (*CardMaker)(void* room);

template <class T>
kyBdfElementAbstract* makeCard(void* room)
{
    static_assert(alignof(T) <= 16, "the card arena aligns to 16 bytes");
    return room ? new (room) T : new T;
}

struct CardEntry
{
    const char* name;
    CardMaker make;
    std::size_t size;
};

#define KY_CARD(name, T) {name, makeCard<T>, sizeof(T)}

// Every card the reader knows: the 31 names of bdfCardNames and the six
// constraint and rigid-element cards.
const CardEntry kCards[] = {
    KY_CARD("PSOLID", kyBdfElementPSolid), KY_CARD("PSHELL", kyBdfElementPShell),
    KY_CARD("PROD", kyBdfElementPRod),     KY_CARD("PBAR", kyBdfElementPBar),
    KY_CARD("PBEAM", kyBdfElementPbeam),   KY_CARD("PFAST", kyBdfElementPFast),
    KY_CARD("PBUSH", kyBdfElementPBush),   KY_CARD("GRID", kyBdfElementGrid),
    KY_CARD("SPOINT", kyBdfElementSpoint), KY_CARD("MAT1", kyBdfElementMat1),
    KY_CARD("MAT2", kyBdfElementMat2),     KY_CARD("MAT8", kyBdfElementMat8),
    KY_CARD("MAT9", kyBdfElementMat9),     KY_CARD("CTRIA3", kyBdfElementTria3),
    KY_CARD("CTRIA6", kyBdfElementTria6),  KY_CARD("CQUAD4", kyBdfElementQuad4),
    KY_CARD("CQUAD8", kyBdfElementQuad8),  KY_CARD("CROD", kyBdfElementRod),
    KY_CARD("CBAR", kyBdfElementBar),      KY_CARD("CBEAM", kyBdfElementBeam),
    KY_CARD("CFAST", kyBdfElementFast),    KY_CARD("CBUSH", kyBdfElementBush),
    KY_CARD("CTETRA", kyBdfElementTetra),  KY_CARD("CHEXA", kyBdfElementHexa),
    KY_CARD("CPENTA", kyBdfElementPenta),  KY_CARD("CORD1C", kyBdfElementCord1C),
    KY_CARD("CORD1R", kyBdfElementCord1R), KY_CARD("CORD1S", kyBdfElementCord1S),
    KY_CARD("CORD2C", kyBdfElementCord2C), KY_CARD("CORD2R", kyBdfElementCord2R),
    KY_CARD("CORD2S", kyBdfElementCord2S), KY_CARD("RBE1", kyBdfElementRBE1),
    KY_CARD("RBE2", kyBdfElementRBE2),     KY_CARD("RBE3", kyBdfElementRBE3),
    KY_CARD("SPC1", kyBdfElementSpc1),     KY_CARD("SPC", kyBdfElementSpc),
    KY_CARD("MPC", kyBdfElementMpc),
};

// Cards of the decks the program writes itself (the contact bulk data of
// the coupling and of the merges, the coupling's run deck) that the model
// does not use: loads, enforced displacements, the set combinations and the
// end of the data. They are passed over and counted, not listed.
const char* const kPassedOverCards[] = {"FORCE", "SPCD", "SPCADD", "MPCADD", "LOAD", "ENDDATA"};

// Positions in kCards of the cards the read looks at once parsed.
constexpr int kPbeamIndex = 4;
constexpr int kSpc1Index = 34;

// Position of a card name in bdfCardNames, -1 when it is not there.
int cardKind(const QString& name)
{
    // Card objects carry the names as written in bdfCardNames; other texts
    // (the names in "$PART" lines) are compared without case.
    for (int i = 0; i < bdfCardNameCount; ++i)
        if (bdfCardNames[i] == name)
            return i;
    for (int i = 0; i < bdfCardNameCount; ++i)
        if (bdfCardNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

inline ushort upperAscii(ushort c)
{
    return c >= 'a' && c <= 'z' ? ushort(c - 32) : c;
}

// Equal texts, letters compared without case (card names are upper case).
bool sameTextNoCase(QStringView a, const char* b)
{
    const int n = int(a.size());
    for (int i = 0; i < n; ++i)
        if (b[i] == 0 || upperAscii(a[i].unicode()) != ushort(uchar(b[i])))
            return false;
    return b[n] == 0;
}

bool sameText(QStringView a, const char* b)
{
    const int n = int(a.size());
    // b ends at its NUL: a name holding a NUL character must not match past it.
    for (int i = 0; i < n; ++i)
        if (b[i] == 0 || a[i].unicode() != ushort(uchar(b[i])))
            return false;
    return b[n] == 0;
}

// Position of a name in kPassedOverCards (compared without case), -1 when
// it is none of them.
int passedOverIndex(QStringView name)
{
    for (int i = 0; i < int(sizeof kPassedOverCards / sizeof kPassedOverCards[0]); ++i)
        if (sameTextNoCase(name, kPassedOverCards[i]))
            return i;
    return -1;
}

// Position of a name in kCards (the first 31 are those of bdfCardNames, in
// the same order), -1 for a name the reader does not know.
int cardIndex(QStringView name)
{
    const int n = int(name.size());
    if (n < 3 || n > 6)
        return -1;
    // Card names are read without case.
    const ushort first = upperAscii(name[0].unicode());
    if (first != 'P' && first != 'G' && first != 'S' && first != 'M' && first != 'C' && first != 'R')
        return -1;
    for (int i = 0; i < int(sizeof kCards / sizeof kCards[0]); ++i)
        if (uchar(kCards[i].name[0]) == first && sameTextNoCase(name, kCards[i].name))
            return i;
    return -1;
}

inline bool blankChar(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || ((u < 32 || u > 126) && c.isSpace());
}

// The part of [from, from + length) of text without surrounding blanks.
Q_ALWAYS_INLINE QStringRef trimmedRef(const QString* text, int from, int length)
{
    const QChar* p = text->constData();
    int a = from, b = from + length;
    while (a < b && blankChar(p[a]))
        ++a;
    while (b > a && blankChar(p[b - 1]))
        --b;
    return QStringRef(text, a, b - a);
}

bool isBlankText(const QString& text)
{
    for (const QChar c : text)
        if (!blankChar(c))
            return false;
    return true;
}

// True when the first non-blank character of [from, from + length) is c.
bool firstNonBlankIs(const QString& text, int from, int length, QChar c)
{
    const QChar* p = text.constData();
    for (int i = from, end = from + length; i < end; ++i)
        if (!blankChar(p[i]))
            return p[i] == c;
    return false;
}

bool sameChars(const QStringRef& a, const QString& b)
{
    return a.size() == b.size()
           && std::memcmp(a.unicode(), b.constData(), size_t(b.size()) * sizeof(QChar)) == 0;
}

// A continuation mark "+" or "*" followed by the same characters as the
// mark of the line before, whose first character is not compared ("+ORD1"
// continues a line that ends with "CORD1").
bool sameMarkAfterFirst(const QStringRef& lineMark, const QString& mark)
{
    if (lineMark.size() < 2 || lineMark.size() != mark.size())
        return false;
    const QChar first = lineMark.at(0);
    if (first != QLatin1Char('+') && first != QLatin1Char('*'))
        return false;
    return std::memcmp(lineMark.unicode() + 1, mark.constData() + 1, size_t(mark.size() - 1) * sizeof(QChar)) == 0;
}

// True when the text holds a blank followed by an asterisk.
bool blankThenAsterisk(const QStringRef& text)
{
    const QChar* p = text.unicode();
    for (int i = 0, n = text.size(); i + 1 < n; ++i)
        if (p[i] == QLatin1Char(' ') && p[i + 1] == QLatin1Char('*'))
            return true;
    return false;
}

// Removes surrounding blanks without giving up the buffer.
void trimInPlace(QString& text)
{
    const QStringRef t = trimmedRef(&text, 0, text.size());
    if (t.size() == text.size())
        return;
    const int start = t.position();
    const int length = t.size();
    if (start > 0)
        text.remove(0, start);
    text.truncate(length);
}

// Number of characters of the line without surrounding blanks.
int trimmedLength(const QString& text)
{
    return trimmedRef(&text, 0, text.size()).size();
}

// A file's identity for the INCLUDE cycle check.
QString fileKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(info.absoluteFilePath()).absoluteFilePath() : canonical;
}

} // namespace

kyBdfReader::kyBdfReader()
{
    for (int i = 0; i < kyBdfIdMapCount; ++i) {
        idMaps[i] = nullptr;
        idMapCounts[i] = 0;
    }
}

kyBdfReader::~kyBdfReader()
{
    clear();
}

void kyBdfReader::clear()
{
    for (kyBdfElementAbstract* card : cards) {
        if (card->m_arena)
            card->~kyBdfElementAbstract();
        else
            delete card;
    }
    cards.clear();
    m_arena.release();
    for (int i = 0; i < kyBdfIdMapCount; ++i) {
        delete[] idMaps[i];
        idMaps[i] = nullptr;
        idMapCounts[i] = 0;
    }
    for (auto& list : cardLists)
        list.clear();
    partRecords.clear();
    m_partIndex.clear();
    freeFieldCount = 0;
    freeFieldFirst.clear();
    warnings.clear();
    includeNotes.clear();
    m_deckBytes = 0;
    m_rangeTotal = 0;
    fileNames.clear();
    unrecognizedText.clear();
    passedOver.clear();
    errorMessage.clear();
    fileKindCounts.clear();
    fileIndex = 0;
}

kyBdfElementAbstract* kyBdfReader::createCard(QStringView name)
{
    const int index = cardIndex(name);
    return index >= 0 ? kCards[index].make(nullptr) : nullptr;
}

kyBdfElementAbstract* kyBdfReader::makeCard(int index)
{
    const CardEntry& entry = kCards[index];
    kyBdfElementAbstract* card = entry.make(m_arena.allocate(entry.size));
    card->m_arena = &m_arena;
    return card;
}

QString kyBdfReader::nextFileName()
{
    ++fileIndex;
    return fileIndex < fileNames.size() ? fileNames.at(fileIndex) : QString();
}

QString kyBdfReader::fileNameAt(int index) const
{
    return index >= 0 && index < fileNames.size() ? fileNames.at(index) : QString();
}

void kyBdfReader::fail(const QString& text, int line)
{
    const QString place = where(fileIndex, line);
    errorMessage = place.isEmpty() ? text : text + QLatin1Char('\n') + place;
}

void kyBdfReader::splitLine(QString& line, QStringRef* name, QStringRef* data, QStringRef* continuation)
{
    if (line.size() < 72)
        line.resize(72, QLatin1Char(' '));
    *name = QStringRef(&line, 0, 8);
    *data = QStringRef(&line, 8, 64);
    *continuation = line.size() > 72 ? QStringRef(&line, 72, line.size() - 72) : QStringRef();
}

namespace {

inline const char* findChar(const char* p, qint64 n, char c)
{
    return static_cast<const char*>(std::memchr(p, c, size_t(n)));
}

inline const QChar* findChar(const QChar* p, qint64 n, char c)
{
    for (qint64 i = 0; i < n; ++i)
        if (p[i].unicode() == ushort(uchar(c)))
            return p + i;
    return nullptr;
}

inline ushort code(char c)
{
    return uchar(c);
}

inline ushort code(QChar c)
{
    return c.unicode();
}

// Characters [0, n) of p into line, each byte or character one character.
void copyLine(const char* p, qint64 n, QString* line)
{
    line->resize(int(n));
    QChar* out = line->data();
    const uchar* in = reinterpret_cast<const uchar*>(p);
    qint64 i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time, each widened to a character.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(b, zero));
    }
#endif
    for (; i < n; ++i)
        out[i] = QChar(ushort(in[i]));
}

void copyLine(const QChar* p, qint64 n, QString* line)
{
    line->setUnicode(p, int(n));
}

// Widens [0, n) of p into line, as copyLine does, unless it holds a "$" or a
// tab: then false, and the line must be cut the long way.
bool copyPlainLine(const char* p, qint64 n, QString* line)
{
    line->resize(int(n));
    QChar* out = line->data();
    const uchar* in = reinterpret_cast<const uchar*>(p);
    qint64 i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i dollar = _mm_set1_epi8('$');
    const __m128i tab = _mm_set1_epi8('\t');
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, dollar), _mm_cmpeq_epi8(b, tab))) != 0)
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(b, zero));
    }
#endif
    for (; i < n; ++i) {
        if (in[i] == '$' || in[i] == '\t')
            return false;
        out[i] = QChar(ushort(in[i]));
    }
    return true;
}

bool copyPlainLine(const QChar*, qint64, QString*)
{
    return false;
}

// The next line of text [*pos, size), advancing *pos past its end. Lines end
// at "\n" or "\r\n". A data line is what stands before an inline "$", with
// every tab expanded to the next multiple of 8 columns, up to column 80:
// nothing after column 80 is read, so a line of any length costs at most 80
// characters. A comment line (its first non-blank character is "$") is kept
// as it is, up to kMaxCommentLine characters.
template <typename C>
void cutLine(const C* text, qint64* pos, qint64 size, QString* line)
{
    const C* begin = text + *pos;
    const qint64 rest = size - *pos;
    const C* nl = findChar(begin, rest, '\n');
    qint64 n = nl ? qint64(nl - begin) : rest;
    *pos += nl ? n + 1 : n;
    if (n > 0 && code(begin[n - 1]) == '\r')
        --n;
    qint64 first = 0;
    while (first < n && (code(begin[first]) == ' ' || code(begin[first]) == '\t'))
        ++first;
    if (first < n && code(begin[first]) == '$') {
        copyLine(begin, qMin<qint64>(n, kMaxCommentLine), line);
        return;
    }
    // A character past index 80 stands past column 80 whatever tabs come
    // before it.
    n = qMin<qint64>(n, kLineColumns);
    if (copyPlainLine(begin, n, line))
        return;
    if (const C* dollar = findChar(begin, n, '$'))
        n = dollar - begin;
    if (findChar(begin, n, '\t')) {
        line->resize(kLineColumns);
        QChar* out = line->data();
        int column = 0;
        for (qint64 i = 0; i < n && column < kLineColumns; ++i) {
            if (code(begin[i]) == '\t') {
                const int next = qMin(kLineColumns, (column / 8 + 1) * 8);
                while (column < next)
                    out[column++] = QLatin1Char(' ');
            } else {
                out[column++] = QChar(code(begin[i]));
            }
        }
        line->truncate(column);
        return;
    }
    copyLine(begin, n, line);
}

// Position after the "BEGIN BULK" line of text [pos, size) and the number of
// lines up to it; false when there is none.
template <typename C>
bool findBulkData(const C* text, qint64 pos, qint64 size, qint64* after, int* lines)
{
    static const char begin1[] = "BEGIN";
    static const char bulk[] = "BULK";
    auto matches = [](const C* p, const char* word, int length) {
        for (int k = 0; k < length; ++k) {
            ushort c = code(p[k]);
            if (c >= 'a' && c <= 'z')
                c = ushort(c - 32);
            if (c != ushort(uchar(word[k])))
                return false;
        }
        return true;
    };
    int count = 0;
    while (pos < size) {
        const C* begin = text + pos;
        const qint64 rest = size - pos;
        const C* nl = findChar(begin, rest, '\n');
        const qint64 n = nl ? qint64(nl - begin) : rest;
        pos += nl ? n + 1 : n;
        ++count;
        qint64 i = 0;
        while (i < n && (code(begin[i]) == ' ' || code(begin[i]) == '\t'))
            ++i;
        if (i + 5 > n || (code(begin[i]) | 0x20) != 'b' || !matches(begin + i, begin1, 5))
            continue;
        i += 5;
        const qint64 gap = i;
        while (i < n && (code(begin[i]) == ' ' || code(begin[i]) == '\t'))
            ++i;
        if (i == gap || i + 4 > n || !matches(begin + i, bulk, 4))
            continue;
        if (i + 4 < n && QChar(code(begin[i + 4])).isLetterOrNumber())
            continue;
        *after = pos;
        *lines = count;
        return true;
    }
    return false;
}

} // namespace

bool kyBdfReader::readLine(QString* line)
{
    if (m_textPos >= m_textSize)
        return false;
    if (m_wide)
        cutLine(m_wide, &m_textPos, m_textSize, line);
    else
        cutLine(m_text, &m_textPos, m_textSize, line);
    ++m_lineNumber;
    return true;
}

bool kyBdfReader::atEnd() const
{
    return m_textPos >= m_textSize;
}

void kyBdfReader::appendRecordLine(const QString& line, int dataLength, bool lineLarge, int* used)
{
    // The record is laid out in m_recordWidth: its name field, then 64
    // characters per line of that width. A line of the other width is
    // brought to it field by field, so that every line is cut in its own
    // width.
    if (m_record.size() < 72)
        m_record.resize(72, QLatin1Char(' '));
    if (lineLarge && m_recordWidth == 8) {
        // A large-field line in a small-field record: the record so far
        // moves to 16-character fields, its name marked with "*".
        const QStringRef name = trimmedRef(&m_record, 0, 8);
        if (name.size() < 8 && !name.contains(QLatin1Char('*'))) {
            QString wide = (name.toString() + QLatin1Char('*')).leftJustified(8, QLatin1Char(' '));
            for (int pos = 8; pos < m_record.size(); pos += 8)
                wide += m_record.midRef(pos, 8).toString().leftJustified(16, QLatin1Char(' '));
            m_record.swap(wide);
            m_recordWidth = 16;
            *used = m_record.size();
            while (*used > 0 && blankChar(m_record.at(*used - 1)))
                --*used;
        } else {
            lineLarge = false;
        }
    }
    const int at = m_record.size();
    if (!lineLarge && m_recordWidth == 16) {
        // A small-field line in a large-field record: eight fields of 8
        // characters become eight fields of 16.
        m_record.resize(at + 128, QLatin1Char(' '));
        QChar* out = m_record.data() + at;
        for (int f = 0; f < 8; ++f) {
            const int from = 8 + 8 * f;
            const int length = qBound(0, line.size() - from, 8);
            std::memcpy(static_cast<void*>(out + 16 * f), line.constData() + from, size_t(length) * sizeof(QChar));
        }
    } else {
        m_record.resize(at + 64);
        QChar* out = m_record.data() + at;
        std::memcpy(static_cast<void*>(out), line.constData() + 8, size_t(dataLength) * sizeof(QChar));
        for (int i = dataLength; i < 64; ++i)
            out[i] = QLatin1Char(' ');
    }
    for (int i = m_record.size(); i > at; --i) {
        if (!blankChar(m_record.at(i - 1))) {
            *used = i;
            break;
        }
    }
}

bool kyBdfReader::readRecord(QString* lookahead, bool* haveLookahead)
{
    // m_record holds the first line on entry. "used" follows the end of its
    // last non-blank character, so that trimming never scans the padding.
    int used = qMin(72, m_record.size());
    while (used > 0 && blankChar(m_record.at(used - 1)))
        --used;
    // The columns of splitLine, read without padding the line: the padding
    // to 72 characters is only needed once a continuation is appended.
    const int firstSize = m_record.size();
    const bool large = QStringRef(&m_record, 0, qMin(8, firstSize)).contains(QLatin1Char('*'));
    m_recordWidth = large ? 16 : 8;
    bool previousLarge = large;
    QString mark;
    if (firstSize > 72)
        mark = QStringRef(&m_record, 72, firstSize - 72).trimmed().toString();
    m_record.truncate(72);
    *haveLookahead = false;
    while (!atEnd()) {
        if (!readLine(lookahead))
            break;
        *haveLookahead = true;
        // Comment lines between the lines of a record are skipped.
        if (isComment(*lookahead)) {
            readPartComment(*lookahead);
            *haveLookahead = false;
            continue;
        }
        if (isBlankText(*lookahead))
            break;
        // Columns of the lookahead line, without padding it.
        const int size = lookahead->size();
        const int dataLength = qBound(0, size - 8, 64);
        if (firstNonBlankIs(*lookahead, 8, dataLength, QLatin1Char('*'))) {
            QString data = lookahead->mid(8, 64);
            data.resize(64, QLatin1Char(' '));
            sessionLog.writeLine(QStringLiteral("\r\nLong record: ") + lookahead->left(8).leftJustified(8, QLatin1Char(' '))
                                 + QLatin1Char(' ') + data + QStringLiteral("\r\n"));
            return false;
        }
        // A line continues the record when its name field is the mark the
        // line before left, or a bare "+" (small field) or "*" (large
        // field). Each line is read in its own width: "*" in its first
        // column makes it large-field, a bare "+" small-field; a line that
        // names the mark otherwise keeps the width of the line before.
        const QStringRef lmark = trimmedRef(lookahead, 0, qMin(8, size));
        const bool bare = lmark.size() == 1 && (lmark.at(0) == QLatin1Char('+') || lmark.at(0) == QLatin1Char('*'));
        if (!bare && !sameChars(lmark, mark) && !sameMarkAfterFirst(lmark, mark))
            break;
        bool lineLarge = previousLarge;
        if (!lmark.isEmpty() && lmark.at(0) == QLatin1Char('*'))
            lineLarge = true;
        else if (bare)
            lineLarge = false;
        appendRecordLine(*lookahead, dataLength, lineLarge, &used);
        previousLarge = lineLarge;
        if (size <= 72)
            mark.resize(0);
        else
            mark = trimmedRef(lookahead, 72, size - 72).toString();
        *haveLookahead = false;
    }
    m_record.truncate(used);
    if (!m_record.isEmpty() && blankChar(m_record.at(0)))
        trimInPlace(m_record);
    return true;
}

bool kyBdfReader::tokenizeRecord(QString& record, kyBdfTokens* tokens, int* width)
{
    trimInPlace(record);
    if (record.isEmpty()) {
        tokens->clear();
        return false;
    }
    *width = 8;
    if (record.at(0) == QLatin1Char('*')) {
        for (int i = 0; i < 8 && i < record.size(); ++i)
            record[i] = QLatin1Char(' ');
        *width = 16;
    } else {
        const int head = qMin(8, record.size());
        int p = -1;
        for (int i = 0; i < head; ++i) {
            if (record.at(i) == QLatin1Char('*')) {
                p = i;
                break;
            }
        }
        if (p >= 0) {
            for (int i = 0; i < p; ++i) {
                if (record.at(i).isSpace()) {
                    tokens->clear();
                    return false;
                }
            }
            for (int i = p + 1; i < 8; ++i) {
                if (i >= record.size() || !record.at(i).isSpace()) {
                    tokens->clear();
                    return false;
                }
            }
            record[p] = QLatin1Char(' ');
            *width = 16;
        }
    }
    const int n = record.size();
    const int w = *width;
    // The name, then one token per field started: the record ends with a
    // non-blank character, so the text after a field is blank only when
    // nothing is left.
    // Every entry is written below, so the entries of the last record can
    // stay where the count is the same.
    const int tokenCount = 1 + (n > 8 ? (n - 8 + w - 1) / w : 0);
    if (tokens->size() != tokenCount)
        tokens->resize(tokenCount);
    QStringRef* out = tokens->data();
    int count = 0;
    out[count++] = trimmedRef(&record, 0, qMin(8, n));
    for (int pos = 8; pos < n; pos += w)
        out[count++] = trimmedRef(&record, pos, qMin(w, n - pos));
    Q_ASSERT(count == tokens->size());
    return true;
}

namespace {

// The folder part of a path: up to and including its last "/" (empty when
// it has none).
QString folderOf(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

bool kyBdfReader::readInclude(const QString& line, int lineNumber)
{
    if (usedLength(line) > 72)
        return false;
    QString name = line.mid(8).trimmed();
    if (name.startsWith(QLatin1Char('\''))) {
        QString next;
        while ((name.size() < 2 || !name.endsWith(QLatin1Char('\''))) && !atEnd()) {
            if (!readLine(&next))
                break;
            if (usedLength(next) > 72)
                return false;
            name += next.trimmed();
        }
        if (name.size() < 2 || !name.endsWith(QLatin1Char('\'')))
            return false;
        name = name.mid(1, name.size() - 2);
    } else {
        // An unquoted name (INCLUDE ./aero.bdf): one word on this line.
        for (const QChar c : qAsConst(name))
            if (c == QLatin1Char('\'') || c.isSpace())
                return false;
        if (name.isEmpty())
            return false;
    }
    // A relative name is looked for beside the file that names it, then in
    // the main deck's folder (decks written for solvers that take every
    // relative name from the main deck's folder); the log says which was
    // used when the two differ.
    if (!QDir::isAbsolutePath(name)) {
        const QString beside = folderOf(fileNameAt(fileIndex)) + name;
        const QString fromMain = folderOf(fileNameAt(0)) + name;
        QString note;
        if (QDir::cleanPath(beside) == QDir::cleanPath(fromMain)) {
            name = beside;
        } else if (!QFileInfo::exists(beside) && QFileInfo::exists(fromMain)) {
            name = fromMain;
            note = QStringLiteral("not found beside the including file; read from the main deck's folder: ");
        } else {
            name = beside;
            note = QStringLiteral("read from the including file's folder: ");
        }
        if (!note.isEmpty()) {
            note = QStringLiteral("INCLUDE ") + line.mid(8).trimmed() + QLatin1Char(' ')
                   + where(fileIndex, lineNumber) + QStringLiteral(": ") + note + name;
            includeNotes.append(note);
            sessionLog.writeLine(note);
        }
    }
    // A file already in the list is not read again: that would repeat its
    // cards, and a file that includes itself would never end.
    const QString key = fileKey(name);
    for (const QString& known : fileNames) {
        if (fileKey(known) == key) {
            m_includeProblem = QStringLiteral("The file is included a second time: ") + name;
            return false;
        }
    }
    fileNames.append(name);
    return true;
}

void kyBdfReader::readPartComment(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1String("$PART"), Qt::CaseInsensitive))
        return;
    // Pieces between blanks and tabs.
    QVector<QStringRef> pieces;
    const int n = trimmed.size();
    for (int i = 0; i < n;) {
        while (i < n && (trimmed.at(i) == QLatin1Char(' ') || trimmed.at(i) == QLatin1Char('\t')))
            ++i;
        const int start = i;
        while (i < n && trimmed.at(i) != QLatin1Char(' ') && trimmed.at(i) != QLatin1Char('\t'))
            ++i;
        if (i > start)
            pieces.append(trimmed.midRef(start, i - start));
    }
    if (pieces.size() < 4 || pieces.at(0).compare(QLatin1String("$PART"), Qt::CaseInsensitive) != 0)
        return;
    const int kind = cardKind(pieces.at(2).toString());
    if (kind < 0 || kind > kyBDF_LAST_PROPERTY)
        return;
    const int partId = pieces.at(1).toInt();
    // The records by part number, so that many parts cost no search each.
    auto found = m_partIndex.constFind(partId);
    int r = 0;
    if (found == m_partIndex.constEnd()) {
        r = partRecords.size();
        partRecords.append(kyBdfPartRecord());
        partRecords.last().partId = partId;
        m_partIndex.insert(partId, r);
    } else {
        r = found.value();
    }
    QVector<int>& ids = partRecords[r].propertyIds[kind];
    for (int i = 3; i < pieces.size(); ++i)
        ids.append(pieces.at(i).toInt());
}

namespace {
// The largest expansion of a deflate stream.
constexpr qint64 kMaxInflateRatio = 1032;
// Bounds of the ids that range cards (SPOINT and scalar SPC1 ranges) may
// expand to in one load: per byte of the deck, at least and at most.
constexpr qint64 kRangeIdsPerByte = 64;
constexpr qint64 kMinRangeTotal = qint64(1) << 20;
constexpr qint64 kMaxRangeTotal = qint64(1) << 26;
} // namespace

void kyBdfReader::skipToBulkData()
{
    // When a "BEGIN BULK" line exists, what stands before it (executive and
    // case control) is no bulk data: the read starts after it.
    qint64 after = 0;
    int lines = 0;
    const bool found = m_wide ? findBulkData(m_wide, m_textPos, m_textSize, &after, &lines)
                              : findBulkData(m_text, m_textPos, m_textSize, &after, &lines);
    if (found) {
        m_textPos = after;
        m_lineNumber += lines;
    }
}

QString kyBdfReader::where(int file, int line) const
{
    const QString name = fileNameAt(file);
    if (!name.isEmpty() && line > 0)
        return QStringLiteral("(file %1, line %2)").arg(name).arg(line);
    if (!name.isEmpty())
        return QStringLiteral("(file %1)").arg(name);
    if (line > 0)
        return QStringLiteral("(line %1)").arg(line);
    return QString();
}

QString kyBdfReader::cardPlace(const kyBdfElementAbstract& card) const
{
    return where(card.sourceFile, card.sourceLine);
}

QString kyBdfReader::skippedSummary() const
{
    QString text;
    if (freeFieldCount > 0)
        text += QStringLiteral("%1 free-field (comma-separated) record(s) of known cards skipped: free-field input "
                               "is not read; the first %2\n")
                    .arg(freeFieldCount)
                    .arg(freeFieldFirst);
    for (const QString& w : warnings)
        text += w + QLatin1Char('\n');
    return text;
}

qint64 kyBdfReader::rangeLength(const kyBdfElementAbstract& card, int index)
{
    // Ids that a range card makes the model hold one by one: the SPOINT
    // range and the SPC1 range of scalar points.
    if (index == kyBDF_LAST_POINT) {
        const auto* second = static_cast<const kyBdfFieldUnion*>(card.field(1));
        const int first = card.field(0)->intValue(), last = card.field(2)->intValue();
        if (first != kyBdfUndefinedInt && last != kyBdfUndefinedInt
            && second->activeKind() == kyBdfFieldUnion::UNION_KEYWORD && second->keywordIndex() == 4)
            return qMax<qint64>(0, qint64(last) - first);
        return 0;
    }
    if (card.fieldCount() == 5 && card.field(3)->kind() == kyBDF_FIELD_STRING) {
        const QString c = card.field(1)->stringValue().trimmed();
        if (c.isEmpty() || c == QLatin1String("0"))
            return qMax<qint64>(0, qint64(card.field(4)->intValue()) - card.field(2)->intValue() + 1);
    }
    return 0;
}

bool kyBdfReader::readStream(QTextStream& stream, kyLoadingSignals* widget)
{
    // readFile hands the text over as it is; a stream of any other origin is
    // read whole first.
    if (m_text || m_wide)
        return readText(widget);
    if (stream.device())
        stream.setCodec("ISO 8859-1");
    stream.seek(0);
    const QString text = stream.readAll();
    return readString(text, widget);
}

bool kyBdfReader::readString(const QString& text, kyLoadingSignals* widget)
{
    // Text that Latin-1 holds is read as bytes, the fast way; any other is
    // read character by character.
    bool latin1 = true;
    for (const QChar c : text) {
        if (c.unicode() > 0xff) {
            latin1 = false;
            break;
        }
    }
    QByteArray bytes;
    if (latin1) {
        bytes = text.toLatin1();
        m_text = bytes.constData();
    } else {
        m_wide = text.constData();
    }
    m_textPos = 0;
    m_textSize = latin1 ? bytes.size() : text.size();
    const bool ok = readText(widget);
    m_text = nullptr;
    m_wide = nullptr;
    m_textPos = m_textSize = 0;
    return ok;
}

bool kyBdfReader::readText(kyLoadingSignals* widget)
{
    m_lineNumber = 0;
    const qint64 size = m_textSize - m_textPos;
    if (size <= 0) {
        fail(QStringLiteral("Empty file"), 0);
        return false;
    }
    m_deckBytes += size;
    skipToBulkData();

    std::array<int, 7> counts = {0, 0, 0, 0, 0, 0, 0};
    auto finish = [&]() {
        if (widget)
            emit widget->sigLoadingStop();
        fileKindCounts.append(counts);
    };
    if (widget)
        emit widget->sigLoadingStart();
    // Progress goes out before a line whenever the share handled so far has
    // changed since the last signal.
    int lastPercent = -1;
    const qint64 start = m_textPos;

    QString line, lookahead;
    int lastIndex = -1;
    bool haveLookahead = false;
    int lookaheadNumber = 0;
    for (;;) {
        if (widget) {
            const qint64 handled = m_textPos - start;
            const int percent = qBound(0, int(float(handled) / float(size) * 100.0f), 100);
            if (percent != lastPercent) {
                lastPercent = percent;
                emit widget->sigLoadingSet(percent);
            }
        }
        int lineNumber = 0;
        if (haveLookahead) {
            line.swap(lookahead);
            haveLookahead = false;
            lineNumber = lookaheadNumber;
        } else {
            if (!readLine(&line))
                break;
            lineNumber = m_lineNumber;
        }

        if (isComment(line)) {
            readPartComment(line);
            continue;
        }
        if (blankThenAsterisk(trimmedRef(&line, 0, qMin(8, line.size())))) {
            sessionLog.writeLine(line);
            fail(line, lineNumber);
            return false;
        }
        if (trimmedLength(line) < 3)
            continue;
        if (line.size() >= 7 && (line.at(0).unicode() | 0x20) == 'i'
            && QStringRef(&line, 0, 7).compare(QLatin1String("INCLUDE"), Qt::CaseInsensitive) == 0) {
            m_includeProblem.clear();
            if (!readInclude(line, lineNumber)) {
                fail(m_includeProblem.isEmpty() ? line : line + QLatin1Char('\n') + m_includeProblem, lineNumber);
                unrecognizedText += line + QStringLiteral("\r\n");
                finish();
                return false;
            }
            continue;
        }

        // The line becomes the record; the line takes the record's old
        // buffer, so that both keep their capacity.
        m_record.swap(line);
        if (!readRecord(&lookahead, &haveLookahead)) {
            fail(m_record.trimmed(), m_lineNumber);
            return false;
        }
        lookaheadNumber = m_lineNumber;
        int width = 8;
        if (!tokenizeRecord(m_record, &m_tokens, &width)) {
            fail(m_record, lineNumber);
            unrecognizedText += m_record + QStringLiteral("\r\n");
            finish();
            return false;
        }
        // Cards of one name mostly come in runs: the name of the last card
        // is tried first (each name is in kCards once, so the answer is the
        // same).
        const QStringRef& cardName = m_tokens.at(0);
        int index = lastIndex;
        if (index < 0 || !sameText(cardName, kCards[index].name)) {
            index = cardIndex(cardName);
            if (index >= 0)
                lastIndex = index;
        }
        if (index < 0) {
            const int passed = passedOverIndex(cardName);
            if (passed >= 0) {
                ++passedOver[QLatin1String(kPassedOverCards[passed])];
                continue;
            }
            noteFreeField(cardName, lineNumber);
            unrecognizedText += m_record;
            unrecognizedText += QLatin1String("\r\n");
            continue;
        }
        kyBdfElementAbstract* card = makeCard(index);
        const bool parsed = card->parse(m_tokens);
        card->fieldWidth = width;
        card->sourceFile = fileIndex;
        card->sourceLine = lineNumber;
        cards.append(card);
        if (index <= kyBDF_LAST_PROPERTY)
            ++counts[index];
        if (!parsed) {
            fail(m_record, lineNumber);
            unrecognizedText += m_record + QStringLiteral("\r\n");
            finish();
            return false;
        }
        if (index == kPbeamIndex) {
            const int skipped = static_cast<const kyBdfElementPbeam*>(card)->skippedStations;
            if (skipped > 0)
                warnings.append(QStringLiteral("PBEAM %1: %2 intermediate station(s) skipped; end A and end B are "
                                               "kept %3")
                                    .arg(card->id())
                                    .arg(skipped)
                                    .arg(where(fileIndex, lineNumber)));
        } else if (index == kyBDF_LAST_POINT || index == kSpc1Index) {
            // Ranges are bounded per card and, in total, by what a deck of
            // this size can use: a few lines must not make the model hold
            // billions of ids.
            m_rangeTotal += rangeLength(*card, index);
            const qint64 bound = qMin<qint64>(kMaxRangeTotal, qMax<qint64>(kMinRangeTotal, kRangeIdsPerByte * m_deckBytes));
            if (m_rangeTotal > bound) {
                fail(QStringLiteral("The scalar-point ranges of the deck name more than %1 ids, more than a deck of "
                                    "%2 bytes can use:\n%3")
                         .arg(bound)
                         .arg(m_deckBytes)
                         .arg(m_record),
                     lineNumber);
                finish();
                return false;
            }
        }
    }
    finish();
    return true;
}

void kyBdfReader::noteFreeField(const QStringRef& name, int lineNumber)
{
    // A free-field record: its name field holds a comma after a card name
    // the reader knows (large-field names end with "*").
    const int comma = name.indexOf(QLatin1Char(','));
    if (comma <= 0)
        return;
    QStringRef card = name.left(comma).trimmed();
    if (card.endsWith(QLatin1Char('*')))
        card.chop(1);
    if (cardIndex(card) < 0)
        return;
    if (freeFieldCount == 0)
        freeFieldFirst = where(fileIndex, lineNumber);
    ++freeFieldCount;
}

bool kyBdfReader::loadFileText(const QString& path, QByteArray* text, QString* error)
{
    text->clear();
    QFile file;
    if (kyInputFile::open(file, path, maxFileBytes, error) != kyInputFile::Ok)
        return false;
    if (!path.contains(QLatin1String(".qz"), Qt::CaseInsensitive)) {
        *text = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            *error = QStringLiteral("Cannot read the file %1: %2").arg(path, file.errorString());
            return false;
        }
        return true;
    }
    // Compressed container: 64 bytes not interpreted, the little-endian
    // length n of the block, then n bytes in the layout of qCompress.
    const QByteArray header = file.read(68);
    if (header.size() < 68) {
        *error = QStringLiteral("The compressed file %1 is too short for its 68-byte header").arg(path);
        return false;
    }
    const qint32 n = qFromLittleEndian<qint32>(header.constData() + 64);
    const qint64 rest = file.size() - 68;
    if (n < 0 || qint64(n) > rest) {
        *error = QStringLiteral("The compressed file %1 is damaged: its block length %2 does not fit the %3 bytes "
                                "that follow the header")
                     .arg(path)
                     .arg(n)
                     .arg(rest);
        return false;
    }
    const QByteArray block = file.read(n);
    if (block.size() != n) {
        *error = QStringLiteral("Cannot read the file %1: %2").arg(path, file.errorString());
        return false;
    }
    if (n == 0)
        return true;
    // The block opens with the big-endian length of the text, which
    // qUncompress allocates before it inflates anything. Deflate expands at
    // most 1032 to 1, so a larger length can only come from a damaged block.
    if (n >= 4) {
        const quint32 expected = qFromBigEndian<quint32>(block.constData());
        if (qint64(expected) > kMaxInflateRatio * qint64(n)) {
            *error = QStringLiteral("The compressed file %1 is damaged: its block of %2 bytes cannot hold the %3 "
                                    "bytes of text it announces")
                         .arg(path)
                         .arg(n)
                         .arg(expected);
            return false;
        }
        if (qint64(expected) > maxFileBytes) {
            *error = QStringLiteral("The compressed file %1 is too large to read: its text is %2 bytes, the reader "
                                    "holds at most %3")
                         .arg(path)
                         .arg(expected)
                         .arg(maxFileBytes);
            return false;
        }
    }
    *text = qUncompress(block);
    if (text->isEmpty()) {
        *error = QStringLiteral("The compressed block of %1 does not decompress").arg(path);
        return false;
    }
    return true;
}

bool kyBdfReader::readFile(const QString& path, kyLoadingSignals* widget)
{
    QByteArray bytes;
    QString error;
    if (!loadFileText(path, &bytes, &error)) {
        errorMessage = error;
        return false;
    }
    // A text with a byte-order mark is decoded by its mark; any other text
    // is Latin-1.
    const uchar first = bytes.isEmpty() ? 0 : uchar(bytes.at(0));
    if (first == 0x00 || first == 0xEF || first == 0xFE || first == 0xFF) {
        QTextStream stream(&bytes, QIODevice::ReadOnly);
        stream.setCodec("ISO 8859-1");
        stream.setAutoDetectUnicode(true);
        const QString text = stream.readAll();
        bytes.clear();
        return readString(text, widget);
    }
    m_text = bytes.constData();
    m_textPos = 0;
    m_textSize = bytes.size();
    const bool ok = readText(widget);
    m_text = nullptr;
    m_textPos = m_textSize = 0;
    return ok;
}

bool kyBdfReader::readFiles(const QString& mainPath, kyLoadingSignals* widget)
{
    fileNames.append(mainPath);
    QString path = mainPath;
    while (!path.isEmpty()) {
        if (!readFile(path, widget))
            return false;
        path = nextFileName();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Classification and post-processing

namespace {

bool lessById(const kyBdfElementAbstract* a, const kyBdfElementAbstract* b)
{
    return a->id() < b->id();
}

void sortById(QVector<kyBdfElementAbstract*>& list)
{
    std::sort(list.begin(), list.end(), lessById);
}

bool isShellKind(int kind)
{
    return kind >= kyBDF_FIRST_SHELL && kind <= kyBDF_LAST_SHELL;
}

// A hash of a card's name and of its fields from index 1 on that two equal
// cards (kyBdfElementAbstract::isEqual) share. Reals are equal within 1e-12:
// a real of magnitude 1e-4 or more equals no other float that near, so its
// bits are hashed; smaller ones all hash alike.
quint64 cardValueHash(const kyBdfElementAbstract& card)
{
    quint64 h = qHash(card.cardName);
    auto mix = [&h](quint64 v) { h = (h ^ v) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull; };
    auto mixReal = [&mix](float v) {
        if (std::fabs(v) < 1e-4f) {
            mix(0x5a5a);
            return;
        }
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        mix(bits);
    };
    const int n = card.fieldCount();
    mix(quint64(n));
    for (int i = 1; i < n; ++i) {
        const kyBdfField* f = card.field(i);
        mix(quint64(f->kind()) << 32);
        switch (f->kind()) {
        case kyBDF_FIELD_INT: mix(quint64(quint32(f->intValue()))); break;
        case kyBDF_FIELD_FLOAT: mixReal(f->floatValue()); break;
        case kyBDF_FIELD_STRING: mix(qHash(f->stringValue())); break;
        case kyBDF_FIELD_UNION: {
            const auto* u = static_cast<const kyBdfFieldUnion*>(f);
            mix(quint64(u->activeKind()));
            if (u->activeKind() == kyBdfFieldUnion::UNION_FLOAT)
                mixReal(u->floatValue());
            else if (u->activeKind() == kyBdfFieldUnion::UNION_TEXT)
                mix(qHash(u->toString()));
            else
                mix(quint64(quint32(u->intValue())));
            break;
        }
        default: break;
        }
    }
    return h;
}

// Corner count of an element card with extra nodes (its extra nodes follow
// the corners from field 2 on), 0 for any other card.
int extraNodeStart(int kind)
{
    switch (kind) {
    case 14: return 3; // CTRIA6
    case 16: return 4; // CQUAD8
    case 22: return 4; // CTETRA
    case 23: return 8; // CHEXA
    case 24: return 6; // CPENTA
    default: return 0;
    }
}

// The property list of a non-shell element.
int propertyListOf(const QString& name)
{
    if (name == QLatin1String("CTETRA") || name == QLatin1String("CPENTA") || name == QLatin1String("CHEXA"))
        return kySPEC_PSOLID;
    if (name == QLatin1String("CROD"))
        return kySPEC_PROD;
    if (name == QLatin1String("CBAR"))
        return kySPEC_PBAR;
    if (name == QLatin1String("CBEAM"))
        return kySPEC_PBEAM;
    if (name == QLatin1String("CBUSH"))
        return kySPEC_PBUSH;
    if (name == QLatin1String("CFAST"))
        return kySPEC_PFAST;
    return -1;
}

} // namespace

void kyBdfReader::setIdMap(int list, QVector<int>& pairs, int count)
{
    delete[] idMaps[list];
    idMaps[list] = nullptr;
    idMapCounts[list] = 0;
    if (count <= 0)
        return;
    idMaps[list] = new int[2 * size_t(count)];
    std::copy(pairs.constBegin(), pairs.constBegin() + 2 * count, idMaps[list]);
    idMapCounts[list] = count;
}

bool kyBdfReader::classifyCards()
{
    for (auto& list : cardLists)
        list.clear();
    QVector<kyBdfElementAbstract*> shells;
    QVector<kyBdfElementAbstract*> points;
    const int cardCount = cards.size();
    for (int c = 0; c < cardCount; ++c) {
        kyBdfElementAbstract* card = cards.at(c);
        const int kind = cardKind(card->cardName);
        if (kind >= 0 && kind <= kySPEC_GRID) {
            cardLists[kind].append(card);
        } else if (kind == kyBDF_LAST_POINT) {
            // SPOINT: one single-point card per scalar point it names.
            const int first = card->field(0)->intValue();
            if (first == kyBdfUndefinedInt)
                continue;
            QVector<int> ids;
            ids.append(first);
            const auto* second = static_cast<const kyBdfFieldUnion*>(card->field(1));
            if (second->activeKind() == kyBdfFieldUnion::UNION_INT && second->intValue() != kyBdfUndefinedInt) {
                ids.append(second->intValue());
                for (int f = 2; f <= 7; ++f) {
                    const int v = card->field(f)->intValue();
                    if (v == kyBdfUndefinedInt)
                        break;
                    ids.append(v);
                }
            } else if (second->activeKind() == kyBdfFieldUnion::UNION_KEYWORD && second->keywordIndex() == 4
                       && card->field(2)->intValue() != kyBdfUndefinedInt) {
                const int last = card->field(2)->intValue();
                // A range longer than any model could use is a damaged card:
                // it would exhaust the memory.
                if (qint64(last) - first > maxScalarPointRange) {
                    sessionLog.writeLine(QStringLiteral("SPOINT range of more than %1 ids not expanded: ")
                                             .arg(maxScalarPointRange)
                                         + card->getRecordText());
                } else {
                    for (qint64 id = qint64(first) + 1; id <= last; ++id)
                        ids.append(int(id));
                }
            }
            for (int id : ids) {
                kyBdfElementAbstract* point = makeCard(kyBDF_LAST_POINT);
                point->fields.at(0)->setInt(id);
                points.append(point);
            }
        } else if (kind >= kyBDF_FIRST_MATERIAL && kind <= kyBDF_LAST_MATERIAL) {
            cardLists[kySPEC_MATERIALS].append(card);
        } else if (kind >= kyBDF_FIRST_ELEMENT && kind <= kyBDF_LAST_ELEMENT) {
            cardLists[kySPEC_ELEMENTS].append(card);
            if (isShellKind(kind))
                shells.append(card);
        } else if (kind >= kyBDF_FIRST_COORD && kind <= kyBDF_LAST_COORD) {
            cardLists[kySPEC_COORDS].append(card);
        } else {
            cardLists[kySPEC_EXTRA].append(card);
        }
    }
    for (kyBdfElementAbstract* p : points)
        cards.append(p);
    cardLists[kySPEC_POINT] = points;

    QVector<int> pairs;
    for (int list = kySPEC_PSOLID; list <= kySPEC_MATERIALS; ++list) {
        QVector<kyBdfElementAbstract*>& cl = cardLists[list];
        if (cl.isEmpty())
            continue;
        sortById(cl);
        const int n = cl.size();
        pairs.resize(2 * n);
        if (list != kySPEC_MATERIALS) {
            for (int i = 0; i < n; ++i) {
                pairs[2 * i] = cl.at(i)->id();
                pairs[2 * i + 1] = i;
            }
        } else {
            // A material equal to an earlier one (all fields but the id) is
            // dropped and its id maps to the kept one.
            // Only cards of the same value hash can be equal: each card is
            // compared with the kept cards of its hash, in the order kept.
            QVector<kyBdfElementAbstract*> kept;
            QHash<quint64, QVector<int>> byHash;
            for (int i = 0; i < n; ++i) {
                kyBdfElementAbstract* m = cl.at(i);
                QVector<int>& same = byHash[cardValueHash(*m)];
                int index = -1;
                for (int k : same) {
                    if (kept.at(k)->isEqual(*m)) {
                        index = k;
                        break;
                    }
                }
                if (index < 0) {
                    index = kept.size();
                    kept.append(m);
                    same.append(index);
                }
                pairs[2 * i] = m->id();
                pairs[2 * i + 1] = index;
            }
            cl = kept;
        }
        setIdMap(list, pairs, n);
    }

    if (!shells.isEmpty()) {
        sortById(shells);
        const int n = shells.size();
        pairs.resize(2 * n);
        for (int i = 0; i < n; ++i) {
            pairs[2 * i] = shells.at(i)->id();
            pairs[2 * i + 1] = i;
        }
        setIdMap(kySPEC_ELEMENTS, pairs, n);
    } else {
        setIdMap(kySPEC_ELEMENTS, pairs, 0);
    }
    return true;
}

void kyBdfReader::postProcess()
{
    classifyCards();

    const int* gridMap = idMaps[kySPEC_GRID];
    const int gridCount = idMapCounts[kySPEC_GRID];
    for (kyBdfElementAbstract* g : cardLists[kySPEC_GRID])
        g->renumberId(gridMap, gridCount);

    if (int* pointMap = idMaps[kySPEC_POINT]) {
        const int grids = cardLists[kySPEC_GRID].size();
        for (int i = 0; i < idMapCounts[kySPEC_POINT]; ++i)
            pointMap[2 * i + 1] += grids;
        for (kyBdfElementAbstract* p : cardLists[kySPEC_POINT])
            p->renumberId(pointMap, idMapCounts[kySPEC_POINT]);
    }

    const int* materialMap = idMaps[kySPEC_MATERIALS];
    const int materialCount = idMapCounts[kySPEC_MATERIALS];
    for (kyBdfElementAbstract* m : cardLists[kySPEC_MATERIALS])
        m->renumberId(materialMap, materialCount);

    int total = 0;
    for (int kind = kySPEC_PSOLID; kind <= kySPEC_PBUSH; ++kind) {
        int* map = idMaps[kind];
        if (!map)
            continue;
        const int count = idMapCounts[kind];
        QVector<kyBdfElementAbstract*>& list = cardLists[kind];
        if (kind <= kySPEC_PBEAM)
            for (kyBdfElementAbstract* p : list)
                p->renumberPropertyId(materialMap, materialCount);
        if (!partRecords.isEmpty()) {
            // Equal property cards of one part become one.
            const QVector<kyBdfElementAbstract*> all = list;
            list.clear();
            // The first part record that names each id of this kind.
            QHash<int, int> partOfId;
            for (int r = 0; r < partRecords.size(); ++r)
                for (int id : partRecords.at(r).propertyIds[kind])
                    if (!partOfId.contains(id))
                        partOfId.insert(id, r);
            // Kept cards by part and value hash: only those can be equal,
            // and they are tried in the order kept.
            QHash<QPair<int, quint64>, QVector<int>> kept;
            for (int i = 0; i < all.size(); ++i) {
                kyBdfElementAbstract* card = all.at(i);
                const int part = partOfId.value(card->id(), -1);
                QVector<int>& same = kept[qMakePair(part, cardValueHash(*card))];
                int index = -1;
                for (int k : same) {
                    if (list.at(k)->isEqual(*card)) {
                        index = k;
                        break;
                    }
                }
                if (index < 0) {
                    index = list.size();
                    list.append(card);
                    same.append(index);
                }
                // The pairs are in the sorted order of the list.
                map[2 * i + 1] = index;
            }
        }
        for (int i = 0; i < count; ++i)
            map[2 * i + 1] += total;
        for (kyBdfElementAbstract* p : list)
            p->renumberId(map, count);
        total += list.size();
    }

    renumberPartProperties();

    const int* shellMap = idMaps[kySPEC_ELEMENTS];
    const int shellCount = idMapCounts[kySPEC_ELEMENTS];
    int nextId = shellCount + 1;
    for (kyBdfElementAbstract* e : cardLists[kySPEC_ELEMENTS]) {
        const int kind = cardKind(e->cardName);
        // An extra (mid-side) node written as 0 is absent, as a blank one
        // is: the card writers put 0 before a later extra node. A 0 is kept
        // apart from a grid that does not exist, which the map makes 0.
        const int corners = extraNodeStart(kind);
        if (corners > 0) {
            for (int f = 2 + corners; f < e->fieldCount(); ++f)
                if (e->field(f)->kind() == kyBDF_FIELD_INT && e->field(f)->intValue() == 0)
                    e->field(f)->setInt(kyBdfUndefinedInt);
        }
        e->renumberNodes(gridMap, gridCount);
        // A blank property id is the element id, as the format reads it.
        if (e->field(1)->intValue() == kyBdfUndefinedInt && e->id() != kyBdfUndefinedInt)
            e->field(1)->setInt(e->id());
        if (isShellKind(kind)) {
            e->renumberId(shellMap, shellCount);
            e->renumberPropertyId(idMaps[kySPEC_PSHELL], idMapCounts[kySPEC_PSHELL]);
            continue;
        }
        e->setId(nextId++);
        const int list = propertyListOf(e->cardName);
        if (list >= 0)
            e->renumberPropertyId(idMaps[list], idMapCounts[list]);
        if (e->cardName == QLatin1String("CFAST")) {
            const QString type = e->field(2)->stringValue().trimmed().toUpper();
            if (type == QLatin1String("PROP"))
                renumberFastConnections(e, idMaps[kySPEC_PSHELL], idMapCounts[kySPEC_PSHELL]);
            else if (type == QLatin1String("ELEM"))
                renumberFastConnections(e, shellMap, shellCount);
        }
    }

    for (kyBdfElementAbstract* c : cardLists[kySPEC_COORDS]) {
        const QString& name = c->cardName;
        if (name == QLatin1String("CORD1C") || name == QLatin1String("CORD1R") || name == QLatin1String("CORD1S"))
            c->renumberCoordSystems(gridMap, gridCount);
    }

    convertGridCoordinates();
}

void kyBdfReader::renumberPartProperties()
{
    for (kyBdfPartRecord& part : partRecords) {
        for (int kind = 0; kind < 7; ++kind) {
            if (!idMaps[kind])
                continue;
            for (int& id : part.propertyIds[kind])
                id = bdfIdMapLookup(id, idMaps[kind], idMapCounts[kind]);
        }
    }
}

void kyBdfReader::convertGridCoordinates()
{
    const QVector<kyBdfElementAbstract*>& grids = cardLists[kySPEC_GRID];
    const QVector<kyBdfElementAbstract*>& coords = cardLists[kySPEC_COORDS];
    // The first system card, in list order, that defines each system id.
    QHash<int, int> firstCard;
    for (int i = 0; i < coords.size(); ++i) {
        const kyBdfElementAbstract* c = coords.at(i);
        const bool cord2 = c->cardName.startsWith(QLatin1String("CORD2"));
        if (!firstCard.contains(c->id()))
            firstCard.insert(c->id(), i);
        if (!cord2 && !firstCard.contains(c->field(4)->intValue()))
            firstCard.insert(c->field(4)->intValue(), i);
    }
    const float kPi = 3.1415927f;
    auto defined = [](int v) { return v != 0 && v != kyBdfUndefinedInt; };
    // The points A, B and C of system cp in the basic system; false when
    // they are not known there (yet).
    auto systemPoints = [&](int cp, const kyBdfElementAbstract** card, kyV3d pts[3]) {
        const auto found = firstCard.constFind(cp);
        if (found == firstCard.constEnd())
            return false;
        const kyBdfElementAbstract* c = coords.at(found.value());
        *card = c;
        if (c->cardName.startsWith(QLatin1String("CORD2"))) {
            if (defined(c->field(1)->intValue()))
                return false;
            for (int p = 0; p < 3; ++p)
                pts[p] = kyV3d(c->field(2 + 3 * p)->floatValue(), c->field(3 + 3 * p)->floatValue(),
                               c->field(4 + 3 * p)->floatValue());
            return true;
        }
        const int first = c->id() == cp ? 1 : 5;
        for (int p = 0; p < 3; ++p) {
            const int ref = c->field(first + p)->intValue();
            if (ref < 1 || ref > grids.size())
                return false;
            const kyBdfElementAbstract* rg = grids.at(ref - 1);
            if (defined(rg->field(1)->intValue()))
                return false;
            pts[p] = kyV3d(rg->field(2)->floatValue(), rg->field(3)->floatValue(), rg->field(4)->floatValue());
        }
        return true;
    };
    // A point given in system cp, in the basic system.
    auto toBasic = [&](int cp, float x1, float x2, float x3, kyV3d* basic) {
        const kyBdfElementAbstract* c = nullptr;
        kyV3d pts[3];
        if (!systemPoints(cp, &c, pts))
            return false;
        const kyV3d& a = pts[0];
        const QChar type = c->cardName.at(5);
        if (type == QLatin1Char('S')) {
            pointFromSpherical(*basic, a, pts[1], pts[2], x1, x2, x3);
            return true;
        }
        // Columns m, n, u of the frame: u along B - A, n normal to the
        // plane of A, B and C.
        float f[9];
        triangleFrame(a, pts[1], pts[2], f);
        const kyV3d m(f[0], f[3], f[6]);
        const kyV3d n(f[1], f[4], f[7]);
        const kyV3d u(f[2], f[5], f[8]);
        kyV3d local(x1, x2, x3);
        if (type == QLatin1Char('C')) {
            const float theta = x2 * kPi / 180.0f;
            local = kyV3d(x1 * std::cos(theta), x1 * std::sin(theta), x3);
        }
        *basic = a + m * local.x + n * local.y + u * local.z;
        return true;
    };

    // CORD2 systems given in another system (RID) move to the basic system
    // first, each once its reference system is known there; a chain that
    // never ends there (a cycle, or an unknown RID) stays as it is.
    for (bool moved = true; moved;) {
        moved = false;
        for (kyBdfElementAbstract* c : coords) {
            const int rid = c->field(1)->intValue();
            if (!c->cardName.startsWith(QLatin1String("CORD2")) || !defined(rid) || rid == c->id())
                continue;
            kyV3d pts[3];
            bool ok = true;
            for (int p = 0; p < 3 && ok; ++p)
                ok = toBasic(rid, c->field(2 + 3 * p)->floatValue(), c->field(3 + 3 * p)->floatValue(),
                             c->field(4 + 3 * p)->floatValue(), &pts[p]);
            if (!ok)
                continue;
            for (int p = 0; p < 3; ++p) {
                c->field(2 + 3 * p)->setFloat(pts[p].x);
                c->field(3 + 3 * p)->setFloat(pts[p].y);
                c->field(4 + 3 * p)->setFloat(pts[p].z);
            }
            c->field(1)->setInt(0);
            moved = true;
        }
    }

    for (kyBdfElementAbstract* g : grids) {
        const int cp = g->field(1)->intValue();
        if (!defined(cp))
            continue;
        kyV3d basic;
        if (!toBasic(cp, g->field(2)->floatValue(), g->field(3)->floatValue(), g->field(4)->floatValue(), &basic))
            return;
        g->field(2)->setFloat(basic.x);
        g->field(3)->setFloat(basic.y);
        g->field(4)->setFloat(basic.z);
        g->field(1)->setInt(0);
    }
}

bool kyBdfReader::reportPartGroups()
{
    if (fileKindCounts.size() < 2)
        return true;
    emit viewSignals()->sigAddLogString(QStringLiteral("\r\nCreate part groups:   nParts =")
                                            + QString::number(fileKindCounts.size()) + QStringLiteral("\r\n"),
                                        kyLogType(2));
    for (const std::array<int, 7>& counts : fileKindCounts) {
        int groups = 0;
        for (int c : counts)
            if (c > 0)
                ++groups;
        if (groups == 0)
            break;
        sessionLog.writeLine(QStringLiteral("\r\nNumber of part groups = ") + QString::number(groups)
                             + QStringLiteral("\r\n"));
    }
    return true;
}

void kyBdfReader::writeRecognizedLog(const QString& fileName)
{
    kySafeFileWriter file(fileName);
    if (!file.open())
        return;
    QString text = QStringLiteral(
        "Data from the finite element classes recognized during reading the input *.bdf file. Used on the "
        "verifying stage to trace the correctness of the reading procedure and the procedures of indexes "
        "renumbering\r\n\r\n");
    for (const auto& list : cardLists) {
        for (const kyBdfElementAbstract* card : list) {
            text += card->cardText();
            text += QLatin1String("\r\n");
            if (text.size() > (1 << 20)) {
                file.write(kyToLocal8Bit(text));
                text.clear();
            }
        }
    }
    file.write(kyToLocal8Bit(text));
    if (!file.commit())
        sessionLog.writeLine(file.errorText());
}

QString kyBdfReader::passedOverSummary() const
{
    if (passedOver.isEmpty())
        return QString();
    QStringList counts;
    // In the order of the table, so that the line reads the same every time.
    for (const char* name : kPassedOverCards) {
        const int n = passedOver.value(QLatin1String(name));
        if (n > 0)
            counts << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(name));
    }
    return QStringLiteral("%1: records passed over (loads, enforced displacements, set combinations and the end "
                          "of the data, which the model does not use): %2")
        .arg(fileNames.isEmpty() ? QString() : fileNames.first(), counts.join(QStringLiteral(", ")));
}

int kyBdfReader::unrecognizedCount() const
{
    return unrecognizedText.count(QLatin1String("\r\n"));
}

void kyBdfReader::logUnrecognized(const QString& fileName)
{
    Q_UNUSED(fileName);
    const QString passed = passedOverSummary();
    if (!passed.isEmpty())
        sessionLog.writeLine(passed);
    // The records the reader does not know, each as it stands, when there
    // are any.
    if (!unrecognizedText.isEmpty()) {
        emit viewSignals()->sigAddLogString(
            QStringLiteral("Records from the input *.bdf file which have not been recognized during file reading "
                           "(%1) are written to the session log. Information is used on the verifying stage to "
                           "trace the correctness of the reading procedure\r\n")
                .arg(unrecognizedCount()),
            kyLogType(2));
        sessionLog.writeLine(unrecognizedText);
    }
    const QString skipped = skippedSummary();
    if (!skipped.isEmpty())
        sessionLog.writeLine(QStringLiteral("Records read but skipped:\r\n") + skipped);
}
