/*
 * Shows the scene's hole diameter groups with their default fasteners and lets the user change
 * these. A double click on a fastener cell opens the chooser, whose pick goes straight into the
 * scene's group before the table is filled again. Finish has the scene apply the default names and
 * closes the dialog. A table row and a group index are the same number throughout, so the two must
 * stay in the same order.
 */
#include "kyWinDialogDefaultFasteners.h"

#include "kyDialogSupport.h"
#include "kyWinDialogFixtureSelect.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"

#include <QIcon>

kyWinDialogDefaultFasteners::kyWinDialogDefaultFasteners(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_table->setHorizontalHeaderLabels({tr("Hole diameter"), tr("Default fastener")});
    clickedRow = -1;
    fillTable();
    connect(m_table, &QTableWidget::cellClicked, this, &kyWinDialogDefaultFasteners::onCellClicked);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &kyWinDialogDefaultFasteners::onCellDoubleClicked);
    connect(m_btnFinish, &QPushButton::pressed, this, &kyWinDialogDefaultFasteners::onFinish);
}

int kyWinDialogDefaultFasteners::run()
{
    kyWinDialogDefaultFasteners dialog(mainServices().dialogParent());
    prompts().exec(&dialog, QDialog::Rejected);
    // The dialog's result is dropped, since picks are stored in the scene as they are made.
    return 0;
}

void kyWinDialogDefaultFasteners::installAsSceneRunner()
{
    // The scene handed to the runner is ignored; the dialog works on dialogScene().
    kyNetScene::setDefaultFastenerDialogRunner([](kyNetScene*) { return run(); });
}

void kyWinDialogDefaultFasteners::fillTable()
{
    const kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    const QIcon icon(iconPixmap32(":ico_fastener.png"));
    m_table->setRowCount(scene->diameterGroups.size());
    for (int i = 0; i < scene->diameterGroups.size(); ++i) {
        const kyDiameterGroup& group = scene->diameterGroups.at(i);
        // The cells show; the fastener is chosen with the chooser, not typed.
        auto* diameter = new QTableWidgetItem(tr("Hole diameter ") + fieldText(group.diameter) + tr(" mm"));
        diameter->setFlags(diameter->flags() & ~Qt::ItemIsEditable);
        // The table owns its items and deletes the one replaced, so filling it again after a pick
        // does not leak.
        m_table->setItem(i, 0, diameter);
        // A name the library does not have shows as an empty cell, while the group keeps it.
        const bool known = scene->fixtureLibrary.findByName(group.defaultFastenerName) != nullptr;
        auto* fastener = new QTableWidgetItem(icon, known ? group.defaultFastenerName : QString());
        fastener->setFlags(fastener->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(i, 1, fastener);
    }
}

void kyWinDialogDefaultFasteners::onCellClicked(int row, int)
{
    clickedRow = row;
}

void kyWinDialogDefaultFasteners::onCellDoubleClicked(int, int col)
{
    // A double click always follows the click of the same cell: the row is
    // the one clicked last.
    kyNetScene* scene = dialogScene();
    if (!scene || clickedRow < 0 || col != 1 || clickedRow >= scene->diameterGroups.size())
        return;
    kyDiameterGroup group = scene->diameterGroups.at(clickedRow);
    kyWinDialogFixtureSelect chooser(group.diameter, &scene->fixtureLibrary, kyTERM_FASTENER, this);
    const int result = prompts().exec(&chooser, kyWinDialogFixtureSelect::Closed);
    if (result == kyWinDialogFixtureSelect::Closed)
        return;
    // The pick changes a copy, which is then written back by index.
    group.defaultFastenerName = chooser.selectedName;
    scene->diameterGroups[clickedRow] = group;
    fillTable();
}

void kyWinDialogDefaultFasteners::onFinish()
{
    // Closing the dialog another way skips this step but does not undo the picks.
    if (kyNetScene* scene = dialogScene())
        scene->applyDefaultFastenerNames();
    reject();
}
