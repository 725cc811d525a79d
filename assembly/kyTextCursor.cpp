#include "kyTextCursor.h"

#include "common/kyLocal8Bit.h"
#include "common/kyScanners.h"

#include <cstring>

bool kyTextCursor::key(const char* expected)
{
    char buffer[tokenSize];
    m_pos = scanToken(m_pos, buffer, tokenSize);
    return std::strcmp(buffer, expected) == 0;
}

QString kyTextCursor::token()
{
    char buffer[tokenSize];
    m_pos = scanToken(m_pos, buffer, tokenSize);
    return kyFromLocal8Bit(buffer, static_cast<int>(std::strlen(buffer)));
}

QString kyTextCursor::peek() const
{
    char buffer[tokenSize];
    scanToken(m_pos, buffer, tokenSize);
    return kyFromLocal8Bit(buffer, static_cast<int>(std::strlen(buffer)));
}

int kyTextCursor::integer()
{
    int value = 0;
    m_pos = scanInt(m_pos, &value);
    return value;
}

float kyTextCursor::real()
{
    float value = 0.0f;
    m_pos = scanFloat(m_pos, &value, &m_finite);
    return value;
}

kyV3d kyTextCursor::vector()
{
    kyV3d value;
    m_pos = scanV3d(m_pos, &value, &m_finite);
    return value;
}
