#include "common/kyNumberText.h"

#include <QLocale>
#include <QRegularExpression>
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

QString kyShownNumber(double value, char format, int precision)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, format, precision);
}

QString kyShownNumber(double value, int width, char format, int precision)
{
    return kyShownNumber(value, format, precision).rightJustified(width, QLatin1Char(' '));
}

QString kyShownTriple(double x, double y, double z, int width, int precision)
{
    const QString gap = QLocale().decimalPoint() == QLatin1Char(',') ? QStringLiteral("; ") : QStringLiteral(", ");
    return kyShownNumber(x, width, 'f', precision) + gap + kyShownNumber(y, width, 'f', precision) + gap
           + kyShownNumber(z, width, 'f', precision);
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

// A number in the user's locale as a refusal shows it: no group
// separators, as few digits as read back.
QString localText(double v)
{
    return kyShownNumber(v, 'g', QLocale::FloatingPointShortest);
}

QString cText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// The name of the user's locale's form ("German"), or "the locale's".
QString localeFormName()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QStringLiteral("the locale's form");
    return QStringLiteral("the form of ") + QLocale::languageToString(locale.language());
}

// Whether the text is written as a number in the C form or with the
// locale's decimal point (so that a conversion that fails on it failed on
// its size, not its form), and whether its digits before the exponent
// hold one that is not 0.
bool numberShaped(const QString& t, bool* nonZero)
{
    static const QRegularExpression shape(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    QString c = t;
    const QString point = QLocale().decimalPoint();
    if (point != QStringLiteral(".") && !c.contains(QLatin1Char('.')))
        c.replace(point, QStringLiteral("."));
    const QRegularExpressionMatch m = shape.match(c);
    if (!m.hasMatch())
        return false;
    *nonZero = m.captured(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
    return true;
}

enum class Fault { None, Empty, NoNumber, Grouped, Ambiguous, TooLarge, TooSmall, NotWhole };

QString faultText(Fault fault, const QString& t, double a, double b)
{
    const QString q = QStringLiteral("\"") + t + QStringLiteral("\"");
    switch (fault) {
    case Fault::None: break;
    case Fault::Empty: return QStringLiteral("an empty field is no number (type one such as %1)").arg(kyTypedNumberForms());
    case Fault::NoNumber:
        return QStringLiteral("%1 is no number (type one such as %2)").arg(q, kyTypedNumberForms());
    case Fault::Grouped:
        return QStringLiteral("%1 holds a group separator, which a number field does not take (type %2)")
            .arg(q, localText(a));
    case Fault::Ambiguous:
        return QStringLiteral("%1 reads as %2 in the C form and as %3 in %4: type the one meant, %2 or %5")
            .arg(q, cText(a), localText(b), localeFormName(), cText(b));
    case Fault::TooLarge: return QStringLiteral("%1 is too large to be held").arg(q);
    case Fault::TooSmall: return QStringLiteral("%1 is too small to be held: it would be taken as 0").arg(q);
    case Fault::NotWhole: return QStringLiteral("%1 is no whole number").arg(q);
    }
    return QString();
}

// The typed text read as a double; float narrows the range to a float's.
Fault readTypedDouble(const QString& t, double* value, bool asFloat, double* other)
{
    if (t.isEmpty())
        return Fault::Empty;
    bool inC = false, inLocale = false, grouped = false;
    const double c = t.toDouble(&inC);
    const double local = typedLocale().toDouble(t, &inLocale);
    double withGroups = QLocale().toDouble(t, &grouped);
    // Only a text that a person would write with group separators counts as
    // grouped: its first group is 1 to 3 digits without a leading 0 ("0.175"
    // is no thousands of anything).
    if (grouped) {
        const QRegularExpression lead(QStringLiteral("^[+-]?[1-9]\\d{0,2}")
                                      + QRegularExpression::escape(QLocale().groupSeparator()));
        if (!lead.match(t).hasMatch())
            grouped = false;
    }
    if (inC && grouped && withGroups != c) {
        *value = c;
        *other = withGroups;
        return Fault::Ambiguous;
    }
    double v = inC ? c : local;
    if (!inC && !inLocale) {
        if (grouped && std::isfinite(withGroups)) {
            *value = withGroups;
            return Fault::Grouped;
        }
        bool nonZero = false;
        if (!numberShaped(t, &nonZero))
            return Fault::NoNumber;
        // Shaped as a number but not read: beyond the range of a double,
        // or so small that it is 0.
        if (std::isinf(c) || std::isinf(local))
            return Fault::TooLarge;
        if (!nonZero)
            return Fault::NoNumber;
        return Fault::TooSmall;
    }
    if (!std::isfinite(v) || (asFloat && !std::isfinite(float(v)))) {
        // "inf" and "nan" are words, not numbers too large.
        bool nonZero = false;
        return numberShaped(t, &nonZero) ? Fault::TooLarge : Fault::NoNumber;
    }
    if ((v == 0.0 || (asFloat && float(v) == 0.0f))) {
        bool nonZero = false;
        if (numberShaped(t, &nonZero) && nonZero)
            return Fault::TooSmall;
        v = 0.0 * v; // keeps the sign of "-0"
    }
    *value = v;
    return Fault::None;
}

bool readTyped(const QString& text, double* value, bool asFloat, QString* why)
{
    const QString t = text.trimmed();
    double v = 0.0, other = 0.0;
    const Fault fault = readTypedDouble(t, &v, asFloat, &other);
    if (fault != Fault::None) {
        if (why)
            *why = faultText(fault, t, v, other);
        return false;
    }
    *value = v;
    return true;
}

} // namespace

QString kyTypedNumberForms()
{
    const QString c = QStringLiteral("1.5");
    const QString local = QLocale().toString(1.5);
    return local == c ? c : c + QStringLiteral(" or ") + local;
}

bool kyReadTypedNumber(const QString& text, double* value, QString* why)
{
    return readTyped(text, value, false, why);
}

bool kyReadTypedNumber(const QString& text, float* value, QString* why)
{
    double d = 0.0;
    if (!readTyped(text, &d, true, why))
        return false;
    *value = float(d);
    return true;
}

bool kyReadTypedInteger(const QString& text, int* value, QString* why)
{
    const QString t = text.trimmed();
    bool ok = false;
    int v = t.toInt(&ok);
    if (!ok)
        v = typedLocale().toInt(t, &ok);
    if (ok) {
        *value = v;
        return true;
    }
    if (why) {
        // Why it is no whole number: as the number reader sees it, or a
        // number with a fraction or beyond the range of a whole number.
        double d = 0.0, other = 0.0;
        const Fault fault = readTypedDouble(t, &d, false, &other);
        const QString wholeForms = QStringLiteral(" (type one such as 12)");
        if (fault == Fault::Empty)
            *why = QStringLiteral("an empty field is no whole number") + wholeForms;
        else if (fault == Fault::NoNumber)
            *why = QStringLiteral("\"%1\" is no whole number").arg(t) + wholeForms;
        else if (fault != Fault::None)
            *why = faultText(fault, t, d, other);
        else if (d == std::floor(d) && std::fabs(d) < 1e300)
            *why = std::fabs(d) > 2147483647.0 ? faultText(Fault::TooLarge, t, d, 0.0)
                                               : QStringLiteral("\"%1\" is no whole number (type %2)").arg(t, cText(d));
        else
            *why = faultText(Fault::NotWhole, t, d, 0.0) + wholeForms;
    }
    return false;
}
