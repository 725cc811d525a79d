/*
 * Lists the nets of the scene's net set in their order and lets the user reorder them, switch each
 * one on or off and choose whether all are computed. A row's position is the net's place in the
 * order, its check mark the net's active flag, and its Qt::UserRole data the zero-based net
 * number. netByIndex() is given that number plus one. Changes go straight to the scene, followed
 * by showCalcState() to bring the indicator up to date.
 */
#include "kyCustomizeMultinet.h"

#include "kyDialogSupport.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"

kyCustomizeMultinet::kyCustomizeMultinet()
{
    setupUi(this);
    currentRow = -1;
    m_tableWidget->setRowCount(0);
    m_tableWidget->setColumnCount(1);
    const kyNetScene* scene = dialogScene();
    if (scene) {
        m_radioSelective->setChecked(scene->solveSettings.computeAllNets == 0);
        m_radioPrecise->setChecked(scene->solveSettings.computeAllNets != 0);
    }
    if (scene && scene->netSet) {
        const kyCalcNetSet* set = scene->netSet;
        m_tableWidget->setRowCount(set->netCount());
        for (int r = 0; r < set->netCount(); ++r) {
            // The second r is the default for a row without an entry in the order: with an empty
            // order, three nets are listed as 0, 1, 2.
            const int net = set->order().value(r, r);
            const kyCalcNet* n = set->netByIndex(net + 1);
            auto* item = new QTableWidgetItem(QStringLiteral("Multinet_%1").arg(net + 1));
            // The number travels with the item when rows are swapped, so slots read it from here
            // and not from the row or the label.
            item->setData(Qt::UserRole, net);
            // Without Qt::ItemIsEditable the label cannot be typed over; the user can change only
            // the check mark.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(n && n->active ? Qt::Checked : Qt::Unchecked);
            m_tableWidget->setItem(r, 0, item);
        }
    }
    m_buttonUp->setEnabled(false);
    m_buttonDown->setEnabled(false);
    // Connected after the table is filled, because setItem() emits cellChanged and
    // onTableChanged() would write to the nets for every row loaded.
    connect(m_tableWidget, &QTableWidget::cellClicked, this, &kyCustomizeMultinet::onTableClicked);
    connect(m_tableWidget, &QTableWidget::cellChanged, this, &kyCustomizeMultinet::onTableChanged);
    connect(m_buttonUp, &QPushButton::pressed, this, &kyCustomizeMultinet::onPressedButtonUp);
    connect(m_buttonDown, &QPushButton::pressed, this, &kyCustomizeMultinet::onPressedButtonDown);
    connect(m_radioSelective, &QRadioButton::toggled, this, &kyCustomizeMultinet::onToggledSelective);
    connect(m_radioPrecise, &QRadioButton::toggled, this, &kyCustomizeMultinet::onToggledPrecise);
}

void kyCustomizeMultinet::onTableClicked(int row, int column)
{
    currentRow = row;
    currentColumn = column;
    // The first row cannot go up and the last cannot go down; in a table of one row both buttons
    // stay off.
    m_buttonDown->setEnabled(row + 1 < m_tableWidget->rowCount());
    m_buttonUp->setEnabled(row >= 1);
}

void kyCustomizeMultinet::onTableChanged(int row, int column)
{
    kyNetScene* scene = dialogScene();
    const QTableWidgetItem* item = m_tableWidget->item(row, column);
    if (column != 0 || !scene || !scene->netSet || !item)
        return;
    if (kyCalcNet* net = scene->netSet->netByIndex(item->data(Qt::UserRole).toInt() + 1))
        net->active = item->checkState() == Qt::Checked;
    // The results' fingerprint lays out the nets' activity: the indicator
    // follows it, and a net switched back makes the results current again.
    scene->showCalcState();
}

void kyCustomizeMultinet::swapRows(int a, int b)
{
    // Also catches a currentRow of -1, when no row has been clicked yet.
    if (a < 0 || b < 0 || a >= m_tableWidget->rowCount() || b >= m_tableWidget->rowCount())
        return;
    // takeItem() gives up the table's ownership; setItem() does not accept an item that a table
    // still owns.
    QTableWidgetItem* first = m_tableWidget->takeItem(a, 0);
    QTableWidgetItem* second = m_tableWidget->takeItem(b, 0);
    // Each setItem() triggers onTableChanged(), which writes the item's unchanged check mark back
    // to its own net, so a swap leaves the active flags alone.
    m_tableWidget->setItem(a, 0, second);
    m_tableWidget->setItem(b, 0, first);
    // currentRow still names the old position: after row 2 moves up to 1, it stays 2. The buttons
    // stay off until a click names a row again.
    m_buttonUp->setEnabled(false);
    m_buttonDown->setEnabled(false);
    writeNetOrder();
}

void kyCustomizeMultinet::onPressedButtonUp()
{
    swapRows(currentRow, currentRow - 1);
}

void kyCustomizeMultinet::onPressedButtonDown()
{
    swapRows(currentRow, currentRow + 1);
}

void kyCustomizeMultinet::writeNetOrder()
{
    kyNetScene* scene = dialogScene();
    if (!scene || !scene->netSet)
        return;
    // Writes the place of every row, not just the two swapped: nets 0, 1, 2 with the last one
    // moved up are stored as 0, 2, 1.
    for (int r = 0; r < m_tableWidget->rowCount(); ++r)
        if (const QTableWidgetItem* item = m_tableWidget->item(r, 0))
            scene->netSet->setOrderAt(r, item->data(Qt::UserRole).toInt());
    scene->showCalcState();
}

// Both radio slots write the same setting. Switching to precise writes 1 here for off and 1 in
// onToggledPrecise() for on, so the order of the two signals does not matter.
void kyCustomizeMultinet::onToggledSelective(bool on)
{
    if (kyNetScene* scene = dialogScene()) {
        scene->solveSettings.computeAllNets = on ? 0 : 1;
        scene->showCalcState();
    }
}

void kyCustomizeMultinet::onToggledPrecise(bool on)
{
    if (kyNetScene* scene = dialogScene()) {
        scene->solveSettings.computeAllNets = on ? 1 : 0;
        scene->showCalcState();
    }
}
