/*
 * An integer spin box that judges typed text as a whole and refuses what it cannot take. The entry
 * helper m_entry decides on validation, keys and focus loss; it gets callbacks to read the text,
 * restore the current value and announce a refusal. Stepping and takeEntry ask it first whether a
 * refusal is pending.
 */
#include "kyIntegerSpinBox.h"

#include "common/kyNumberText.h"

#include <QFocusEvent>
#include <QKeyEvent>

kyIntegerSpinBox::kyIntegerSpinBox(QWidget* parent)
    : QSpinBox(parent)
    , m_entry(this, {[this](const QString& text, QString* why) {
                         int v = 0;
                         return readsAsValue(text, &v, why);
                     },
                     [this] { setValue(value()); }, [this] { return textFromValue(value()); },
                     [this](const QString& message) { emit refused(message); }})
{
    // Holds valueChanged back while digits are being typed, so listeners see the finished entry
    // instead of each partial number.
    setKeyboardTracking(false);
}

bool kyIntegerSpinBox::readsAsValue(const QString& text, int* value, QString* why) const
{
    const QString t = kyNumberFieldEntry::typedPart(text, prefix(), suffix());
    int v = 0;
    if (!kyReadTypedInteger(t, &v, why))
        return false;
    if (v < minimum() || v > maximum()) {
        if (why)
            *why = QStringLiteral("\"%1\" lies outside this field's range, %2 to %3")
                       .arg(t)
                       .arg(minimum())
                       .arg(maximum());
        return false;
    }
    *value = v;
    return true;
}

QValidator::State kyIntegerSpinBox::validate(QString& text, int& pos) const
{
    (void)pos;
    return m_entry.validate(text);
}

int kyIntegerSpinBox::valueFromText(const QString& text) const
{
    // Text that does not read as a value in range yields the current value, because readsAsValue
    // leaves v untouched on failure.
    int v = value();
    readsAsValue(text, &v);
    return v;
}

QString kyIntegerSpinBox::textFromValue(int value) const
{
    // Plain digits, without the locale's group separators.
    return QString::number(value);
}

// Deliberately empty: the text stays as typed, with no correction by the base class.
void kyIntegerSpinBox::fixup(QString& text) const
{
    (void)text;
}

void kyIntegerSpinBox::stepBy(int steps)
{
    if (m_entry.refusePending())
        return;
    QSpinBox::stepBy(steps);
}

bool kyIntegerSpinBox::takeEntry()
{
    if (m_entry.refusePending())
        return false;
    // Makes the base class take the typed text over now, which goes through valueFromText.
    interpretText();
    return true;
}

void kyIntegerSpinBox::keyPressEvent(QKeyEvent* event)
{
    if (!m_entry.keyPress(event))
        QSpinBox::keyPressEvent(event);
}

void kyIntegerSpinBox::focusOutEvent(QFocusEvent* event)
{
    // Bypasses QSpinBox's handler, which would interpret the text and replace it; the widget's own
    // focus handling still runs.
    if (m_entry.keepsTextOnFocusOut(event))
        QWidget::focusOutEvent(event);
    else
        QSpinBox::focusOutEvent(event);
}
