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
    // False once integer(), real() or vector() met a token that is no finite
    // number of its kind ("6x7.5", "nan", "inf", 1e39, "2.5" for an integer):
    // a block that holds one is refused.
    bool numbersRead() const { return m_badNumber == nullptr; }
    // Where the first such token starts; null while there is none.
    const char* badNumber() const { return m_badNumber; }
    // Where a refused block broke: the first token that is no number, else
    // the start of the last token read (a key that did not match).
    const char* failure() const { return m_badNumber ? m_badNumber : m_lastToken; }

private:
    // The start of the token after `from`.
    static const char* tokenStart(const char* from);

    const char* m_pos;
    const char* m_lastToken = m_pos;
    const char* m_badNumber = nullptr;
};
