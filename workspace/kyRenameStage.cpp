#include "kyRenameStage.h"

#include "ui_kyRenameStage.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "common/kyMainServices.h"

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
    scene->stages[stageIndex]->name = newName;
    accept();
}

void kyRenameStage::reject()
{
    m_cancelled = true;
    QDialog::reject();
}
