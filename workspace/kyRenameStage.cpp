#include "kyRenameStage.h"

#include "ui_kyRenameStage.h"

#include "assembly/kyKeptValues.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"

kyRenameStage::kyRenameStage(QWidget* parent)
    : QDialog(parent)
    , m_form(new Ui_Stage_Rename)
{
    m_form->setupUi(this);
}

kyRenameStage::~kyRenameStage()
{
    delete m_form;
}

QLineEdit* kyRenameStage::nameEdit() const
{
    return m_form->m_name;
}

void kyRenameStage::onNewName()
{
    // Escape or the window's close button ended the dialog, and the line edit
    // lost the focus as it closed: that cancels, it does not rename.
    if (m_cancelled)
        return;
    newName = m_form->m_name->text();
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    if (stageIndex < 0 || stageIndex >= scene->stages.size()) {
        reject();
        return;
    }
    // A name the stages file could not keep is refused in words; the dialog
    // stays open with the name selected. (The box takes the focus from the
    // line edit, which finishes its editing again: that call is the box's.)
    const QString why = kyKeptValues::stageNameProblem(newName);
    if (!why.isEmpty()) {
        if (m_refusing)
            return;
        m_refusing = true;
        prompts().warning(this, windowTitle(), tr("The stage was not renamed: %1.").arg(why));
        m_refusing = false;
        m_form->m_name->setFocus();
        m_form->m_name->selectAll();
        return;
    }
    scene->stages[stageIndex]->name = newName;
    accept();
}

void kyRenameStage::reject()
{
    m_cancelled = true;
    QDialog::reject();
}
