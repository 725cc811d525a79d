/*
 * Puts up modal Qt dialogs for the questions the program asks and returns the user's answers.
 * Messages, file choices, texts, lists and colours go to Qt's static convenience functions.
 * Numbers go through a dialog built here around the program's own spin boxes, so that a refused
 * entry can keep it open. Each call blocks until its dialog is closed, and a cancel comes back as
 * an empty or unchanged value, with ok set to false where the call has that parameter.
 */
#include "kyInteractivePrompts.h"

#include "workspace/kyIntegerSpinBox.h"
#include "workspace/kyNumberSpinBox.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

// Button values cross the service as plain ints and message casts them straight to Qt's enum, so
// the numbers must agree. A mismatch stops the build instead of showing the wrong button.
static_assert(int(kyPromptService::Ok) == int(QMessageBox::Ok), "button values");
static_assert(int(kyPromptService::Cancel) == int(QMessageBox::Cancel), "button values");
static_assert(int(kyPromptService::RestoreDefaults) == int(QMessageBox::RestoreDefaults), "button values");

int kyInteractivePrompts::message(QWidget* parent, Icon icon, const QString& title,
                                  const QString& text, int buttons, int defaultButton)
{
    // buttons may hold several values joined with |, while defaultButton names a single one.
    const auto std = QMessageBox::StandardButtons(buttons);
    const auto def = QMessageBox::StandardButton(defaultButton);
    switch (icon) {
    case Information: return QMessageBox::information(parent, title, text, std, def);
    case Warning: return QMessageBox::warning(parent, title, text, std, def);
    case Critical: return QMessageBox::critical(parent, title, text, std, def);
    case Question: return QMessageBox::question(parent, title, text, std, def);
    case NoIcon:
    default: {
        // Qt has no static function for a message without an icon, so the box is built by hand.
        // exec of a box with standard buttons returns the value of the one pressed, the same kind
        // of result as the other cases give. An icon value outside the enum ends here too.
        QMessageBox box(QMessageBox::NoIcon, title, text, std, parent);
        box.setDefaultButton(def);
        return box.exec();
    }
    }
}

QString kyInteractivePrompts::openFileName(QWidget* parent, const QString& caption,
                                           const QString& dir, const QString& filter)
{
    // A cancel gives a null string, so callers test for an empty name.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList kyInteractivePrompts::openFileNames(QWidget* parent, const QString& caption,
                                                const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString kyInteractivePrompts::saveFileName(QWidget* parent, const QString& caption,
                                           const QString& dir, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString kyInteractivePrompts::existingDirectory(QWidget* parent, const QString& caption,
                                                const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QString kyInteractivePrompts::text(QWidget* parent, const QString& title, const QString& label,
                                   const QString& value, bool* ok)
{
    // A cancel and an accepted empty field both give an empty string; ok tells them apart.
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, value, ok);
}

namespace {

// The number prompt: a label, the program's number field and OK / Cancel.
// The field reads the typed text as every number field does and refuses
// out loud what it does not take; a refused text keeps the dialog open.
template <class Box, class Number>
Number askNumber(QWidget* parent, const QString& title, const QString& label, Box* box, Number value, bool* ok)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(label, &dialog);
    text->setBuddy(box);
    layout->addWidget(text);
    // The callers create the box without a parent. From here the dialog on the stack owns it and
    // deletes it on return, so a caller must not delete the box or use it afterwards.
    box->setParent(&dialog);
    box->setValue(value);
    box->selectAll();
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // OK takes the field's entry first: a refused one leaves the dialog open
    // with the value the field kept.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, box] {
        // A refusal said as the field was left (by this click) also keeps it.
        const bool refused = !box->lastRefusal().isEmpty();
        // takeEntry stands first so that it runs even after an earlier refusal. The refusal is
        // tested as well because the field may by then hold its kept value again, which would be
        // taken and close the dialog with a number the user did not type.
        if (box->takeEntry() && !refused)
            dialog.accept();
    });
    QObject::connect(box, &Box::refused, &dialog, [box] { box->setFocus(); });
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    // The box is read while the dialog still lives. After a cancel the caller gets back the value
    // it passed in, not what the field holds.
    return accepted ? Number(box->value()) : value;
}

} // namespace

int kyInteractivePrompts::integer(QWidget* parent, const QString& title, const QString& label,
                                  int value, int min, int max, int step, bool* ok)
{
    auto* box = new kyIntegerSpinBox;
    box->setRange(min, max);
    box->setSingleStep(step);
    return askNumber(parent, title, label, box, value, ok);
}

double kyInteractivePrompts::real(QWidget* parent, const QString& title, const QString& label,
                                  double value, double min, double max, int decimals, bool* ok)
{
    // Decimals come before the range because Qt's double spin box rounds its limits to the
    // decimals in force: with two decimals a minimum of 0.001 would become 0.00.
    auto* box = new kyNumberSpinBox;
    box->setDecimals(decimals);
    box->setRange(min, max);
    return askNumber(parent, title, label, box, value, ok);
}

QString kyInteractivePrompts::item(QWidget* parent, const QString& title, const QString& label,
                                   const QStringList& items, int current, bool* ok)
{
    // The false makes the list not editable, so the user can pick an entry but not type a new one.
    return QInputDialog::getItem(parent, title, label, items, current, false, ok);
}

QColor kyInteractivePrompts::color(QWidget* parent, const QColor& initial, const QString& title)
{
    return QColorDialog::getColor(initial, parent, title);
}

int kyInteractivePrompts::exec(QDialog* dialog, int)
{
    // The second argument, the result for a run without a user, is ignored here because the dialog
    // really is shown. A null dialog counts as rejected.
    return dialog ? dialog->exec() : int(QDialog::Rejected);
}
