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

    // For the messages of the block readers, on a text that runs from start
    // to end (a NUL before end is a byte of the file):
    // the line (counted from 1) that holds at (the end: the last line);
    static int lineOf(const char* start, const char* end, const char* at);
    // what stands at a place where the text should have ended or another
    // block begun: "a NUL byte", else the token there in quotes;
    static QString shownToken(const char* end, const char* at);
    // the whole number (a sign and digits, whatever its size) that stands
    // at `at`, shown (a long one by its start and its number of digits);
    // empty when the token there is no whole number;
    static QString wholeNumberAt(const char* at);
    // why a block (named by where: "fixture block 2 of 3") that broke at
    // `at` is refused: the file ends inside it, a NUL byte stands in it, a
    // line starts with another key than the one expected, or a value is no
    // number.
    static QString brokenBlock(const char* start, const char* end, const char* at, const QString& where);

private:
    // The start of the token after `from`.
    static const char* tokenStart(const char* from);

    const char* m_pos;
    const char* m_lastToken = m_pos;
    const char* m_badNumber = nullptr;
};
