#include "kyNumberFieldEntry.h"

#include "common/kyPromptService.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

kyNumberFieldEntry::kyNumberFieldEntry(QAbstractSpinBox* field, Hooks hooks)
    : m_field(field)
    , m_hooks(std::move(hooks))
{
}

QString kyNumberFieldEntry::typedPart(const QString& text, const QString& prefix, const QString& suffix)
{
    QString t = text;
    if (!prefix.isEmpty() && t.startsWith(prefix))
        t.remove(0, prefix.size());
    if (!suffix.isEmpty() && t.endsWith(suffix))
        t.chop(suffix.size());
    return t.trimmed();
}

QString kyNumberFieldEntry::decimalsText(int decimals)
{
    return decimals == 1 ? QStringLiteral("1 decimal") : QStringLiteral("%1 decimals").arg(decimals);
}

bool kyNumberFieldEntry::refusePending()
{
    QString why;
    if (m_hooks.reads(m_field->text(), &why)) {
        m_lastRefusal.clear();
        return false;
    }
    // The box below takes the focus from the field, which would end the
    // entry a second time.
    if (m_refusing)
        return true;
    m_refusing = true;
    // The value held is shown again before the box opens.
    m_hooks.showHeld();
    m_field->selectAll();
    m_lastRefusal = kyNumberFields::sayRefusal(m_field, why, m_hooks.heldText());
    m_refusing = false;
    if (m_hooks.refused)
        m_hooks.refused(m_lastRefusal);
    return true;
}

QValidator::State kyNumberFieldEntry::validate(const QString& text) const
{
    return m_hooks.reads(text, nullptr) ? QValidator::Acceptable : QValidator::Intermediate;
}

bool kyNumberFieldEntry::keyPress(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && refusePending()) {
        event->accept();
        return true;
    }
    return false;
}

bool kyNumberFieldEntry::keepsTextOnFocusOut(QFocusEvent* event)
{
    if ((event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        && !m_hooks.reads(m_field->text(), nullptr))
        return true;
    refusePending();
    return false;
}

namespace {

QString upperFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

// The name a widget beside a field gives it: a label's text, or the text of
// a button that stands for the field ("Set value to" beside its value).
QString nameOf(const QWidget* widget, bool buttons)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && buttons)
        text = button->text();
    return text.remove(QLatin1Char('&')).trimmed();
}

// Whether the layout holds the widget, directly or in a layout within.
bool holds(const QLayout* layout, const QWidget* widget)
{
    for (int k = 0; k < layout->count(); ++k) {
        QLayoutItem* item = layout->itemAt(k);
        if (item->widget() == widget || (item->layout() && holds(item->layout(), widget)))
            return true;
    }
    return false;
}

// The index of the layout's item that is the widget or holds it, or -1.
int indexHolding(const QLayout* layout, const QWidget* widget)
{
    for (int k = 0; k < layout->count(); ++k) {
        QLayoutItem* item = layout->itemAt(k);
        if (item->widget() == widget || (item->layout() && holds(item->layout(), widget)))
            return k;
    }
    return -1;
}

// The name given by what stands just before the field in the layout that
// holds it (the field itself, or a row of the field and its unit): the label
// of its row in a form; in a grid the nearest label to its left, or a button
// right beside it; in a row the nearest label before it, or a button right
// before it.
QString nameBeside(const QLayout* layout, const QWidget* field)
{
    QWidget* f = const_cast<QWidget*>(field);
    const int at = indexHolding(layout, field);
    if (at < 0)
        return QString();
    if (const auto* form = qobject_cast<const QFormLayout*>(layout))
        return form->labelForField(f) ? nameOf(form->labelForField(f), true) : QString();
    if (const auto* grid = qobject_cast<const QGridLayout*>(layout)) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        for (int c = column - 1; c >= 0; --c)
            if (QLayoutItem* item = grid->itemAtPosition(row, c))
                if (item->widget()) {
                    const QString name = nameOf(item->widget(), c == column - 1);
                    if (!name.isEmpty())
                        return name;
                }
        return QString();
    }
    for (int k = at - 1; k >= 0; --k)
        if (QWidget* before = layout->itemAt(k)->widget()) {
            const QString name = nameOf(before, k == at - 1);
            if (!name.isEmpty())
                return name;
        }
    return QString();
}

} // namespace

QString kyNumberFields::fieldName(const QWidget* field)
{
    if (QWidget* parent = field->parentWidget()) {
        for (const QLabel* label : parent->findChildren<QLabel*>())
            if (label->buddy() == field && !nameOf(label, false).isEmpty())
                return nameOf(label, false);
        QList<QLayout*> layouts = parent->findChildren<QLayout*>();
        if (parent->layout())
            layouts.prepend(parent->layout());
        for (const QLayout* layout : layouts) {
            const QString name = nameBeside(layout, field);
            if (!name.isEmpty())
                return name;
        }
    }
    return field->accessibleName();
}

QString kyNumberFields::sayRefusal(QWidget* field, const QString& why, const QString& kept)
{
    QWidget* window = field->window();
    const QString title = window && !window->windowTitle().isEmpty() ? window->windowTitle()
                                                                      : QStringLiteral("Number field");
    return sayRefusal(field, title, fieldName(field), why, kept);
}

QString kyNumberFields::sayRefusal(QWidget* field, const QString& title, const QString& name, const QString& why,
                                   const QString& kept)
{
    QString shownName = name.trimmed();
    while (shownName.endsWith(QLatin1Char(':')))
        shownName.chop(1);
    shownName = shownName.trimmed();
    const QString said = shownName.isEmpty() ? upperFirst(why) : shownName + QStringLiteral(": ") + why;
    const QString message = said + QStringLiteral(". The field keeps ") + kept + QStringLiteral(".");
    prompts().warning(field->window(), title, message);
    return message;
}
