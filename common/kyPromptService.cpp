/*
 * Chooses which prompt service is in force and supplies the answers when prompts run unattended.
 * The message box conveniences all end in the virtual message(), and warning() and critical()
 * first add to a running count and a short list of texts, which a caller compares with a mark it
 * took earlier. An unattended prompt notes its text, then uses up one queued answer, and falls
 * back to a default when the queue is empty. The order of queued answers must therefore match the
 * order of the prompts. The state is shared and has no lock, so prompts belong on one thread.
 */
#include "kyPromptService.h"

#include "kyPromptFailures.h"

#include "kySessionLog.h"

#include <QDialog>

#include <algorithm>
#include <cstdio>

namespace {
// Borrowed, not deleted here: the owner must install null or another service before destroying
// this one.
kyPromptService* installed = nullptr;
bool forceUnattended = false;
// Never reset or lowered, so a mark taken earlier stays comparable.
int failureBoxes = 0;
QStringList recentFailureTexts; // the last kRecentFailures, oldest first
constexpr int kRecentFailures = 16;

// Called by warning() and critical() only; a direct message() call with a Warning or Critical icon
// is not counted.
void noteFailureBox(const QString& text)
{
    ++failureBoxes;
    recentFailureTexts.append(text);
    // The count runs on while the list is capped: after 20 boxes the count is 20 and the list
    // holds the texts of boxes 5 to 20.
    while (recentFailureTexts.size() > kRecentFailures)
        recentFailureTexts.removeFirst();
}
} // namespace

kyUnattendedPrompts& unattendedPrompts()
{
    // Built on the first call, so it can be used whatever the order in which static objects of
    // other files are set up.
    static kyUnattendedPrompts service;
    return service;
}

kyPromptService& kyPromptService::instance()
{
    // The forced flag wins over an installed service, which stays installed and is in force again
    // once the flag is cleared.
    if (forceUnattended || !installed)
        return unattendedPrompts();
    return *installed;
}

void kyPromptService::install(kyPromptService* service)
{
    installed = service;
}

void kyPromptService::setUnattended(bool on)
{
    forceUnattended = on;
}

bool kyPromptService::isUnattended()
{
    return forceUnattended || !installed;
}

int kyPromptService::exec(QDialog* dialog)
{
    // Goes to the virtual two-argument form, so the service in force decides whether the dialog is
    // shown.
    return exec(dialog, QDialog::Accepted);
}

int kyPromptService::information(QWidget* parent, const QString& title, const QString& text,
                                 int buttons, int defaultButton)
{
    return message(parent, Information, title, text, buttons, defaultButton);
}

int kyPromptService::warning(QWidget* parent, const QString& title, const QString& text, int buttons,
                             int defaultButton)
{
    noteFailureBox(text);
    return message(parent, Warning, title, text, buttons, defaultButton);
}

int kyPromptService::critical(QWidget* parent, const QString& title, const QString& text,
                              int buttons, int defaultButton)
{
    noteFailureBox(text);
    return message(parent, Critical, title, text, buttons, defaultButton);
}

int promptFailureCount()
{
    return failureBoxes;
}

QStringList promptFailureTextsSince(int mark)
{
    // With mark 3 and a count of 5, two boxes are new and the last two texts are returned. With
    // mark 0 and a count of 20, 16 - 20 is clamped to 0 and the whole capped list is returned.
    const int shown = failureBoxes - mark;
    if (shown <= 0)
        return {};
    return recentFailureTexts.mid(std::max(0, int(recentFailureTexts.size()) - shown));
}

int kyPromptService::question(QWidget* parent, const QString& title, const QString& text,
                              int buttons, int defaultButton)
{
    return message(parent, Question, title, text, buttons, defaultButton);
}

// ---------------------------------------------------------------------------

void kyUnattendedPrompts::record(const QString& kind, const QString& title, const QString& text)
{
    // The transcript line leaves out the kind; only the written line carries it in brackets.
    m_transcript.append(title + ": " + text);
    writeHeld({kind, title, text});
}

void kyUnattendedPrompts::setHoldFailureBoxes(bool on)
{
    // Switching the hold off does not write or drop boxes already kept; they wait for
    // takeHeldBoxes().
    m_hold = on;
}

QList<kyUnattendedPrompts::HeldBox> kyUnattendedPrompts::takeHeldBoxes()
{
    QList<HeldBox> out;
    // The swap empties the member, so a box is handed out once and a second call returns an empty
    // list.
    out.swap(m_held);
    return out;
}

void kyUnattendedPrompts::writeHeld(const HeldBox& box)
{
    const QString entry = "[" + box.kind + "] " + box.title + ": " + box.text;
    std::fprintf(stderr, "%s\n", entry.toLocal8Bit().constData());
    // Pushes the line out at once, so that it is not lost or delayed if the program stops soon
    // after.
    std::fflush(stderr);
    sessionLog.writeLine(entry);
}

bool kyUnattendedPrompts::takeAnswer(QVariant* answer)
{
    // False means an empty queue. A queued "cancel" returns true with an invalid QVariant, and
    // callers rely on that difference.
    if (m_answers.isEmpty())
        return false;
    *answer = m_answers.takeFirst();
    return true;
}

void kyUnattendedPrompts::queueAnswer(const QVariant& answer)
{
    m_answers.append(answer);
}

void kyUnattendedPrompts::clearAnswers()
{
    m_answers.clear();
}

int kyUnattendedPrompts::pendingAnswers() const
{
    return m_answers.size();
}

int kyUnattendedPrompts::defaultAnswer(int buttons, int defaultButton)
{
    // A named default is returned as given, without checking that it is among the buttons offered.
    if (defaultButton != NoButton)
        return defaultButton;
    // The button a message box makes default when none is named: the first
    // accepting one, then the first "yes", then the lowest button offered.
    static const int accepting[] = {Ok, Save, Open, SaveAll, Apply, Retry, Ignore, Yes, YesToAll};
    // The order of the list decides, not the button values: Ok | Cancel gives Ok, and Yes | No
    // gives Yes.
    for (int b : accepting)
        if (buttons & b)
            return b;
    // Reached when no accepting button is offered. Going up bit by bit, No | Cancel gives No,
    // since 0x00010000 comes before 0x00400000.
    for (int b = 1; b != 0 && b <= RestoreDefaults; b <<= 1)
        if (buttons & b)
            return b;
    return Ok;
}

int kyUnattendedPrompts::message(QWidget*, Icon icon, const QString& title, const QString& text,
                                 int buttons, int defaultButton)
{
    // Indexed by the Icon values 0 to 4, so the order must follow that enum.
    static const char* const kinds[] = {"message", "information", "warning", "critical", "question"};
    const QString kind = QString::fromLatin1(kinds[icon >= 0 && icon <= 4 ? icon : 0]);
    // Clearing the lowest set bit leaves something only if two or more buttons are offered: Yes |
    // No is 0x14000 and leaves 0x10000, while Ok alone leaves 0.
    const bool choice = (buttons & (buttons - 1)) != 0;
    if (m_hold && (icon == Warning || icon == Critical) && !choice) {
        // A kept box still enters the transcript. record() is bypassed because it would also write
        // the box now.
        m_transcript.append(title + ": " + text);
        m_held.append({kind, title, text});
    } else {
        record(kind, title, text);
    }
    QVariant answer;
    // A kept box uses up a queued answer too. An invalid answer is removed from the queue and
    // gives the default button.
    const int chosen =
        takeAnswer(&answer) && answer.isValid() ? answer.toInt() : defaultAnswer(buttons, defaultButton);
    // Where there was a choice, the answer taken is said as well (on
    // standard error and in the session log).
    if (choice) {
        const QString entry = QStringLiteral("[answer] ") + title + QStringLiteral(": ") + buttonName(chosen);
        std::fprintf(stderr, "%s\n", entry.toLocal8Bit().constData());
        std::fflush(stderr);
        sessionLog.writeLine(entry);
    }
    return chosen;
}

QString kyUnattendedPrompts::buttonName(int button)
{
    static const struct {
        int button;
        const char* name;
    } names[] = {{Ok, "Ok"},         {Save, "Save"},       {SaveAll, "Save All"},
                 {Open, "Open"},     {Yes, "Yes"},         {YesToAll, "Yes to All"},
                 {No, "No"},         {NoToAll, "No to All"}, {Abort, "Abort"},
                 {Retry, "Retry"},   {Ignore, "Ignore"},   {Close, "Close"},
                 {Cancel, "Cancel"}, {Discard, "Discard"}, {Help, "Help"},
                 {Apply, "Apply"},   {Reset, "Reset"},     {RestoreDefaults, "Restore Defaults"}};
    for (const auto& n : names)
        if (n.button == button)
            return QString::fromLatin1(n.name);
    // A value outside the table, such as a combination of buttons, is shown as a decimal number.
    return QString::number(button);
}

QString kyUnattendedPrompts::openFileName(QWidget*, const QString& caption, const QString& dir,
                                          const QString&)
{
    record("open file", caption, dir);
    QVariant answer;
    // An invalid answer converts to an empty string, so a queued "cancel" and an empty queue look
    // the same to the caller.
    return takeAnswer(&answer) ? answer.toString() : QString();
}

QStringList kyUnattendedPrompts::openFileNames(QWidget*, const QString& caption, const QString& dir,
                                               const QString&)
{
    record("open files", caption, dir);
    QVariant answer;
    return takeAnswer(&answer) ? answer.toStringList() : QStringList();
}

QString kyUnattendedPrompts::saveFileName(QWidget*, const QString& caption, const QString& dir,
                                          const QString&)
{
    record("save file", caption, dir);
    QVariant answer;
    return takeAnswer(&answer) ? answer.toString() : QString();
}

QString kyUnattendedPrompts::existingDirectory(QWidget*, const QString& caption, const QString& dir)
{
    record("folder", caption, dir);
    QVariant answer;
    return takeAnswer(&answer) ? answer.toString() : QString();
}

QString kyUnattendedPrompts::text(QWidget*, const QString& title, const QString& label,
                                  const QString& value, bool* ok)
{
    record("input", title, label);
    QVariant answer;
    const bool queued = takeAnswer(&answer);
    // Only a queued invalid answer counts as cancelled; with an empty queue the initial value is
    // accepted.
    if (ok)
        *ok = !queued || answer.isValid();
    return queued ? answer.toString() : value;
}

int kyUnattendedPrompts::integer(QWidget*, const QString& title, const QString& label, int value,
                                 int min, int max, int, bool* ok)
{
    record("input", title, label);
    QVariant answer;
    const bool queued = takeAnswer(&answer);
    if (ok)
        *ok = !queued || answer.isValid();
    const int v = queued && answer.isValid() ? answer.toInt() : value;
    // Queued answers and initial values are both clamped: with a range of 1 to 10, an answer of 25
    // returns 10.
    return qBound(min, v, max);
}

double kyUnattendedPrompts::real(QWidget*, const QString& title, const QString& label, double value,
                                 double min, double max, int, bool* ok)
{
    record("input", title, label);
    QVariant answer;
    const bool queued = takeAnswer(&answer);
    if (ok)
        *ok = !queued || answer.isValid();
    const double v = queued && answer.isValid() ? answer.toDouble() : value;
    return qBound(min, v, max);
}

QString kyUnattendedPrompts::item(QWidget*, const QString& title, const QString& label,
                                  const QStringList& items, int current, bool* ok)
{
    record("input", title, label);
    QVariant answer;
    const bool queued = takeAnswer(&answer);
    if (ok)
        *ok = !queued || answer.isValid();
    // The queued text is not checked against items. After a cancel the current item is still
    // returned, so callers must look at *ok.
    if (queued && answer.isValid())
        return answer.toString();
    return current >= 0 && current < items.size() ? items.at(current) : QString();
}

QColor kyUnattendedPrompts::color(QWidget*, const QColor& initial, const QString& title)
{
    record("colour", title, initial.name());
    QVariant answer;
    // A queued "cancel" gives an invalid QColor, as QColorDialog does when cancelled.
    if (takeAnswer(&answer))
        return answer.isValid() ? answer.value<QColor>() : QColor();
    return initial;
}

int kyUnattendedPrompts::exec(QDialog* dialog, int unattendedResult)
{
    // The recorded text names unattendedResult even when a queued answer then replaces it. A null
    // dialog is recorded with an empty title.
    record("dialog", dialog ? dialog->windowTitle() : QString(),
           QStringLiteral("answered %1").arg(unattendedResult));
    QVariant answer;
    if (takeAnswer(&answer))
        return answer.isValid() ? answer.toInt() : int(QDialog::Rejected);
    return unattendedResult;
}
