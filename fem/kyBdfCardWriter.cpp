/*
 * Formats single bulk-data fields and appends them to the caller's card text. Reals first go
 * through "%.4f", and exponentField8 takes over when the fixed form does not fit or would lose
 * digits. The wrapped writers append a value and then let wrapStep move the caller's counter, so
 * one counter must follow a card from value to value.
 */
#include "kyBdfCardWriter.h"

#include <cmath>

namespace {

void wrapStep(QByteArray& out, int indent, int& counter)
{
    // The continuation field counts too: with indent 3 a new line starts with 24 blanks and
    // counter 3, leaving room for five values. The test is for equality, so indent has to stay
    // below 8.
    ++counter;
    if (counter == 8) {
        out += "\r\n        ";
        for (int k = 1; k < indent; ++k)
            out += "        ";
        counter = indent;
    }
}

QByteArray exponentField8(float x)
{
    // d.dddde+XX -> blanks removed, a leading exponent zero dropped, then the
    // last mantissa digits and the "e" removed until 8 characters remain.
    QByteArray text = QString::asprintf("%.4e", double(x)).toLatin1();
    text.replace(' ', QByteArray());
    const int e = text.indexOf('e');
    if (e < 0)
        return text;
    if (e + 2 < text.size() && text.at(e + 2) == '0')
        text.remove(e + 2, 1);
    // 12345678 gives "1.2346e+7", one too long, so just the "e" goes: "1.2346+7". -12345678 is two
    // too long and also loses a digit: "-1.234+7". Digits are cut here, not rounded.
    const int excess = text.size() - 8;
    if (excess > 0)
        text.remove(e + 1 - excess, excess);
    return text;
}

} // namespace

void writeBdfReal8(QByteArray& out, float x)
{
    QByteArray text = QString::asprintf("%.4f", double(x)).toLatin1();
    const int point = text.indexOf('.');
    // Small non-zero values keep their digits in the exponent form: 4 fixed
    // decimals would turn 1.2e-4 into 0.0001 and 4e-5 into 0.0000.
    const bool small = x != 0.0f && std::fabs(x) < 0.1f;
    // 1234567 has its point at index 7 and still fits as "1234567."; 12345678 does not. Infinity
    // and NaN have no point and end up as padded words.
    if (point < 0 || point > 7 || small)
        text = exponentField8(x);
    while (text.size() < 8)
        text += ' ';
    out += text.left(8);
}

void writeBdfReal16(QByteArray& out, float x)
{
    out += QString::asprintf("%-16e", double(x)).toLatin1();
}

void writeBdfReal8OrBlank(QByteArray& out, float x)
{
    if (std::fabs(x) > 1e-5f)
        writeBdfReal8(out, x);
    else
        out += "        ";
}

void writeBdfInt8OrBlank(QByteArray& out, int n)
{
    // Zero, negative ids and the undefined marker -999999 all become blanks.
    if (n > 0)
        out += QString::asprintf("%-8d", n).toLatin1();
    else
        out += "        ";
}

void writeBdfReal8Wrapped(QByteArray& out, float x, int indent, int& counter)
{
    writeBdfReal8(out, x);
    wrapStep(out, indent, counter);
}

void writeBdfInt8Wrapped(QByteArray& out, int n, int indent, int& counter)
{
    out += QString::asprintf("%-8d", n).toLatin1();
    wrapStep(out, indent, counter);
}

QString bdfImpliedExponentText(float x)
{
    QString text = QString::asprintf("%e", double(x));
    text.remove(QLatin1Char('e'));
    text.remove(QLatin1Char('E'));
    return text;
}
