#pragma once
// The spin box of a number field. It reads a typed text the one way every
// number field of the program reads it (kyReadTypedNumber: the C form, then
// the user's locale), and refuses out loud what it does not take: a text
// that is no number, that the two forms read differently, that lies outside
// the field's range or that has more decimals than the field keeps (the
// box says what it would become: nothing typed is rounded in silence). A
// refused text gives way to the value the field held, and a warning box
// over the field's window (through the prompt service) names the field, the
// reason and the value kept. The value changes when an entry is finished
// (Enter, leaving the field, the arrows), not at each key: a text on its
// way to a refusal never sets a value in passing.
//
// Values are shown in the user's locale's form without group separators
// ("0,050" under German), a text that reads back as the same number.

#include "workspace/kyNumberFieldEntry.h"

#include <QDoubleSpinBox>

class kyNumberSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit kyNumberSpinBox(QWidget* parent = nullptr);

    // Whether the text (prefix and suffix around it allowed) is a value the
    // field takes; if not and why is given, the reason.
    bool readsAsValue(const QString& text, double* value, QString* why = nullptr) const;
    // The message of the last refusal, empty before any or after a value
    // was taken since.
    QString lastRefusal() const { return m_entry.lastRefusal(); }

    // Ends the entry being typed as Enter does: takes its value, or refuses
    // it out loud (the value kept) and returns false.
    bool takeEntry();

    QValidator::State validate(QString& text, int& pos) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;
    void fixup(QString& text) const override;
    // A step from a text that is no value refuses the text (and does not
    // step) rather than dropping it.
    void stepBy(int steps) override;

signals:
    // A typed text was refused; message is what the box said.
    void refused(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    kyNumberFieldEntry m_entry;
};
