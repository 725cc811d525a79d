#pragma once
// The script runner on the workspace panel's Script tab: opens a script file
// (typically a script log) and runs it through the script manager, one
// statement per non-empty line, in one go, up to a chosen row (Go), one
// statement at a time (Step) or from the current statement on (Continue).
// The first statement that returns a message stops the run and the status
// line shows the message. While a statement runs the window stays
// responsive (but takes no other input): Stop ends the run, and a statement
// that runs longer than the time-out (the setting "Script time-out", in
// seconds; the time in the program's own script functions counts) is ended. Every statement that ran without a message
// goes to the script log, so that the log replays what the script did.

#include "ui_kyDialogScript.h"

#include <QDialog>
#include <QStringList>
#include <QVector>

class kyDialogScript : public QDialog, public Ui_Form_Script
{
    Q_OBJECT
public:
    explicit kyDialogScript(QWidget* parent = nullptr);
    ~kyDialogScript() override;

    // Runs the statements from the first row up to, not including, the
    // second.
    void runStatements(int from, int to);

    QString scriptFileName;
    QStringList statements; // one per list row
    int currentStatement = -1;
    int breakpointRow = -1;
    bool stoppedOnError = false;
    bool scriptReady = false;
    // The setting of the time-out and its default, in seconds.
    static const char* const timeoutKey;
    static constexpr int defaultTimeout = 60;
    // The text of a run ended by Stop.
    static QString stoppedText() { return QStringLiteral("Script stopped"); }

public slots:
    void onButtonOpen();
    void onButtonRestart();
    void onButtonGo();
    void onButtonStep();
    void onButtonContinue();
    void onButtonRun();
    void onListRow(int row);
    void onButtonStop();

private:
    // Evaluates one statement; the manager's message (empty on success).
    // A statement that ran goes to the script log.
    QString evaluate(const QString& statement);
    // While statements run: no other input, only Stop (on or off).
    void setRunning(bool on);
    bool m_stopRequested = false;
    // The buttons that were on before a run.
    QVector<bool> m_enabledBeforeRun;
    QObject* m_inputBlock = nullptr;
    // The current-statement icon on the row of currentStatement, the empty
    // icon on the others.
    void setRowIcons();
    void setListRow(int row);
};
