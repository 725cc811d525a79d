/*
 * Reads text token by token, each read moving the position and noting where its token started. A
 * bad number does not stop the reading: its place is kept, so a block reader can run through the
 * values and ask once at the end. The static helpers turn such a place into the words of a
 * message.
 */
#include "kyTextCursor.h"

#include "common/kyLocal8Bit.h"
#include "common/kyScanners.h"

#include <algorithm>
#include <cstring>

bool kyTextCursor::key(const char* expected)
{
    // The token is consumed even when it does not match, and failure() then points at its start.
    char buffer[tokenSize];
    m_lastToken = tokenStart(m_pos);
    m_pos = scanToken(m_pos, buffer, tokenSize);
    return std::strcmp(buffer, expected) == 0;
}

QString kyTextCursor::token()
{
    char buffer[tokenSize];
    m_lastToken = tokenStart(m_pos);
    m_pos = scanToken(m_pos, buffer, tokenSize);
    return kyFromLocal8Bit(buffer, static_cast<int>(std::strlen(buffer)));
}

QString kyTextCursor::peek() const
{
    char buffer[tokenSize];
    scanToken(m_pos, buffer, tokenSize);
    return kyFromLocal8Bit(buffer, static_cast<int>(std::strlen(buffer)));
}

QString kyTextCursor::wholeNumberAt(const char* at)
{
    if (!at)
        return QString();
    at = tokenStart(at);
    const char* p = at;
    if (*p == '+' || *p == '-')
        ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (p == digits || (*p != '\0' && !isScanSeparator(*p)))
        return QString();
    // The sign is not counted. A minus with 40 digits is shown as the minus, the first 20 digits
    // and the number 40, while up to 30 digits are shown in full.
    const qint64 count = p - digits;
    if (count <= 30)
        return QString::fromLatin1(at, int(p - at));
    return QStringLiteral("%1... (a number of %2 digits)").arg(QString::fromLatin1(at, int(digits - at) + 20)).arg(count);
}

const char* kyTextCursor::tokenStart(const char* from)
{
    // The loop has no end check of its own and relies on the closing NUL not being a separator.
    while (isScanSeparator(*from))
        ++from;
    return from;
}

int kyTextCursor::integer()
{
    int value = 0;
    bool number = true;
    m_lastToken = tokenStart(m_pos);
    m_pos = scanInt(m_pos, &value, &number);
    // Only the first bad token is kept, so a later one cannot hide where the block really broke.
    if (!number && !m_badNumber)
        m_badNumber = m_lastToken;
    return value;
}

float kyTextCursor::real()
{
    float value = 0.0f;
    bool number = true;
    m_lastToken = tokenStart(m_pos);
    m_pos = scanFloat(m_pos, &value, &number, &number);
    if (!number && !m_badNumber)
        m_badNumber = m_lastToken;
    return value;
}

kyV3d kyTextCursor::vector()
{
    // Separate statements fix the order x, y, z; as arguments of one call the reads could run in
    // any order.
    const float x = real();
    const float y = real();
    const float z = real();
    return kyV3d(x, y, z);
}

int kyTextCursor::lineOf(const char* start, const char* end, const char* at)
{
    const char* stop = std::min(std::max(at, start), end);
    // The end of the text is on its last line, not on one after its last
    // line end.
    if (stop == end && stop > start && stop[-1] == '\n')
        --stop;
    return 1 + int(std::count(start, stop, '\n'));
}

QString kyTextCursor::shownToken(const char* end, const char* at)
{
    if (at < end && *at == '\0')
        return QStringLiteral("a NUL byte");
    kyTextCursor cursor(at);
    const QString text = cursor.token();
    return text.isEmpty() ? QStringLiteral("\"%1\"").arg(QLatin1Char(*at)) : QStringLiteral("\"%1\"").arg(text);
}

QString kyTextCursor::brokenBlock(const char* start, const char* end, const char* at, const QString& where)
{
    // This test comes first because the terminating NUL stands at end and would otherwise be
    // reported as a NUL byte of the file.
    if (at >= end)
        return QStringLiteral("the file ends inside ") + where;
    if (*at == '\0')
        return QStringLiteral("a NUL byte stands in ") + where;
    // A line of the file holds a key and then its values, so a token that
    // starts its line is a key that is not the one expected, any other a
    // value that is no number.
    kyTextCursor token(at);
    const QString text = token.token();
    // Goes back to the start of the line and checks that only separators lie before the token. In
    // "partIndex=abc" the key stands before "abc", so "abc" is reported as a value that is no
    // number.
    const char* lineStart = at;
    while (lineStart > start && lineStart[-1] != '\n' && lineStart[-1] != '\r')
        --lineStart;
    bool firstOnLine = true;
    for (const char* p = lineStart; p < at; ++p)
        firstOnLine = firstOnLine && isScanSeparator(*p);
    if (firstOnLine)
        return QStringLiteral("%1 has \"%2\" where another line is expected").arg(where, text);
    return QStringLiteral("\"%1\" is not a number (%2)").arg(text, where);
}
