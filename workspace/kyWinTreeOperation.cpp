/*
 * Opens a menu on a right-clicked stage and carries out its copy, delete and rename. The press
 * handler stores the stage's position in menuStageIndex and then runs the menu modally, so the
 * position must be set before an action fires. Each slot checks that position against the current
 * scene's stages, records a statement of the edit through kyStageEdits and has the enclosing panel
 * rebuild its trees. A tree outside a panel still edits the scene but rebuilds nothing.
 */
#include "kyWinTreeOperation.h"

#include "kyRenameStage.h"
#include "kyWinWork.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "scripting/kyStageEdits.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

namespace {

// The panel the tree is a page of (null for a tree on its own).
kyWinWork* panelOf(const QWidget* tree)
{
    for (QWidget* w = tree->parentWidget(); w; w = w->parentWidget())
        if (auto* panel = qobject_cast<kyWinWork*>(w))
            return panel;
    return nullptr;
}

} // namespace

kyWinTreeOperation::kyWinTreeOperation()
{
    // The menu has no parent, so the destructor deletes it. The actions belong to the tree, and
    // the menu only refers to them.
    m_menu = new QMenu;
    QAction* copy = new QAction(tr("Copy"), this);
    QAction* rename = new QAction(tr("Rename"), this);
    QAction* remove = new QAction(tr("Delete"), this);
    m_menu->addAction(copy);
    m_menu->addAction(rename);
    m_menu->addAction(remove);
    connect(copy, &QAction::triggered, this, &kyWinTreeOperation::onActionCopyStage);
    connect(rename, &QAction::triggered, this, &kyWinTreeOperation::onActionRenameStage);
    connect(remove, &QAction::triggered, this, &kyWinTreeOperation::onActionDeleteStage);
}

kyWinTreeOperation::~kyWinTreeOperation()
{
    delete m_menu;
}

int kyWinTreeOperation::stageIndexAt(const QPoint& position) const
{
    const kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return -1;
    // Top-level item i is taken as stage i. The double bound covers a tree and a scene of
    // different length.
    for (int i = 0; i < scene->stages.size() && i < topLevelItemCount(); ++i) {
        const QRect rect = visualItemRect(topLevelItem(i));
        if (rect.isValid() && rect.contains(position))
            return i;
    }
    return -1;
}

void kyWinTreeOperation::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        const int stage = stageIndexAt(event->pos());
        if (stage != -1) {
            // The slots take no argument and learn the stage from this member alone.
            menuStageIndex = stage;
            if (menuRunner)
                menuRunner(m_menu, event->globalPos());
            else
                m_menu->exec(event->globalPos());
            // The menu took the press: the rows were rebuilt under it, and
            // the selection keeps showing the current stage.
            event->accept();
            return;
        }
    }
    kyWinTree::mousePressEvent(event);
}

void kyWinTreeOperation::onActionCopyStage()
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    if (menuStageIndex < 0 || menuStageIndex >= scene->stages.size())
        return;
    scene->copyStage(menuStageIndex);
    kyStageEdits::record(kyStageEdits::copyStageStatement(menuStageIndex));
    if (kyWinWork* panel = panelOf(this))
        panel->rebuildStageTree();
}

void kyWinTreeOperation::onActionDeleteStage()
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    // No is the default answer, so confirming without a choice deletes nothing.
    const int answer = prompts().question(this, tr("Stage deletion"),
                                          QStringLiteral("\n Are you sure you want to delete the stage?\n"),
                                          kyPromptService::Yes | kyPromptService::No, kyPromptService::No);
    // The position is checked after the question is answered, right before its use, because the
    // stages may have changed while the question was open.
    if (answer != kyPromptService::Yes || menuStageIndex < 0 || menuStageIndex >= scene->stages.size())
        return;
    scene->deleteStage(menuStageIndex);
    // The edits recorded before may name positions of the stage deleted or
    // of the stage that was current: they no longer apply.
    kyStageEdits::record(kyStageEdits::deleteStageStatement(menuStageIndex));
    if (kyWinWork* panel = panelOf(this)) {
        panel->rebuildStageTree();
        panel->rebuildFastenerTree();
        panel->rebuildProbeTree();
    }
}

void kyWinTreeOperation::onActionRenameStage()
{
    kyRenameStage dialog(mainServices().dialogParent());
    // The dialog needs the stage position before it runs. This method never assigns the name
    // itself; it only compares the name before and after.
    dialog.stageIndex = menuStageIndex;
    connect(dialog.nameEdit(), &QLineEdit::editingFinished, &dialog, &kyRenameStage::onNewName);
    kyNetScene* scene = mainServices().currentScene();
    // A local copy keeps the later comparison on the same stage even if the public member changes
    // while the dialog is open.
    const int index = menuStageIndex;
    const QString before = scene && index >= 0 && index < scene->stages.size() ? scene->stages[index]->name : QString();
    prompts().exec(&dialog);
    // The pointer is compared with the current scene before it is followed, so a scene replaced
    // during the dialog is not touched. A statement is recorded only for a real change: "A" to "B"
    // is recorded, "A" left as "A" is not.
    if (scene && scene == mainServices().currentScene() && index >= 0 && index < scene->stages.size()
        && scene->stages[index]->name != before)
        kyStageEdits::record(kyStageEdits::renameStageStatement(index, scene->stages[index]->name));
    if (kyWinWork* panel = panelOf(this))
        panel->rebuildStageTree();
}
