/*
 * Decodes file-name bytes by checking the whole string for well-formed UTF-8 and falling back to
 * Latin-1, which has a character for each byte value, so the fallback cannot fail.
 */
#include "common/kyFileNameBytes.h"

bool kyIsValidUtf8(const char* bytes, qint64 size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* const end = p + size;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
        // C0 and C1 could only begin overlong forms, so they end in the last branch, as do stray
        // continuation bytes 80 to BF.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                lo = 0xA0; // no overlong forms
            else if (c == 0xED)
                hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F; // nothing above U+10FFFF
        } else {
            return false;
        }
        // Tested before the following bytes are read: E2 82 at the end has 2 bytes left and more =
        // 2, so it is refused.
        if (end - p <= more)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (int k = 2; k <= more; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF)
                return false;
        p += more + 1;
    }
    return true;
}

QString kyFileNameFromBytes(const QByteArray& bytes)
{
    if (kyIsValidUtf8(bytes.constData(), bytes.size()))
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}
