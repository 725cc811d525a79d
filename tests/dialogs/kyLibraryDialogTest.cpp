// The fastening library dialog: the tables, New, Delete, Up and Down, cell
// and colour edits, Apply into the installed fasteners and Close taking back
// what was not applied.

#include "kyTestEnv.h"
#include "kyDialogTestSupport.h"

#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyRivetTerm.h"
#include "assembly/kyStage.h"
#include "common/kyHeadlessServices.h"
#include "dialogs/QColorButton.h"
#include "dialogs/kyLibraryTable.h"
#include "dialogs/kyWinDialogFFEUpdate.h"
#include "dialogs/kyWinDialogFixtureSelect.h"
#include "dialogs/kyWinDialogLibrary.h"

#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

using namespace kytest;

namespace {

// Library order: fastener A (4.8), rivet R1, fastener B (6.35), drill D,
// rivet R2, fastener C (8). One fastener named A and one named B installed.
struct LibraryScene {
    std::unique_ptr<kyNetScene> scene = makeDialogScene();
    CurrentScene current{scene.get()};
    kyFixtureLibrary& library = scene->fixtureLibrary;
    LibraryScene()
    {
        add(kyTERM_FASTENER, "A", 4.8f);
        add(kyTERM_RIVET, "R1", 4.0f);
        add(kyTERM_FASTENER, "B", 6.35f);
        add(kyTERM_DRILL, "D", 3.0f);
        add(kyTERM_RIVET, "R2", 5.0f);
        add(kyTERM_FASTENER, "C", 8.0f);
        library.firstOfKind[kyTERM_FASTENER] = library.termAt(0);
        library.modified = false;
        library.parametersChanged = false;
        ensureStage(*scene);
        for (const char* name : {"A", "B"}) {
            auto* f = new kyFastenerTerm;
            f->name = QString::fromLatin1(name);
            f->diameter = 1;
            f->normal = kyV3d(1, 0, 0);
            scene->currentStagePtr()->addTerm(f);
        }
    }
    void add(int kind, const char* name, float diameter)
    {
        auto* t = static_cast<kyFixtureTerm*>(library.addNew(kind));
        t->name = QString::fromLatin1(name);
        t->diameter = diameter;
    }
    QStringList names() const
    {
        QStringList n;
        for (const kyThroughConnectionTerm* t : library.prototypes)
            n.append(t->name);
        return n;
    }
    const kyFixtureTerm* installed(int i) const
    {
        return static_cast<const kyFixtureTerm*>(scene->stageTermAt(i));
    }
    const kyFixtureTerm* prototype(int i) const { return static_cast<const kyFixtureTerm*>(library.termAt(i)); }
};

void clickCell(QTableWidget* table, int row, int column)
{
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualItemRect(table->item(row, column)).center());
}

void editCell(QTableWidget* table, int row, int column, const QString& text)
{
    clickCell(table, row, column);
    table->item(row, column)->setText(text);
}

} // namespace

TEST(LibraryDialog, TablesPerKindWithTheirColumns)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    LibraryScene s;
    kyWinDialogLibrary dialog;
    EXPECT_EQ(dialog.windowTitle(), "Fastening library");
    ASSERT_EQ(dialog.m_tabWidget->count(), 3);
    EXPECT_EQ(dialog.m_tabWidget->tabText(0), "Fastener");
    EXPECT_EQ(dialog.m_tabWidget->tabText(1), "Rivet");
    EXPECT_EQ(dialog.m_tabWidget->tabText(2), "Drill");
    EXPECT_EQ(dialog.m_tabWidget->currentIndex(), 0);
    EXPECT_EQ(dialog.fastenerTable->columnCount(), 5);
    EXPECT_EQ(dialog.rivetTable->columnCount(), 4);
    EXPECT_EQ(dialog.drillTable->columnCount(), 4);
    ASSERT_EQ(dialog.fastenerTable->rowCount(), 3);
    EXPECT_EQ(dialog.fastenerTable->item(1, 0)->text(), "B");
    EXPECT_EQ(dialog.fastenerTable->item(1, 1)->text(), "  6.35");
    EXPECT_TRUE(dialog.fastenerTable->item(0, 0)->isSelected());
    EXPECT_EQ(dialog.fastenerTable->colorButtons().size(), 3);
    EXPECT_EQ(dialog.rivetTable->item(1, 0)->text(), "R2");
    EXPECT_EQ(kyWinDialogLibrary::current(), &dialog);
}

// Forces carry one unit wherever a fastener's force is shown: the library's
// tables, the chooser of the default fasteners and the edit dialog.
TEST(LibraryDialog, ForcesAreInDaNEverywhere)
{
    LibraryScene s;
    kyWinDialogLibrary dialog;
    for (QTableWidget* table : {static_cast<QTableWidget*>(dialog.fastenerTable),
                                static_cast<QTableWidget*>(dialog.rivetTable),
                                static_cast<QTableWidget*>(dialog.drillTable)})
        EXPECT_EQ(table->horizontalHeaderItem(3)->text(), "Force, daN");
    kyWinDialogFixtureSelect chooser(4.8f, &s.library, kyTERM_FASTENER);
    ASSERT_GT(chooser.m_treeElements->topLevelItemCount(), 0);
    EXPECT_EQ(chooser.m_treeElements->topLevelItem(0)->child(2)->text(0), "Force, daN");
    auto term = std::make_unique<kyFastenerTerm>();
    kyWinDialogFFEUpdate edit(term.get());
    EXPECT_EQ(edit.m_checkForceNormal->text(), "Force normal, daN");
}

// A name is shown whole in its table, however long: the name column fits
// its longest name and the number columns share what is left.
TEST(LibraryDialog, NamesShownWhole)
{
    LibraryScene s;
    const QString longName = QStringLiteral("PG-32-15-HI-LOK-COLLAR-TITANIUM-STEP-2");
    s.library.termAt(0)->name = longName;
    kyWinDialogLibrary dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, kytest::eventWaitMs));
    QTableWidget* table = dialog.fastenerTable;
    ASSERT_EQ(table->item(0, 0)->text(), longName);
    const int needed = table->fontMetrics().horizontalAdvance(longName) + table->iconSize().width();
    EXPECT_GE(table->columnWidth(0), needed);
    // The number columns stay in sight beside it.
    for (int c = 1; c < table->columnCount(); ++c)
        EXPECT_GT(table->columnWidth(c), 20) << c;
}

TEST(LibraryDialog, NewDeleteUpDownTable)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    // Buttons pressed on the fastener tab (after clicking a row, -1 none)
    // and the library order afterwards.
    struct Case {
        const char* label;
        int clickRow;
        QList<QPushButton* Ui_Dialog_Library::*> buttons;
        QStringList order;
        QStringList rows;   // the fastener table's names
    };
    const QStringList start = {"A", "R1", "B", "D", "R2", "C"};
    const Case cases[] = {
        {"new: last row, not selected", -1, {&Ui_Dialog_Library::m_buttonNew},
         {"A", "R1", "B", "D", "R2", "C", "NONAME"}, {"A", "B", "C", "NONAME"}},
        {"up over other kinds", 2, {&Ui_Dialog_Library::m_buttonUp}, {"A", "R1", "C", "D", "R2", "B"}, {"A", "C", "B"}},
        {"down over other kinds", 0, {&Ui_Dialog_Library::m_buttonDown}, {"B", "R1", "A", "D", "R2", "C"},
         {"B", "A", "C"}},
        {"up on the first row", 0, {&Ui_Dialog_Library::m_buttonUp}, start, {"A", "B", "C"}},
        {"down on the last row", 2, {&Ui_Dialog_Library::m_buttonDown}, start, {"A", "B", "C"}},
        {"delete leaves no selection", 1,
         {&Ui_Dialog_Library::m_buttonDelete, &Ui_Dialog_Library::m_buttonDelete, &Ui_Dialog_Library::m_buttonUp},
         {"A", "R1", "D", "R2", "C"}, {"A", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LibraryScene s;
        kyWinDialogLibrary dialog;
        dialog.show();
        if (c.clickRow >= 0)
            clickCell(dialog.fastenerTable, c.clickRow, 0);
        for (auto button : c.buttons)
            clickButton(dialog.*button);
        EXPECT_EQ(s.names(), c.order);
        QStringList rows;
        for (int r = 0; r < dialog.fastenerTable->rowCount(); ++r)
            rows.append(dialog.fastenerTable->item(r, 0)->text());
        EXPECT_EQ(rows, c.rows);
        // Backups move with their prototypes.
        for (int i = 0; i < s.library.prototypes.size(); ++i)
            EXPECT_EQ(s.library.displayList.at(i), s.library.termAt(i));
    }
    LibraryScene s;
    kyWinDialogLibrary dialog;
    clickButton(dialog.m_buttonNew);
    const int last = dialog.fastenerTable->rowCount() - 1;
    EXPECT_EQ(dialog.fastenerTable->item(last, 1)->text(), "  1.00");
    EXPECT_EQ(dialog.fastenerTable->item(last, 2)->text(), " 10.00");
    EXPECT_EQ(dialog.fastenerTable->item(last, 3)->text(), "  0.00");
    EXPECT_FALSE(dialog.fastenerTable->item(last, 0)->isSelected());
    // Up and Down follow the last click.
    clickCell(dialog.fastenerTable, 0, 0);
    EXPECT_FALSE(dialog.m_buttonUp->isEnabled());
    EXPECT_TRUE(dialog.m_buttonDown->isEnabled());
    clickCell(dialog.fastenerTable, last, 0);
    EXPECT_TRUE(dialog.m_buttonUp->isEnabled());
    EXPECT_FALSE(dialog.m_buttonDown->isEnabled());
}

TEST(LibraryDialog, CellEditsApplyAndClose)
{
    LibraryScene s;
    kyWinDialogLibrary dialog;
    dialog.show();
    // A force along the normal (0, 0, 1) of 500.
    editCell(dialog.fastenerTable, 0, 3, "500");
    EXPECT_FLOAT_EQ(s.prototype(0)->forceN, 500);
    EXPECT_EQ(s.prototype(0)->force, kyV3d(0, 0, 500));
    EXPECT_TRUE(s.library.parametersChanged);
    // Apply: installed fasteners of the name take the values, along their own normal.
    editCell(dialog.fastenerTable, 0, 1, "5");
    headlessServices().clearRecords();
    clickButton(dialog.m_buttonApply);
    EXPECT_FLOAT_EQ(s.installed(0)->diameter, 5);
    EXPECT_EQ(s.installed(0)->force, kyV3d(500, 0, 0));
    EXPECT_FALSE(s.library.parametersChanged);
    EXPECT_TRUE(dialog.isVisible());
    // Apply says what it changed, and once more that nothing was left to
    // apply.
    EXPECT_EQ(headlessServices().doneMessages(),
              QStringList{QStringLiteral("Library applied: new values for 2 installed fasteners of the stages; the "
                                         "library and the fixtures are written with the next save")});
    headlessServices().clearRecords();
    clickButton(dialog.m_buttonApply);
    EXPECT_EQ(headlessServices().doneMessages(),
              QStringList{QStringLiteral("Apply: no value of the library was edited; nothing changed")});
    // Renaming B and applying leaves the fastener named B as the last Apply
    // left it; Close does not take the name back, but does take back the
    // diameter typed since.
    EXPECT_FLOAT_EQ(s.installed(1)->diameter, 6.35f);
    editCell(dialog.fastenerTable, 1, 0, "B2");
    editCell(dialog.fastenerTable, 1, 1, "7");
    clickButton(dialog.m_buttonApply);
    EXPECT_FLOAT_EQ(s.installed(1)->diameter, 6.35f);
    editCell(dialog.fastenerTable, 1, 1, "9");
    clickButton(dialog.m_buttonClose);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(s.prototype(2)->name, "B2");
    EXPECT_FLOAT_EQ(s.prototype(2)->diameter, 7);
}

TEST(LibraryDialog, CloseTakesBackOnlyWhatWasNotApplied)
{
    // A value applied and then changed again: Close gives back the applied
    // value, not the one from before the Apply.
    LibraryScene s;
    kyWinDialogLibrary dialog;
    dialog.show();
    editCell(dialog.fastenerTable, 0, 1, "5");
    editCell(dialog.fastenerTable, 0, 2, "20");
    clickButton(dialog.m_buttonApply);
    editCell(dialog.fastenerTable, 0, 1, "6");
    editCell(dialog.fastenerTable, 0, 1, "7");
    clickButton(dialog.m_buttonClose);
    EXPECT_FLOAT_EQ(s.prototype(0)->diameter, 5);
    EXPECT_FLOAT_EQ(s.prototype(0)->length, 20);
    EXPECT_FLOAT_EQ(s.installed(0)->diameter, 5);
    // Close with nothing changed since the Apply keeps everything.
    kyWinDialogLibrary again;
    clickButton(again.m_buttonClose);
    EXPECT_FLOAT_EQ(s.prototype(0)->diameter, 5);
}

TEST(LibraryDialog, ApplyAfterNewDeleteOrMoveAloneDoesNothing)
{
    LibraryScene s;
    kyWinDialogLibrary dialog;
    dialog.show();
    clickButton(dialog.m_buttonNew);
    clickCell(dialog.fastenerTable, 1, 0);
    clickButton(dialog.m_buttonDelete);
    clickCell(dialog.fastenerTable, 0, 0);
    clickButton(dialog.m_buttonDown);
    clickButton(dialog.m_buttonApply);
    EXPECT_FLOAT_EQ(s.installed(0)->diameter, 1);
}

TEST(LibraryDialog, RivetAndDrillEditsDoNotReachInstalledFasteners)
{
    LibraryScene s;
    auto* rivet = new kyRivetTerm;
    rivet->name = "R1";
    rivet->diameter = 1;
    s.scene->currentStagePtr()->addTerm(rivet);
    kyWinDialogLibrary dialog;
    dialog.show();
    dialog.m_tabWidget->setCurrentIndex(1);
    editCell(dialog.rivetTable, 0, 1, "9");
    dialog.m_tabWidget->setCurrentIndex(2);
    static_cast<kyDrillTerm*>(s.library.termAt(3))->partForces = {1, 2};
    editCell(dialog.drillTable, 0, 3, "40");
    clickButton(dialog.m_buttonApply);
    EXPECT_FLOAT_EQ(s.prototype(1)->diameter, 9);
    EXPECT_FLOAT_EQ(s.installed(2)->diameter, 1);
    EXPECT_EQ(static_cast<const kyDrillTerm*>(s.prototype(3))->partForces, (QVector<float>{40, 2}));
}

TEST(LibraryDialog, AnEditReachedByKeyboardChangesTheEditedRow)
{
    // The cell of row 2 is edited while row 0 was the one clicked.
    LibraryScene s;
    kyWinDialogLibrary dialog;
    dialog.show();
    clickCell(dialog.fastenerTable, 0, 0);
    dialog.fastenerTable->item(2, 1)->setText("11");
    EXPECT_FLOAT_EQ(s.prototype(5)->diameter, 11);
    EXPECT_FLOAT_EQ(s.prototype(0)->diameter, 4.8f);
    EXPECT_EQ(dialog.fastenerTable->selectedRow(), 2);
}

// A number cell takes a number in the C form or the user's locale's; any
// other text leaves the prototype as it was, the cell shows its value again
// and a box names the column and the text.
TEST(LibraryDialog, NumberCellsTakeNumbersOnly)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    LibraryScene s;
    unattendedPrompts().clearTranscript();
    kyWinDialogLibrary dialog;
    dialog.show();
    editCell(dialog.fastenerTable, 0, 1, "5,25");
    EXPECT_FLOAT_EQ(s.prototype(0)->diameter, 5.25f);
    editCell(dialog.fastenerTable, 0, 2, "12.5");
    EXPECT_FLOAT_EQ(s.prototype(0)->length, 12.5f);
    EXPECT_TRUE(unattendedPrompts().transcript().isEmpty());
    const float force = s.prototype(0)->forceN;
    s.library.parametersChanged = false;
    editCell(dialog.fastenerTable, 0, 3, "viel");
    EXPECT_FLOAT_EQ(s.prototype(0)->forceN, force);
    EXPECT_FALSE(s.library.parametersChanged);
    // "%6.2f" in German's form.
    EXPECT_EQ(dialog.fastenerTable->item(0, 3)->text(), QString::asprintf("%6.2f", double(force)).replace('.', ','));
    ASSERT_EQ(unattendedPrompts().transcript().size(), 1);
    EXPECT_TRUE(unattendedPrompts().transcript().at(0).contains(
        QStringLiteral("The field \"Force, daN\" was not changed: \"viel\" is no number")))
        << unattendedPrompts().transcript().at(0).toStdString();
    QLocale::setDefault(before);
}

TEST(LibraryDialog, ColourChoicesTable)
{
    // The chooser's answer (invalid: cancelled) and the colour stored.
    struct Case {
        const char* label;
        QVariant answer;
        uint32_t stored;
        bool changed;
    };
    const Case cases[] = {
        {"cancelled: nothing changes", QVariant(), 0xffaaaa1fu, false},
        {"a colour with alpha is stored opaque", QVariant(QColor(10, 20, 30, 40)), 0xff0a141eu, true},
        {"the same colour is no change", QVariant(QColor(0xaa, 0xaa, 0x1f)), 0xffaaaa1fu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LibraryScene s;
        kyWinDialogLibrary dialog;
        dialog.show();
        QColorButton* button = dialog.fastenerTable->colorButtons().at(1);
        const qint64 icon = button->icon().cacheKey();
        unattendedPrompts().queueAnswer(c.answer);
        clickButton(button);
        EXPECT_EQ(unattendedPrompts().pendingAnswers(), 0);
        EXPECT_EQ(s.prototype(2)->color, c.stored);
        EXPECT_EQ(s.library.parametersChanged, c.changed);
        EXPECT_EQ(button->icon().cacheKey() != icon, c.changed);
        EXPECT_EQ(s.library.hasBackupCopyAt(2), c.changed);
        if (c.changed) {
            clickButton(dialog.m_buttonClose);
            EXPECT_EQ(s.prototype(2)->color, 0xffaaaa1fu);
        }
    }
}

TEST(LibraryDialog, WithoutAProjectOnlyCloseActs)
{
    CurrentScene none(nullptr);
    kyWinDialogLibrary dialog;
    dialog.show();
    EXPECT_EQ(dialog.fastenerTable->rowCount(), 0);
    clickButton(dialog.m_buttonNew);
    clickButton(dialog.m_buttonApply);
    EXPECT_EQ(dialog.fastenerTable->rowCount(), 0);
    clickButton(dialog.m_buttonClose);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
