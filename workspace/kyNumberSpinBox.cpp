#include "kyNumberSpinBox.h"

#include "common/kyNumberText.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include <cmath>

kyNumberSpinBox::kyNumberSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
    , m_entry(this, {[this](const QString& text, QString* why) {
                         double v = 0.0;
                         return readsAsValue(text, &v, why);
                     },
                     [this] { setValue(value()); }, [this] { return textFromValue(value()); },
                     [this](const QString& message) { emit refused(message); }})
{
    // The value follows a finished entry only.
    setKeyboardTracking(false);
}

bool kyNumberSpinBox::readsAsValue(const QString& text, double* value, QString* why) const
{
    const QString t = kyNumberFieldEntry::typedPart(text, prefix(), suffix());
    double v = 0.0;
    if (!kyReadTypedNumber(t, &v, why))
        return false;
    if (v < minimum() || v > maximum()) {
        if (why)
            *why = QStringLiteral("\"%1\" lies outside this field's range, %2 to %3")
                       .arg(t, textFromValue(minimum()), textFromValue(maximum()));
        return false;
    }
    // The field holds its number of decimals: a number with more would be
    // changed, which is said, never done in silence. A number typed with no
    // more decimals is, read, the very number the field makes of it.
    const double scale = std::pow(10.0, decimals());
    const double steps = v * scale;
    const double held = std::round(steps) / scale;
    if (std::fabs(held - v) > 1e-12 * std::fabs(v)) {
        if (why)
            *why = QStringLiteral("\"%1\" has more decimals than the %2 this field keeps: it would become %3")
                       .arg(t, kyNumberFieldEntry::decimalsText(decimals()), textFromValue(held));
        return false;
    }
    *value = held;
    return true;
}

QValidator::State kyNumberSpinBox::validate(QString& text, int& pos) const
{
    (void)pos;
    return m_entry.validate(text);
}

double kyNumberSpinBox::valueFromText(const QString& text) const
{
    double v = value();
    readsAsValue(text, &v);
    return v;
}

QString kyNumberSpinBox::textFromValue(double value) const
{
    // The user's locale's form without group separators, which reads back as
    // the same number in every locale ("0,050" under German, where "0.050"
    // could be taken for fifty).
    return kyShownNumber(value, 'f', decimals());
}

void kyNumberSpinBox::fixup(QString& text) const
{
    // Nothing is guessed: the toolkit's fixup drops separators it does not
    // expect and would make "0,05" 5.
    (void)text;
}

void kyNumberSpinBox::stepBy(int steps)
{
    if (m_entry.refusePending())
        return;
    QDoubleSpinBox::stepBy(steps);
}

bool kyNumberSpinBox::takeEntry()
{
    if (m_entry.refusePending())
        return false;
    interpretText();
    return true;
}

void kyNumberSpinBox::keyPressEvent(QKeyEvent* event)
{
    if (!m_entry.keyPress(event))
        QDoubleSpinBox::keyPressEvent(event);
}

void kyNumberSpinBox::focusOutEvent(QFocusEvent* event)
{
    if (m_entry.keepsTextOnFocusOut(event))
        QWidget::focusOutEvent(event);
    else
        QDoubleSpinBox::focusOutEvent(event);
}
