#pragma once
// The stage tree of the workspace panel ("Operations"): one item per stage of
// the assembly sequence. A right click over a stage opens the stage menu
// (Copy, Rename, Delete); its actions act on that stage and rebuild the tree.
// The press that opened the menu goes no further, so the selection keeps
// showing the current stage.

#include "kyWinTree.h"

#include <functional>

class QAction;
class QMenu;

class kyWinTreeOperation : public kyWinTree
{
    Q_OBJECT
public:
    kyWinTreeOperation();
    ~kyWinTreeOperation() override;

    // The position of the stage whose item holds the viewport position
    // (border included), -1 for none; child rows are no stages.
    int stageIndexAt(const QPoint& position) const;

    QMenu* stageMenu() const { return m_menu; }
    // The stage of the last right click that opened the menu; -1 at first.
    int menuStageIndex = -1;

    // Runs the stage menu modally at a global position: by default
    // QMenu::exec. Tests put a choice of their own here.
    std::function<void(QMenu*, const QPoint&)> menuRunner;

public slots:
    void onActionCopyStage();
    void onActionDeleteStage();
    void onActionRenameStage();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QMenu* m_menu = nullptr;
};
