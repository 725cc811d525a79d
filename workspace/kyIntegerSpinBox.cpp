#include "kyIntegerSpinBox.h"

#include "common/kyNumberText.h"
#include "workspace/kyNumberSpinBox.h"

#include <QKeyEvent>
#include <QLineEdit>

kyIntegerSpinBox::kyIntegerSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    setKeyboardTracking(false);
}

bool kyIntegerSpinBox::readsAsValue(const QString& text, int* value, QString* why) const
{
    QString t = text;
    if (!prefix().isEmpty() && t.startsWith(prefix()))
        t.remove(0, prefix().size());
    if (!suffix().isEmpty() && t.endsWith(suffix()))
        t.chop(suffix().size());
    t = t.trimmed();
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
    int v = 0;
    return readsAsValue(text, &v) ? QValidator::Acceptable : QValidator::Intermediate;
}

int kyIntegerSpinBox::valueFromText(const QString& text) const
{
    int v = value();
    readsAsValue(text, &v);
    return v;
}

QString kyIntegerSpinBox::textFromValue(int value) const
{
    return QString::number(value);
}

void kyIntegerSpinBox::fixup(QString& text) const
{
    (void)text;
}

bool kyIntegerSpinBox::refusePending()
{
    const QString text = lineEdit()->displayText();
    QString why;
    int v = 0;
    if (readsAsValue(text, &v, &why)) {
        m_lastRefusal.clear();
        return false;
    }
    if (m_refusing)
        return true;
    m_refusing = true;
    setValue(value());
    lineEdit()->selectAll();
    m_lastRefusal = kyNumberFields::sayRefusal(this, why, textFromValue(value()));
    m_refusing = false;
    emit refused(m_lastRefusal);
    return true;
}

void kyIntegerSpinBox::stepBy(int steps)
{
    if (refusePending())
        return;
    QSpinBox::stepBy(steps);
}

bool kyIntegerSpinBox::takeEntry()
{
    if (refusePending())
        return false;
    interpretText();
    return true;
}

void kyIntegerSpinBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && refusePending()) {
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void kyIntegerSpinBox::focusOutEvent(QFocusEvent* event)
{
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        int v = 0;
        if (!readsAsValue(lineEdit()->displayText(), &v)) {
            QWidget::focusOutEvent(event);
            return;
        }
    }
    refusePending();
    QSpinBox::focusOutEvent(event);
}
