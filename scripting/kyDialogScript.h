#pragma once
// The script runner on the workspace panel's Script tab: opens a script file
// (typically a script log) and runs it through the script manager, one
// statement per non-empty line, in one go, up to a chosen row (Go), one
// statement at a time (Step) or from the current statement on (Continue).
// The first statement that returns a message stops the run and the status
// line shows the message.

#include "ui_kyDialogScript.h"

#include <QDialog>
#include <QStringList>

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

public slots:
    void onButtonOpen();
    void onButtonRestart();
    void onButtonGo();
    void onButtonStep();
    void onButtonContinue();
    void onButtonRun();
    void onListRow(int row);

private:
    // Evaluates one statement; the manager's message (empty on success).
    QString evaluate(const QString& statement) const;
    // The current-statement icon on the row of currentStatement, the empty
    // icon on the others.
    void setRowIcons();
    void setListRow(int row);
};
