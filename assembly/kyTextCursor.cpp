#include "kyTextCursor.h"

#include "common/kyLocal8Bit.h"
#include "common/kyScanners.h"

#include <cstring>

bool kyTextCursor::key(const char* expected)
{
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

const char* kyTextCursor::tokenStart(const char* from)
{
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
    const float x = real();
    const float y = real();
    const float z = real();
    return kyV3d(x, y, z);
}
