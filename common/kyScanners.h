#pragma once
// Token scanners over a NUL-terminated 8-bit text held in memory. Each reads
// the next token and returns the position after it, ready for the next call.
// Separators are TAB, LF, CR, blank, comma and equals sign; every other byte
// (bytes above 127 included) belongs to a token. The scanners never fail: at
// the end of the text they give an empty token or 0 and keep returning the
// position of the NUL. Numbers are read in the C locale; a token that is no
// complete number reads as 0.

class kyV3d;

// True for the six separator characters.
inline bool isScanSeparator(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 64 && ((0x2000100100002600ULL >> u) & 1ULL);
}

// Copies the next token into buffer (at most size - 1 characters, the rest of
// the token is consumed and dropped) and terminates it with NUL. Returns the
// position of the character that ended the token (a separator or the NUL).
const char* scanToken(const char* text, char* buffer, int size);

// The next token as a base-10 int (0 when it is no integer in the 32-bit
// range). When number is given, it becomes false for such a token (a reader
// that needs a number refuses it); it is left as it was otherwise.
const char* scanInt(const char* text, int* value, bool* number = nullptr);

// The next token as a float (0 when it is no finite number in the float
// range: "inf" and "nan" read as 0). When finite is given, it becomes false
// for a token that is a number but no finite float ("nan", "inf", 1e39), which
// a reader that needs a number refuses; it is left as it was otherwise. When
// number is given, it becomes false for every token that is no finite float
// ("6x7.5", an empty token at the end of the text, "nan", 1e39).
const char* scanFloat(const char* text, float* value, bool* finite = nullptr, bool* number = nullptr);

// Three tokens read as by scanFloat into x, y and z.
const char* scanV3d(const char* text, kyV3d* value, bool* finite = nullptr);
