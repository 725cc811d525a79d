#include "common/kyNumberText.h"

#include <QLocale>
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

namespace {

// The user's locale as a field reads it: without group separators, which
// would make "1.000" a thousand in one locale and one in the other.
QLocale typedLocale()
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    return locale;
}

bool readTypedDouble(const QString& text, double* value)
{
    const QString t = text.trimmed();
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok)
        v = typedLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

} // namespace

bool kyReadTypedNumber(const QString& text, double* value)
{
    return readTypedDouble(text, value);
}

bool kyReadTypedNumber(const QString& text, float* value)
{
    double d = 0.0;
    if (!readTypedDouble(text, &d) || !std::isfinite(float(d)))
        return false;
    *value = float(d);
    return true;
}

bool kyReadTypedInteger(const QString& text, int* value)
{
    const QString t = text.trimmed();
    bool ok = false;
    int v = t.toInt(&ok);
    if (!ok)
        v = typedLocale().toInt(t, &ok);
    if (!ok)
        return false;
    *value = v;
    return true;
}
