#pragma once
// Walks a NUL-terminated 8-bit text with the shared token scanners, for the
// block readers of the fixture terms, the library and the installed-fixtures
// file. Key and name tokens are cut to 30 characters.

#include "common/kyV3d.h"

#include <QString>

class kyTextCursor
{
public:
    static constexpr int tokenSize = 31;

    explicit kyTextCursor(const char* text) : m_pos(text) {}

    const char* position() const { return m_pos; }
    void setPosition(const char* pos) { m_pos = pos; }

    // Reads the next token and compares it exactly with the key.
    bool key(const char* expected);
    // The next token (at most 30 characters), Latin-1.
    QString token();
    int integer();
    float real();
    kyV3d vector();
    // The next token without consuming it.
    QString peek() const;
    // False once real() or vector() met a number that is not finite ("nan",
    // "inf"): a block that holds one is refused.
    bool finite() const { return m_finite; }

private:
    const char* m_pos;
    bool m_finite = true;
};
