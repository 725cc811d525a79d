#include "common/kyNumberText.h"

#include <QStringRef>

#include <cmath>

namespace {

// Qt's conversions read "nan" and "inf" as numbers; no file of the system
// holds one where a number is asked for.
template <class Text, class Number>
bool readFinite(const Text& token, Number* value, Number (Text::*convert)(bool*) const)
{
    bool ok = false;
    const Number v = (token.*convert)(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

} // namespace

QString kyShortestFloatText(float value)
{
    for (int digits = 6; digits < 9; ++digits) {
        const QString text = QString::number(double(value), 'g', digits);
        bool ok = false;
        if (text.toFloat(&ok) == value && ok)
            return text;
    }
    return QString::number(double(value), 'g', 9);
}

bool kyReadFinite(const QByteArray& token, float* value)
{
    return readFinite(token, value, &QByteArray::toFloat);
}

bool kyReadFinite(const QByteArray& token, double* value)
{
    return readFinite(token, value, &QByteArray::toDouble);
}

bool kyReadFinite(const QString& token, float* value)
{
    return readFinite(token, value, &QString::toFloat);
}

bool kyReadFinite(const QString& token, double* value)
{
    return readFinite(token, value, &QString::toDouble);
}

bool kyReadFinite(const QStringRef& token, float* value)
{
    return readFinite(token, value, &QStringRef::toFloat);
}

bool kyReadFinite(const QStringRef& token, double* value)
{
    return readFinite(token, value, &QStringRef::toDouble);
}

bool kyReadNumberOrZero(const QString& token, float* value)
{
    bool ok = false;
    // As a double, so that a number beyond the float range is told from
    // text that is no number.
    const double d = token.toDouble(&ok);
    const float f = float(d);
    const bool finite = std::isfinite(d) && std::isfinite(f);
    *value = ok && finite ? f : 0.0f;
    return !ok || finite;
}
