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
