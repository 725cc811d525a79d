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
#include "common/kyKeywords.h"
#include "common/kyLoadingSignals.h"
#include "common/kyLocal8Bit.h"
#include "common/kyMainServices.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "common/kyV3d.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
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

// Lines longer than this fail, unless they are comments or contain the two
// characters backslash and n.
constexpr int kMaxLine = 80;

bool hasBackslashN(const QString& line)
{
    return line.contains(QLatin1String("\\n"));
}

// Length without trailing blanks: text beyond column 80 that is blank
// carries nothing.
int usedLength(const QString& line)
{
    int n = line.size();
    while (n > 0 && line.at(n - 1).isSpace())
        --n;
    return n;
}

bool overLong(const QString& line)
{
    return line.size() > kMaxLine && usedLength(line) > kMaxLine && !hasBackslashN(line);
}

bool isComment(const QString& line)
{
    return !line.isEmpty() && line.at(0) == QLatin1Char('$');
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

// Position of a card name in bdfCardNames, -1 when it is not there.
int cardKind(const QString& name)
{
    for (int i = 0; i < bdfCardNameCount; ++i)
        if (bdfCardNames[i] == name)
            return i;
    return -1;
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

// Position of a name in kCards (the first 31 are those of bdfCardNames, in
// the same order), -1 for a name the reader does not know.
int cardIndex(QStringView name)
{
    const int n = int(name.size());
    if (n < 3 || n > 6)
        return -1;
    const ushort first = name[0].unicode();
    if (first != 'P' && first != 'G' && first != 'S' && first != 'M' && first != 'C' && first != 'R')
        return -1;
    for (int i = 0; i < int(sizeof kCards / sizeof kCards[0]); ++i)
        if (uchar(kCards[i].name[0]) == first && sameText(name, kCards[i].name))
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
    fileNames.clear();
    unrecognizedText.clear();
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
    const QString file = fileNameAt(fileIndex);
    QString where;
    if (!file.isEmpty() && line > 0)
        where = QStringLiteral("(file %1, line %2)").arg(file).arg(line);
    else if (!file.isEmpty())
        where = QStringLiteral("(file %1)").arg(file);
    else if (line > 0)
        where = QStringLiteral("(line %1)").arg(line);
    errorMessage = where.isEmpty() ? text : text + QLatin1Char('\n') + where;
}

void kyBdfReader::splitLine(QString& line, QStringRef* name, QStringRef* data, QStringRef* continuation)
{
    if (line.size() < 72)
        line.resize(72, QLatin1Char(' '));
    *name = QStringRef(&line, 0, 8);
    *data = QStringRef(&line, 8, 64);
    *continuation = line.size() > 72 ? QStringRef(&line, 72, line.size() - 72) : QStringRef();
}

bool kyBdfReader::readLine(QTextStream& stream, QString* line)
{
    if (!m_text) {
        if (!stream.readLineInto(line))
            return false;
        ++m_lineNumber;
        return true;
    }
    // The same lines as the stream gives: cut at "\n" or "\r\n", a "\r"
    // just before the end of the text dropped, each byte one character.
    if (m_textPos >= m_textSize)
        return false;
    const char* begin = m_text + m_textPos;
    const qint64 rest = m_textSize - m_textPos;
    const char* nl = static_cast<const char*>(std::memchr(begin, '\n', size_t(rest)));
    qint64 n = nl ? qint64(nl - begin) : rest;
    m_textPos += nl ? n + 1 : n;
    if (n > 0 && begin[n - 1] == '\r')
        --n;
    if (n > std::numeric_limits<int>::max() / 2)
        n = std::numeric_limits<int>::max() / 2;
    line->resize(int(n));
    QChar* out = line->data();
    const uchar* in = reinterpret_cast<const uchar*>(begin);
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
    ++m_lineNumber;
    return true;
}

bool kyBdfReader::atEnd(QTextStream& stream) const
{
    return m_text ? m_textPos >= m_textSize : stream.atEnd();
}

bool kyBdfReader::readRecord(QTextStream& stream, QString* lookahead, bool* haveLookahead)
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
    QString mark;
    if (firstSize > 72)
        mark = QStringRef(&m_record, 72, firstSize - 72).trimmed().toString();
    m_record.truncate(72);
    *haveLookahead = false;
    while (!atEnd(stream)) {
        if (!readLine(stream, lookahead))
            break;
        *haveLookahead = true;
        // A comment is never part of a record.
        if (isComment(*lookahead))
            break;
        if (overLong(*lookahead)) {
            emit viewSignals()->sigAddLogString(QStringLiteral("Incorrect line in BDF file \r\n"), kyLogType(2));
            sessionLog.writeLine(*lookahead);
            return false;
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
        const QStringRef lmark = trimmedRef(lookahead, 0, qMin(8, size));
        const bool continues = sameChars(lmark, mark)
                               || (lmark.size() == 1 && lmark.at(0) == QLatin1Char(large ? '*' : '+'));
        if (!continues)
            break;
        if (m_record.size() < 72)
            m_record.resize(72, QLatin1Char(' '));
        const int at = m_record.size();
        m_record.resize(at + 64);
        QChar* out = m_record.data() + at;
        std::memcpy(static_cast<void*>(out), lookahead->constData() + 8, size_t(dataLength) * sizeof(QChar));
        for (int i = dataLength; i < 64; ++i)
            out[i] = QLatin1Char(' ');
        for (int i = dataLength; i > 0; --i) {
            if (!blankChar(out[i - 1])) {
                used = at + i;
                break;
            }
        }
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

bool kyBdfReader::readInclude(const QString& line, QTextStream& stream)
{
    if (line.size() > 72)
        return false;
    QString name = line.mid(8).trimmed();
    if (!name.startsWith(QLatin1Char('\'')))
        return false;
    QString next;
    while ((name.size() < 2 || !name.endsWith(QLatin1Char('\''))) && !atEnd(stream)) {
        if (!readLine(stream, &next))
            break;
        if (next.size() > 72)
            return false;
        name += next.trimmed();
    }
    if (name.size() < 2 || !name.endsWith(QLatin1Char('\'')))
        return false;
    name = name.mid(1, name.size() - 2);
    if (!name.contains(QLatin1Char('/'))) {
        const QString current = fileNameAt(fileIndex);
        const int slash = current.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            name.prepend(current.left(slash + 1));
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
    if (!line.startsWith(QLatin1String("$PART")))
        return;
    const QVector<QStringRef> pieces =
        line.splitRef(QRegularExpression(QStringLiteral("[ \t]+")), Qt::SkipEmptyParts);
    if (pieces.size() < 4 || pieces.at(0) != QLatin1String("$PART"))
        return;
    const int kind = cardKind(pieces.at(2).toString());
    if (kind < 0 || kind > kyBDF_LAST_PROPERTY)
        return;
    const int partId = pieces.at(1).toInt();
    int r = 0;
    while (r < partRecords.size() && partRecords.at(r).partId != partId)
        ++r;
    if (r == partRecords.size()) {
        partRecords.append(kyBdfPartRecord());
        partRecords.last().partId = partId;
    }
    QVector<int>& ids = partRecords[r].propertyIds[kind];
    for (int i = 3; i < pieces.size(); ++i)
        ids.append(pieces.at(i).toInt());
}

bool kyBdfReader::readStream(QTextStream& stream, kyLoadingSignals* widget)
{
    if (stream.device())
        stream.setCodec("ISO 8859-1");
    // The size of the text, in the units in which lines are counted.
    qint64 size = 0;
    if (stream.device()) {
        size = stream.device()->size();
    } else if (stream.string()) {
        size = stream.string()->size();
    } else {
        stream.readAll();
        size = stream.pos();
    }
    stream.seek(0);
    m_lineNumber = 0;
    if (size <= 0) {
        fail(QStringLiteral("Empty file"), 0);
        return false;
    }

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

    QString line, lookahead;
    int lastIndex = -1;
    bool haveLookahead = false;
    int lookaheadNumber = 0;
    qint64 handled = 0;
    int lastLength = 0;
    for (;;) {
        handled += lastLength;
        if (widget) {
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
            if (!readLine(stream, &line))
                break;
            lineNumber = m_lineNumber;
        }
        lastLength = line.size();

        if (!isComment(line)) {
            if (blankThenAsterisk(trimmedRef(&line, 0, qMin(8, line.size())))) {
                sessionLog.writeLine(line);
                fail(line, lineNumber);
                return false;
            }
            if (overLong(line)) {
                sessionLog.writeLine(line);
                fail(line, lineNumber);
                return false;
            }
        }
        if (trimmedLength(line) < 3)
            continue;
        if (isComment(line)) {
            readPartComment(line);
            continue;
        }
        if (line.size() >= 7 && line.at(0) == QLatin1Char('I') && line.startsWith(QLatin1String("INCLUDE"))) {
            m_includeProblem.clear();
            if (!readInclude(line, stream)) {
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
        if (!readRecord(stream, &lookahead, &haveLookahead)) {
            fail(m_record.trimmed(), m_lineNumber);
            return false;
        }
        lookaheadNumber = m_lineNumber;
        lastLength = m_record.size();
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
            unrecognizedText += m_record;
            unrecognizedText += QLatin1String("\r\n");
            continue;
        }
        kyBdfElementAbstract* card = makeCard(index);
        const bool parsed = card->parse(m_tokens);
        card->fieldWidth = width;
        cards.append(card);
        if (index <= kyBDF_LAST_PROPERTY)
            ++counts[index];
        if (!parsed) {
            fail(m_record, lineNumber);
            unrecognizedText += m_record + QStringLiteral("\r\n");
            finish();
            return false;
        }
    }
    finish();
    return true;
}

namespace {
// The largest expansion of a deflate stream.
constexpr qint64 kMaxInflateRatio = 1032;
} // namespace

bool kyBdfReader::loadFileText(const QString& path, QByteArray* text, QString* error)
{
    text->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open the file %1: %2").arg(path, file.errorString());
        return false;
    }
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
    QTextStream stream(&bytes, QIODevice::ReadOnly);
    // A text that starts like a byte-order mark goes through the stream,
    // which picks its encoding from the mark.
    const uchar first = bytes.isEmpty() ? 0 : uchar(bytes.at(0));
    const bool mayHaveMark = first == 0x00 || first == 0xEF || first == 0xFE || first == 0xFF;
    if (!mayHaveMark) {
        m_text = bytes.constData();
        m_textPos = 0;
        m_textSize = bytes.size();
    }
    const bool ok = readStream(stream, widget);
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
            QVector<kyBdfElementAbstract*> kept;
            for (int i = 0; i < n; ++i) {
                kyBdfElementAbstract* m = cl.at(i);
                int index = -1;
                for (int k = 0; k < kept.size(); ++k) {
                    if (kept.at(k)->isEqual(*m)) {
                        index = k;
                        break;
                    }
                }
                if (index < 0) {
                    index = kept.size();
                    kept.append(m);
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
            QVector<int> partOfKept;
            for (int i = 0; i < all.size(); ++i) {
                kyBdfElementAbstract* card = all.at(i);
                const int id = card->id();
                int part = -1;
                for (int r = 0; r < partRecords.size(); ++r) {
                    if (partRecords.at(r).propertyIds[kind].contains(id)) {
                        part = r;
                        break;
                    }
                }
                int index = -1;
                for (int k = 0; k < list.size(); ++k) {
                    if (partOfKept.at(k) == part && list.at(k)->isEqual(*card)) {
                        index = k;
                        break;
                    }
                }
                if (index < 0) {
                    index = list.size();
                    list.append(card);
                    partOfKept.append(part);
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
        e->renumberNodes(gridMap, gridCount);
        const int kind = cardKind(e->cardName);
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
            const QString type = e->field(2)->stringValue();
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
    for (kyBdfElementAbstract* g : grids) {
        const int cp = g->field(1)->intValue();
        if (cp == 0 || cp == kyBdfUndefinedInt)
            continue;
        const auto found = firstCard.constFind(cp);
        if (found == firstCard.constEnd())
            return;
        const kyBdfElementAbstract* c = coords.at(found.value());
        kyV3d pts[3];
        if (c->cardName.startsWith(QLatin1String("CORD2"))) {
            const int rid = c->field(1)->intValue();
            if (rid != 0 && rid != kyBdfUndefinedInt)
                return;
            for (int p = 0; p < 3; ++p)
                pts[p] = kyV3d(c->field(2 + 3 * p)->floatValue(), c->field(3 + 3 * p)->floatValue(),
                               c->field(4 + 3 * p)->floatValue());
        } else {
            const int first = c->id() == cp ? 1 : 5;
            for (int p = 0; p < 3; ++p) {
                const int ref = c->field(first + p)->intValue();
                if (ref < 1 || ref > grids.size())
                    return;
                const kyBdfElementAbstract* rg = grids.at(ref - 1);
                const int rcp = rg->field(1)->intValue();
                if (rcp != 0 && rcp != kyBdfUndefinedInt)
                    return;
                pts[p] = kyV3d(rg->field(2)->floatValue(), rg->field(3)->floatValue(), rg->field(4)->floatValue());
            }
        }
        const kyV3d& a = pts[0];
        const float x1 = g->field(2)->floatValue();
        const float x2 = g->field(3)->floatValue();
        const float x3 = g->field(4)->floatValue();
        kyV3d basic;
        const QChar type = c->cardName.at(5);
        if (type == QLatin1Char('S')) {
            pointFromSpherical(basic, a, pts[1], pts[2], x1, x2, x3);
        } else {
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
            basic = a + m * local.x + n * local.y + u * local.z;
        }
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
        "verifying stage to trace the correcteness or reading procedure and the procedures of indexes "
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

void kyBdfReader::logUnrecognized(const QString& fileName)
{
    Q_UNUSED(fileName);
    emit viewSignals()->sigAddLogString(
        QStringLiteral("Records from the the input *.bdf file, which haven't been recognized during file reading "
                       "are written to kyln.log file. Information is used on the verifying stage to trace the "
                       "correcteness of reading procedure\r\n"),
        kyLogType(2));
    sessionLog.writeLine(unrecognizedText);
}
