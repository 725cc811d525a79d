/*
 * Declares the prompt service that asks a real user, with one override for each kind of question.
 * It holds no state of its own: each answer comes back as the return value, and the calls with an
 * ok parameter also report through it whether the user accepted.
 */
#pragma once
// The interactive form of the prompt service: the Qt dialogs themselves.

#include "common/kyPromptService.h"

class kyInteractivePrompts : public kyPromptService
{
public:
    int message(QWidget* parent, Icon icon, const QString& title, const QString& text, int buttons,
                int defaultButton) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
    QString text(QWidget* parent, const QString& title, const QString& label, const QString& value,
                 bool* ok) override;
    // min, max and step are ints and the result lies in that range when accepted; on a cancel
    // value comes back as given.
    int integer(QWidget* parent, const QString& title, const QString& label, int value, int min,
                int max, int step, bool* ok) override;
    double real(QWidget* parent, const QString& title, const QString& label, double value,
                double min, double max, int decimals, bool* ok) override;
    QString item(QWidget* parent, const QString& title, const QString& label,
                 const QStringList& items, int current, bool* ok) override;
    QColor color(QWidget* parent, const QColor& initial, const QString& title) override;
    using kyPromptService::exec;
    // An override named exec would hide the base class's other overloads of that name, hence the
    // using line above. unattendedResult has no effect in this class.
    int exec(QDialog* dialog, int unattendedResult) override;
};
