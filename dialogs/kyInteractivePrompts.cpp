#include "kyInteractivePrompts.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

static_assert(int(kyPromptService::Ok) == int(QMessageBox::Ok), "button values");
static_assert(int(kyPromptService::Cancel) == int(QMessageBox::Cancel), "button values");
static_assert(int(kyPromptService::RestoreDefaults) == int(QMessageBox::RestoreDefaults), "button values");

int kyInteractivePrompts::message(QWidget* parent, Icon icon, const QString& title,
                                  const QString& text, int buttons, int defaultButton)
{
    const auto std = QMessageBox::StandardButtons(buttons);
    const auto def = QMessageBox::StandardButton(defaultButton);
    switch (icon) {
    case Information: return QMessageBox::information(parent, title, text, std, def);
    case Warning: return QMessageBox::warning(parent, title, text, std, def);
    case Critical: return QMessageBox::critical(parent, title, text, std, def);
    case Question: return QMessageBox::question(parent, title, text, std, def);
    case NoIcon:
    default: {
        QMessageBox box(QMessageBox::NoIcon, title, text, std, parent);
        box.setDefaultButton(def);
        return box.exec();
    }
    }
}

QString kyInteractivePrompts::openFileName(QWidget* parent, const QString& caption,
                                           const QString& dir, const QString& filter)
{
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
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, value, ok);
}

int kyInteractivePrompts::integer(QWidget* parent, const QString& title, const QString& label,
                                  int value, int min, int max, int step, bool* ok)
{
    return QInputDialog::getInt(parent, title, label, value, min, max, step, ok);
}

double kyInteractivePrompts::real(QWidget* parent, const QString& title, const QString& label,
                                  double value, double min, double max, int decimals, bool* ok)
{
    return QInputDialog::getDouble(parent, title, label, value, min, max, decimals, ok);
}

QString kyInteractivePrompts::item(QWidget* parent, const QString& title, const QString& label,
                                   const QStringList& items, int current, bool* ok)
{
    return QInputDialog::getItem(parent, title, label, items, current, false, ok);
}

QColor kyInteractivePrompts::color(QWidget* parent, const QColor& initial, const QString& title)
{
    return QColorDialog::getColor(initial, parent, title);
}

int kyInteractivePrompts::exec(QDialog* dialog, int)
{
    return dialog ? dialog->exec() : int(QDialog::Rejected);
}
