#pragma once
// The spin box of a whole-number field: as kyNumberSpinBox, for whole
// numbers (kyReadTypedInteger: digits in the C form or the user's locale's,
// no group separators), refusing out loud a text it does not take and
// keeping the value it held.

#include "workspace/kyNumberFieldEntry.h"

#include <QSpinBox>

class kyIntegerSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit kyIntegerSpinBox(QWidget* parent = nullptr);

    bool readsAsValue(const QString& text, int* value, QString* why = nullptr) const;
    QString lastRefusal() const { return m_entry.lastRefusal(); }

    // Ends the entry being typed as Enter does: takes its value, or refuses
    // it out loud (the value kept) and returns false.
    bool takeEntry();

    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void fixup(QString& text) const override;
    // A step from a text that is no value refuses the text (and does not
    // step) rather than dropping it.
    void stepBy(int steps) override;

signals:
    void refused(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    kyNumberFieldEntry m_entry;
};
