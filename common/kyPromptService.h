#pragma once
// Every modal interaction of the program goes through this one service:
// message boxes, questions, file, folder, input and colour choosers, and the
// modal dialogs. The interactive form shows the Qt dialogs; the unattended
// form (no display, batch runs, tests) writes the title and text to standard
// error and to the session log and answers with the default button, or with
// an answer that a test queued.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

class QDialog;
class QWidget;

class kyPromptService
{
public:
    // Button values are those of QMessageBox::StandardButton.
    enum Button {
        NoButton = 0x00000000,
        Ok = 0x00000400,
        Save = 0x00000800,
        SaveAll = 0x00001000,
        Open = 0x00002000,
        Yes = 0x00004000,
        YesToAll = 0x00008000,
        No = 0x00010000,
        NoToAll = 0x00020000,
        Abort = 0x00040000,
        Retry = 0x00080000,
        Ignore = 0x00100000,
        Close = 0x00200000,
        Cancel = 0x00400000,
        Discard = 0x00800000,
        Help = 0x01000000,
        Apply = 0x02000000,
        Reset = 0x04000000,
        RestoreDefaults = 0x08000000
    };
    enum Icon { NoIcon = 0, Information = 1, Warning = 2, Critical = 3, Question = 4 };

    virtual ~kyPromptService() = default;

    // A message box; returns the button pressed.
    virtual int message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                        int buttons, int defaultButton) = 0;
    // File and folder choosers; an empty string when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) = 0;
    // Input choosers; *ok tells whether the user accepted.
    virtual QString text(QWidget* parent, const QString& title, const QString& label,
                         const QString& value, bool* ok) = 0;
    virtual int integer(QWidget* parent, const QString& title, const QString& label, int value,
                        int min, int max, int step, bool* ok) = 0;
    virtual double real(QWidget* parent, const QString& title, const QString& label, double value,
                        double min, double max, int decimals, bool* ok) = 0;
    virtual QString item(QWidget* parent, const QString& title, const QString& label,
                         const QStringList& items, int current, bool* ok) = 0;
    virtual QColor color(QWidget* parent, const QColor& initial, const QString& title) = 0;
    // Runs a modal dialog and returns its result code. The unattended form
    // does not show it and answers with unattendedResult (the dialog's
    // "closed without a decision" code where Accepted would act).
    virtual int exec(QDialog* dialog, int unattendedResult) = 0;
    // The same, answering Accepted when unattended.
    int exec(QDialog* dialog);

    // Conveniences in the form of the QMessageBox statics.
    int information(QWidget* parent, const QString& title, const QString& text, int buttons = Ok,
                    int defaultButton = NoButton);
    int warning(QWidget* parent, const QString& title, const QString& text, int buttons = Ok,
                int defaultButton = NoButton);
    int critical(QWidget* parent, const QString& title, const QString& text, int buttons = Ok,
                 int defaultButton = NoButton);
    int question(QWidget* parent, const QString& title, const QString& text, int buttons = Yes | No,
                 int defaultButton = NoButton);

    // The service in force. Without one installed, the unattended form.
    static kyPromptService& instance();
    // Installs a service; the caller keeps ownership. Null restores the default.
    static void install(kyPromptService* service);
    // Forces the unattended form (tests, batch runs on the offscreen platform).
    static void setUnattended(bool on);
    static bool isUnattended();
};

// Short form used throughout the program.
inline kyPromptService& prompts()
{
    return kyPromptService::instance();
}

// The unattended form. Answers come from the queue while it holds any, else
// the default: the default button (or the first accepting button among those
// offered), the initial value of an input chooser, Accepted for a dialog and
// no file for a file chooser.
class kyUnattendedPrompts : public kyPromptService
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
    int integer(QWidget* parent, const QString& title, const QString& label, int value, int min,
                int max, int step, bool* ok) override;
    double real(QWidget* parent, const QString& title, const QString& label, double value,
                double min, double max, int decimals, bool* ok) override;
    QString item(QWidget* parent, const QString& title, const QString& label,
                 const QStringList& items, int current, bool* ok) override;
    QColor color(QWidget* parent, const QColor& initial, const QString& title) override;
    using kyPromptService::exec;
    int exec(QDialog* dialog, int unattendedResult) override;

    // Queues the answer to the next prompt (a button value, a file name, a
    // string list, a number, a colour; an invalid QVariant means "cancel").
    void queueAnswer(const QVariant& answer);
    void clearAnswers();
    int pendingAnswers() const;
    // Every prompt seen, as "title: text".
    const QStringList& transcript() const { return m_transcript; }
    void clearTranscript() { m_transcript.clear(); }

    // A batch command's failure boxes. While held, a warning or critical
    // box that offers one button (nothing to choose) is kept in place of
    // being written; the batch runner takes the kept boxes when the command
    // ends and writes those that its own failure lines do not say
    // (writeHeld), so that a failure is said once, with its command.
    struct HeldBox {
        QString kind;
        QString title;
        QString text;
    };
    void setHoldFailureBoxes(bool on);
    QList<HeldBox> takeHeldBoxes();
    // Writes a kept box as it would have been written when shown.
    void writeHeld(const HeldBox& box);

    // The button an unattended message box answers with.
    static int defaultAnswer(int buttons, int defaultButton);
    // The text of a button ("Yes", "Cancel", ...).
    static QString buttonName(int button);

private:
    void record(const QString& kind, const QString& title, const QString& text);
    bool takeAnswer(QVariant* answer);

    QList<QVariant> m_answers;
    QStringList m_transcript;
    bool m_hold = false;
    QList<HeldBox> m_held;
};

// The unattended service used when none is installed.
kyUnattendedPrompts& unattendedPrompts();
