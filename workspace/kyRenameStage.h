#pragma once
// The small dialog that renames a stage: a line edit whose editing finished
// (Return, or the focus leaving it) renames the stage and closes the dialog;
// Escape and the window's close button cancel without renaming.

#include <QDialog>

class QLineEdit;
class Ui_Stage_Rename;

class kyRenameStage : public QDialog
{
    Q_OBJECT
public:
    explicit kyRenameStage(QWidget* parent = nullptr);
    ~kyRenameStage() override;

    QLineEdit* nameEdit() const;

    // The name last taken from the line edit, and the stage it is for.
    QString newName;
    int stageIndex = -1;

public slots:
    // Renames the stage to the line edit's text (an empty name included) and
    // accepts; a stage index outside the stages rejects. Without a project the dialog
    // stays open, and so it does with a name the stages file cannot keep
    // (a box says why).
    void onNewName();
    void reject() override;

private:
    Ui_Stage_Rename* m_form;
    bool m_cancelled = false;
    bool m_refusing = false;
};
