/*
 * Cuts a net file into tokens and turns single tokens into numbers on request. read() loads the
 * bytes and hands them to split(), which records a start and a length per token; the other methods
 * look into those spans and copy no text except to parse a number. Apart from lineOf(), they
 * expect an index below count().
 */
#include "kyCalcNetTokens.h"

#include "common/kyInputFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

bool isSeparator(char c)
{
    return c == '=' || c == ',' || c == '\n' || c == '\r' || c == ' ' || c == '\t';
}

// Created once and kept for the whole process. Under a locale with a decimal comma, plain strtof
// would stop at the point in "1.5".
locale_t cLocale()
{
    static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return loc;
}

} // namespace

bool kyCalcNetTokens::read(const QString& fileName, QString* error)
{
    QByteArray bytes;
    if (kyInputFile::readAll(fileName, kyInputFile::netFileBytes, bytes, error) != kyInputFile::Ok)
        return false;
    // Reached only after a full read, so a failed one leaves the earlier tokens in place.
    split(bytes);
    return true;
}

void kyCalcNetTokens::split(const QByteArray& bytes)
{
    m_bytes = bytes;
    const int nul = m_bytes.indexOf('\0');
    if (nul >= 0)
        m_bytes.truncate(nul);
    m_start.clear();
    m_length.clear();
    const char* d = m_bytes.constData();
    const int n = m_bytes.size();
    int i = 0;
    while (i < n) {
        while (i < n && isSeparator(d[i]))
            ++i;
        const int s = i;
        while (i < n && !isSeparator(d[i]))
            ++i;
        // Runs of separators yield no empty token; s equals i only when the bytes end in
        // separators.
        if (i > s) {
            m_start.push_back(s);
            m_length.push_back(i - s);
        }
    }
}

bool kyCalcNetTokens::equals(int i, const char* text) const
{
    const size_t len = std::strlen(text);
    return static_cast<size_t>(m_length[i]) == len && std::memcmp(data(i), text, len) == 0;
}

// Finds the text anywhere in the token, so "QuadrangleId:" matches "QuadrangleId" too. A token
// shorter than the text never enters the loop.
bool kyCalcNetTokens::contains(int i, const char* text) const
{
    const int len = static_cast<int>(std::strlen(text));
    const char* d = data(i);
    for (int s = 0; s + len <= m_length[i]; ++s)
        if (std::memcmp(d + s, text, len) == 0)
            return true;
    return false;
}

int kyCalcNetTokens::toInt(int i) const
{
    char buf[32];
    const int len = m_length[i];
    if (len <= 0 || len >= int(sizeof buf))
        return 0;
    std::memcpy(buf, data(i), len);
    buf[len] = 0;
    char* end = nullptr;
    const long long v = std::strtoll(buf, &end, 10);
    // The whole token must be a number within int: "12.0" and "3000000000" both read as 0.
    if (end != buf + len || v < -2147483648LL || v > 2147483647LL)
        return 0;
    return static_cast<int>(v);
}

float kyCalcNetTokens::toFloat(int i) const
{
    char buf[64];
    const int len = m_length[i];
    if (len <= 0 || len >= int(sizeof buf))
        return 0.0f;
    std::memcpy(buf, data(i), len);
    buf[len] = 0;
    char* end = nullptr;
    // "1e50" comes back as infinity and is passed on, which is what nonFinite() relies on.
    const float v = strtof_l(buf, &end, cLocale());
    return end == buf + len ? v : 0.0f;
}

bool kyCalcNetTokens::nonFinite(int i) const
{
    const float v = toFloat(i);
    return !std::isfinite(v);
}

int kyCalcNetTokens::lineOf(int i) const
{
    if (m_start.empty() || i < 0)
        return 1;
    const size_t k = std::min(static_cast<size_t>(i), m_start.size() - 1);
    const char* d = m_bytes.constData();
    // Counting '\n' alone makes a CR LF pair one line end.
    return int(std::count(d, d + m_start[k], '\n')) + 1;
}
