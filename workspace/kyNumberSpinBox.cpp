#include "kyNumberSpinBox.h"

#include "common/kyNumberText.h"
#include "common/kyPromptService.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <cmath>

namespace {

// The typed part of a spin box's text: without its prefix and suffix.
QString typedPart(const QString& text, const QString& prefix, const QString& suffix)
{
    QString t = text;
    if (!prefix.isEmpty() && t.startsWith(prefix))
        t.remove(0, prefix.size());
    if (!suffix.isEmpty() && t.endsWith(suffix))
        t.chop(suffix.size());
    return t.trimmed();
}

QString upperFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

} // namespace

namespace {

QString labelText(const QLabel* label)
{
    return label->text().remove(QLatin1Char('&')).trimmed();
}

// The label just before the field in the layout that holds it: the cell to
// its left in a grid, the label of its row in a form, the widget before it
// in a row.
const QLabel* labelBeside(const QLayout* layout, const QWidget* field)
{
    const int at = layout->indexOf(const_cast<QWidget*>(field));
    if (at < 0)
        return nullptr;
    if (const auto* form = qobject_cast<const QFormLayout*>(layout))
        return qobject_cast<QLabel*>(form->labelForField(const_cast<QWidget*>(field)));
    if (const auto* grid = qobject_cast<const QGridLayout*>(layout)) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        for (int c = column - 1; c >= 0; --c)
            if (QLayoutItem* item = grid->itemAtPosition(row, c))
                if (const auto* label = qobject_cast<QLabel*>(item->widget()))
                    return label;
        return nullptr;
    }
    for (int k = at - 1; k >= 0; --k)
        if (const auto* label = qobject_cast<QLabel*>(layout->itemAt(k)->widget()))
            return label;
    return nullptr;
}

} // namespace

QString kyNumberFields::fieldName(const QAbstractSpinBox* field)
{
    QWidget* parent = field->parentWidget();
    if (parent) {
        for (const QLabel* label : parent->findChildren<QLabel*>())
            if (label->buddy() == field)
                return labelText(label);
        QList<QLayout*> layouts = parent->findChildren<QLayout*>();
        if (parent->layout())
            layouts.prepend(parent->layout());
        for (const QLayout* layout : layouts)
            if (const QLabel* label = labelBeside(layout, field))
                if (!labelText(label).isEmpty())
                    return labelText(label);
    }
    return field->accessibleName();
}

QString kyNumberFields::sayRefusal(QAbstractSpinBox* field, const QString& why, const QString& kept)
{
    QString name = fieldName(field);
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    const QString said = name.isEmpty() ? upperFirst(why) : name + QStringLiteral(": ") + why;
    const QString message = said + QStringLiteral(". The field keeps ") + kept + QStringLiteral(".");
    QWidget* window = field->window();
    const QString title = window && !window->windowTitle().isEmpty() ? window->windowTitle()
                                                                      : QStringLiteral("Number field");
    prompts().warning(window, title, message);
    return message;
}

kyNumberSpinBox::kyNumberSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    // The value follows a finished entry only.
    setKeyboardTracking(false);
}

bool kyNumberSpinBox::readsAsValue(const QString& text, double* value, QString* why) const
{
    const QString t = typedPart(text, prefix(), suffix());
    double v = 0.0;
    if (!kyReadTypedNumber(t, &v, why))
        return false;
    // The field holds its number of decimals; a number that would be 0 at
    // them is refused as too small, not taken as 0.
    const double scale = std::pow(10.0, decimals());
    const double rounded = std::round(v * scale) / scale;
    if (rounded == 0.0 && v != 0.0) {
        if (why)
            *why = QStringLiteral("\"%1\" is too small for this field, which keeps %2 decimals: it would be "
                                  "taken as 0")
                       .arg(t)
                       .arg(decimals());
        return false;
    }
    if (rounded < minimum() || rounded > maximum()) {
        if (why)
            *why = QStringLiteral("\"%1\" lies outside this field's range, %2 to %3")
                       .arg(t, textFromValue(minimum()), textFromValue(maximum()));
        return false;
    }
    *value = rounded;
    return true;
}

QValidator::State kyNumberSpinBox::validate(QString& text, int& pos) const
{
    (void)pos;
    double v = 0.0;
    // Anything may be typed; what is no value is refused when the entry ends.
    return readsAsValue(text, &v) ? QValidator::Acceptable : QValidator::Intermediate;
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
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals());
}

void kyNumberSpinBox::fixup(QString& text) const
{
    // Nothing is guessed: the toolkit's fixup drops separators it does not
    // expect and would make "0,05" 5.
    (void)text;
}

bool kyNumberSpinBox::refusePending()
{
    const QString text = lineEdit()->displayText();
    QString why;
    double v = 0.0;
    if (readsAsValue(text, &v, &why)) {
        m_lastRefusal.clear();
        return false;
    }
    if (m_refusing)
        return true;
    m_refusing = true;
    // The value held is shown again before the box opens.
    setValue(value());
    lineEdit()->selectAll();
    m_lastRefusal = kyNumberFields::sayRefusal(this, why, textFromValue(value()));
    m_refusing = false;
    emit refused(m_lastRefusal);
    return true;
}

void kyNumberSpinBox::stepBy(int steps)
{
    if (refusePending())
        return;
    QDoubleSpinBox::stepBy(steps);
}

bool kyNumberSpinBox::takeEntry()
{
    if (refusePending())
        return false;
    interpretText();
    return true;
}

void kyNumberSpinBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && refusePending()) {
        // A refused entry does not go on to the dialog's default button.
        event->accept();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void kyNumberSpinBox::focusOutEvent(QFocusEvent* event)
{
    // Leaving the window or opening a menu keeps the text being typed.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        double v = 0.0;
        if (!readsAsValue(lineEdit()->displayText(), &v)) {
            QWidget::focusOutEvent(event);
            return;
        }
    }
    refusePending();
    QDoubleSpinBox::focusOutEvent(event);
}
