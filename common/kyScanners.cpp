#include "common/kyScanners.h"

#include "common/kyNumberText.h"
#include "common/kyV3d.h"

#include <QString>


namespace {

// Skips separators and returns the extent [begin, end) of the next token.
const char* nextToken(const char* text, const char** begin)
{
    while (isScanSeparator(*text))
        ++text;
    *begin = text;
    while (*text != '\0' && !isScanSeparator(*text))
        ++text;
    return text;
}

// No number any writer produces comes near this length; a longer token is
// no number, and is not copied (a token of a gigabyte would not fit a string).
constexpr qint64 maxNumericToken = 4096;

// The whole token is converted: cutting it (to the 15 characters older files
// were said to hold) would turn 1.2345678901234e-05 into 1.2345678901234.
QString numericToken(const char* begin, const char* end)
{
    if (end - begin > maxNumericToken)
        return QString();
    return QString::fromLatin1(begin, int(end - begin));
}

} // namespace

const char* scanToken(const char* text, char* buffer, int size)
{
    const char* begin = nullptr;
    const char* end = nextToken(text, &begin);
    int n = 0;
    if (size > 1) {
        const int room = size - 1;
        const int len = int(end - begin);
        n = len < room ? len : room;
        for (int i = 0; i < n; ++i)
            buffer[i] = begin[i];
    }
    if (size >= 1)
        buffer[n] = '\0';
    return end;
}

const char* scanInt(const char* text, int* value, bool* number)
{
    const char* begin = nullptr;
    const char* end = nextToken(text, &begin);
    bool ok = false;
    const int v = numericToken(begin, end).toInt(&ok, 10);
    *value = ok ? v : 0;
    if (!ok && number)
        *number = false;
    return end;
}

const char* scanFloat(const char* text, float* value, bool* finite, bool* number)
{
    const char* begin = nullptr;
    const char* end = nextToken(text, &begin);
    const QString token = numericToken(begin, end);
    // "inf" and "nan" convert, but are no number a file may hold.
    if (!kyReadNumberOrZero(token, value) && finite)
        *finite = false;
    float strict = 0.0f;
    if (number && !kyReadFinite(token, &strict))
        *number = false;
    return end;
}

const char* scanV3d(const char* text, kyV3d* value, bool* finite)
{
    text = scanFloat(text, &value->x, finite);
    text = scanFloat(text, &value->y, finite);
    return scanFloat(text, &value->z, finite);
}
