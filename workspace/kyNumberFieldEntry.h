#pragma once
// What the number spin boxes (kyNumberSpinBox, kyIntegerSpinBox) share: an
// entry typed into the field is read when it ends (Enter, leaving the
// field, the arrows) and either taken or refused out loud, the field
// showing again the value it held. Each spin box reads its own kind of
// number and says how to show the value held; this class does the rest.

#include <QString>
#include <QValidator>

#include <functional>

class QAbstractSpinBox;
class QFocusEvent;
class QKeyEvent;
class QWidget;

class kyNumberFieldEntry
{
public:
    struct Hooks {
        // Whether the whole text shown (prefix and suffix around it
        // allowed) is a value the field takes; if not, why.
        std::function<bool(const QString& text, QString* why)> reads;
        // Shows the value held again in the field.
        std::function<void()> showHeld;
        // The value held, as the field shows it.
        std::function<QString()> heldText;
        // Told each refusal with the message said.
        std::function<void(const QString& message)> refused;
    };

    kyNumberFieldEntry(QAbstractSpinBox* field, Hooks hooks);

    // The message of the last refusal, empty before any or after a value
    // was taken since.
    QString lastRefusal() const { return m_lastRefusal; }

    // Refuses the pending text out loud when it is not a value (the value
    // held shown again); true when it did.
    bool refusePending();
    // Anything may be typed; what is no value is refused when the entry ends.
    QValidator::State validate(const QString& text) const;
    // A Return or Enter over a text that is refused: consumed, so that it
    // does not go on to the dialog's default button. True when consumed.
    bool keyPress(QKeyEvent* event);
    // Leaving the window or opening a menu keeps the text being typed
    // (true: the field only loses the focus); any other leaving ends the
    // entry (false: the field goes on as usual).
    bool keepsTextOnFocusOut(QFocusEvent* event);

    // The typed part of a spin box's text: without its prefix and suffix,
    // blanks around it dropped.
    static QString typedPart(const QString& text, const QString& prefix, const QString& suffix);
    // "1 decimal", "3 decimals".
    static QString decimalsText(int decimals);

private:
    QAbstractSpinBox* m_field;
    Hooks m_hooks;
    QString m_lastRefusal;
    bool m_refusing = false;
};

// How a refusal of a number field names the field and is said.
namespace kyNumberFields {
// The field as the user sees it named: the label beside it (its buddy, the
// label of a form layout's row, a label or button to its left), else its
// accessible name, else empty.
QString fieldName(const QWidget* field);
// Says a refusal in a warning box over the field's window (through the
// prompt service), titled by the window's title: the field's name, why, and
// the value kept. Returns the message said.
QString sayRefusal(QWidget* field, const QString& why, const QString& kept);
// The same for a field named and a box titled by the caller.
QString sayRefusal(QWidget* field, const QString& title, const QString& name, const QString& why,
                   const QString& kept);
} // namespace kyNumberFields
