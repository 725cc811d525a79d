// The default-fastener dialog, the fixture chooser, and the default-fastener
// step of a ".slv" install (answered unattended, or driven by a user).

#include "kyDialogTestSupport.h"
#include "kyTestEnv.h"

#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyStage.h"
#include "dialogs/kyWinDialogDefaultFasteners.h"
#include "dialogs/kyWinDialogFixtureSelect.h"

#include <QErrorMessage>
#include <QFile>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace kytest;

namespace {

// The cast is sound only for kinds whose new element is a kyFixtureTerm. The scalar force becomes
// the z component of the force vector, so 12.5 is stored as (0, 0, 12.5). The element already sits
// in the library when the pointer comes back, which lets a caller set further fields on it, as the
// scene does with the length of FL.
kyFixtureTerm* addPrototype(kyFixtureLibrary& library, int kind, const QString& name, float diameter, float force = 0)
{
    auto* t = static_cast<kyFixtureTerm*>(library.addNew(kind));
    t->name = name;
    t->diameter = diameter;
    t->force = kyV3d(0, 0, force);
    return t;
}

// Holes of 4.8 (two) and 6.35 (one); the library: fasteners F48 (4.8), F635
// (6.35), FL (4.8, length 12), a rivet R and a drill D.
struct FastenerScene {
    // Must stay declared before current: that member is initialised from scene.get(), and since
    // members are destroyed in reverse order it also goes away while the scene still exists.
    std::unique_ptr<kyNetScene> scene = makeDialogScene();
    CurrentScene current{scene.get()};
    FastenerScene()
    {
        // The order fixes the expected numbers: diameter group 0 is 4.8 with H0 and H2, group 1 is
        // 6.35 with H1. None of them gets a default fastener here.
        addDialogHole(*scene, {0, 1}, 10, 10, 4.8f, "H0");
        addDialogHole(*scene, {0, 1}, 20, 10, 6.35f, "H1");
        addDialogHole(*scene, {0, 1}, 30, 10, 4.8f, "H2");
        kyFixtureLibrary& library = scene->fixtureLibrary;
        // The order of these calls fixes the library indices: F48 0, R 1, F635 2, FL 3, D 4. A
        // chooser for fasteners lists only its own kind, so there the rows are F48 0, F635 1, FL
        // 2. Tests that compare a row with selectedIndex depend on this difference.
        addPrototype(library, kyTERM_FASTENER, "F48", 4.8f, 12.5f);
        addPrototype(library, kyTERM_RIVET, "R", 4.0f);
        addPrototype(library, kyTERM_FASTENER, "F635", 6.35f);
        addPrototype(library, kyTERM_FASTENER, "FL", 4.8f)->length = 12;
        addPrototype(library, kyTERM_DRILL, "D", 3.0f);
        ensureStage(*scene);
    }
    // The names come in hole order, not by group, so a default given to the 4.8 group alone reads
    // F48, empty, F48.
    QStringList holeDefaults() const
    {
        QStringList names;
        for (const kyHoleTerm* h : scene->holes)
            names.append(h->defaultFastenerName());
        return names;
    }
};

// The point is in viewport coordinates, so the mouse events must go to the viewport and not to the
// table. The cell needs an item, because the rectangle is taken from it.
QPoint cellCentre(QTableWidget* table, int row, int column)
{
    return table->visualItemRect(table->item(row, column)).center();
}

// A plain click comes before the double click, as with a real mouse.
void doubleClickCell(QTableWidget* table, int row, int column)
{
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cellCentre(table, row, column));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cellCentre(table, row, column));
}

// Gives an empty string when the error box is hidden, so the text has to be read before the box is
// dismissed.
QString errorText(const kyWinDialogFixtureSelect& chooser)
{
    const QTextEdit* text = chooser.errorBox->findChild<QTextEdit*>();
    return chooser.errorBox->isVisible() && text ? text->toPlainText() : QString();
}

// Chooses the element row (and detail row, -1 for the element itself) and
// presses Select.
ModalStep choose(int row, int detail = -1)
{
    // Row and detail are captured by value because the step runs after choose has returned.
    return [row, detail](QWidget* modal) {
        auto* chooser = qobject_cast<kyWinDialogFixtureSelect*>(modal);
        // A failed ASSERT leaves only this lambda. The test itself goes on, with the modal dialog
        // still waiting for its next step.
        ASSERT_NE(chooser, nullptr);
        QTreeWidgetItem* item = chooser->m_treeElements->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        chooser->m_treeElements->setCurrentItem(detail < 0 ? item : item->child(detail));
        clickButton(chooser->m_buttonSelect);
    };
}

// A ".slv" hole list with the text in a fresh folder.
QString slvFile(const QString& tag, const QByteArray& text)
{
    const QString path = freshDir(tag) + "/holes.slv";
    QFile file(path);
    // The path is returned even if writing failed; the test is then marked as failed but
    // continues. The text is completely on disk only once the QFile is destroyed at the return, so
    // a reader must open the path after this function.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    return path;
}

} // namespace

TEST(DefaultFastenersDialog, RowsShowTheGroupsAndKnownFastenerNames)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    FastenerScene s;
    // Both names are set before the dialog is built, because its rows are checked without any
    // further refresh.
    s.scene->diameterGroups[0].defaultFastenerName = "F48";
    s.scene->diameterGroups[1].defaultFastenerName = "Gone";
    kyWinDialogDefaultFasteners dialog;
    EXPECT_EQ(dialog.windowTitle(), "Default fasteners");
    ASSERT_EQ(dialog.m_table->rowCount(), 2);
    EXPECT_EQ(dialog.m_table->item(0, 0)->text(), "Hole diameter 4.8 mm");
    EXPECT_EQ(dialog.m_table->item(1, 0)->text(), "Hole diameter 6.35 mm");
    EXPECT_EQ(dialog.m_table->item(0, 1)->text(), "F48");
    EXPECT_EQ(dialog.m_table->item(1, 1)->text(), "");
    EXPECT_EQ(dialog.m_table->horizontalHeaderItem(1)->text(), "Default fastener");
    EXPECT_EQ(dialog.clickedRow, -1);
    // A name that is in no library is kept in the group until replaced.
    EXPECT_EQ(s.scene->diameterGroups[1].defaultFastenerName, "Gone");
}

TEST(DefaultFastenersDialog, ChoosingAndFinishingTable)
{
    // Inputs on the dialog (steps on the modal dialogs in order) and the
    // group names and hole names afterwards.
    struct Case {
        // Goes to SCOPED_TRACE, so a failure names the case it belongs to.
        const char* label;
        QList<ModalStep> steps;
        QStringList groups;
        QStringList holes;
    };
    // Turns an action on the default-fastener dialog into a step. The cast gives null for any
    // other modal widget, so such a step must not be placed where the chooser is on top.
    const auto onDialog = [](std::function<void(kyWinDialogDefaultFasteners*)> act) {
        return ModalStep([act](QWidget* modal) { act(qobject_cast<kyWinDialogDefaultFasteners*>(modal)); });
    };
    const auto finish = onDialog([](kyWinDialogDefaultFasteners* d) { clickButton(d->m_btnFinish); });
    const auto closeBox = onDialog([](kyWinDialogDefaultFasteners* d) { d->close(); });
    // Takes any widget, because in the last case the modal dialog to close is the chooser.
    const ModalStep closeAny = [](QWidget* m) { m->close(); };
    const auto pick = [&](int row, int column) {
        return onDialog([row, column](kyWinDialogDefaultFasteners* d) { doubleClickCell(d->m_table, row, column); });
    };
    // A choice reaches the group as soon as the chooser ends, while the holes receive it only on
    // Finish. In the second case F48 goes to group 0 and from there to H0 and H2, leaving H1
    // empty. In the third, row 2 puts FL in the group, but closing leaves all three holes empty.
    const Case cases[] = {
        {"a double click in the first column does nothing", {pick(0, 0), finish}, {"", ""}, {"", "", ""}},
        {"chosen and finished", {pick(0, 1), choose(0), finish}, {"F48", ""}, {"F48", "", "F48"}},
        {"chosen, then closed: the holes keep their names", {pick(0, 1), choose(2), closeBox}, {"FL", ""},
         {"", "", ""}},
        {"the chooser closed changes nothing", {pick(1, 1), closeAny, finish}, {"", ""}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FastenerScene s;
        ModalPrompts modal;
        // The remembered row outlives a chooser, so it is reset to keep each case independent of
        // the ones before it.
        kyWinDialogFixtureSelect::setLastChosenRow(kyTERM_FASTENER, 0);
        kyWinDialogDefaultFasteners dialog;
        // The result is 0 for finishing and for closing alike, so only the names below tell the
        // two apart.
        EXPECT_EQ(runModal(dialog, c.steps), 0);
        EXPECT_EQ(s.scene->diameterGroups[0].defaultFastenerName, c.groups[0]);
        EXPECT_EQ(s.scene->diameterGroups[1].defaultFastenerName, c.groups[1]);
        EXPECT_EQ(s.holeDefaults(), c.holes);
    }
}

TEST(FixtureSelectDialog, RefusesAFastenerWiderThanTheHole)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    FastenerScene s;
    ModalPrompts modal;
    kyWinDialogFixtureSelect::setLastChosenRow(kyTERM_FASTENER, 0);
    kyWinDialogFixtureSelect chooser(4.8f, &s.scene->fixtureLibrary, kyTERM_FASTENER);
    EXPECT_EQ(chooser.windowTitle(), "Select fastening element");
    EXPECT_EQ(chooser.m_lineHoleSize->text(), "4.800");
    EXPECT_FALSE(chooser.m_lineHoleSize->isHidden());
    // Three rows out of five library elements: the rivet and the drill are left out.
    ASSERT_EQ(chooser.m_treeElements->topLevelItemCount(), 3);
    EXPECT_EQ(chooser.m_treeElements->topLevelItem(1)->text(0), "F635");
    // Numbers have three decimals and are padded to six characters, hence the leading blank in
    // front of 4.800 and none in front of 12.500. The detail rows checked here are 0 for the
    // diameter, 1 for the length and 2 for the force.
    EXPECT_EQ(chooser.m_treeElements->topLevelItem(0)->child(0)->text(1), " 4.800");
    EXPECT_EQ(chooser.m_treeElements->topLevelItem(0)->child(2)->text(1), "12.500");
    EXPECT_EQ(chooser.m_treeElements->topLevelItem(2)->child(1)->text(1), "12.000");

    QString shown;
    // Both choices fit in one step because a refusal leaves the chooser open. Row 1 is F635, and
    // 6.35 > 4.8 is refused; row 0 is F48, whose 4.8 equals the hole and ends the dialog.
    const int result = runModal(chooser, {[&](QWidget*) {
                                    choose(1)(&chooser);
                                    shown = errorText(chooser);
                                    EXPECT_TRUE(chooser.isVisible());
                                    chooser.errorBox->hide();
                                    // The same width as the hole passes.
                                    choose(0)(&chooser);
                                }});
    EXPECT_TRUE(shown.startsWith("Inner Diameter should be less then Hole Size. ")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("6.35 > 4.8")) << shown.toStdString();
    EXPECT_EQ(result, kyWinDialogFixtureSelect::Chosen);
    EXPECT_EQ(chooser.selectedName, "F48");
    EXPECT_EQ(chooser.selectedIndex, 0);
}

TEST(FixtureSelectDialog, DetailRowsRememberedRowAndHiddenSize)
{
    FastenerScene s;
    ModalPrompts modal;
    kyWinDialogFixtureSelect::setLastChosenRow(kyTERM_FASTENER, 0);
    {
        // A detail row chooses its element: FL, library index 3.
        kyWinDialogFixtureSelect chooser(kyWinDialogFixtureSelect::noHoleSize, &s.scene->fixtureLibrary,
                                         kyTERM_FASTENER);
        EXPECT_TRUE(chooser.m_lineHoleSize->isHidden());
        EXPECT_TRUE(chooser.m_labelHoleSize->isHidden());
        // Row 2 is FL and detail 1 its length row. The index reported is 3 and not 2, since the
        // rivet at library index 1 has no row in this tree.
        EXPECT_EQ(runModal(chooser, {choose(2, 1)}), kyWinDialogFixtureSelect::Chosen);
        EXPECT_EQ(chooser.selectedName, "FL");
        EXPECT_EQ(chooser.selectedIndex, 3);
    }
    {
        kyWinDialogFixtureSelect chooser(10.0f, &s.scene->fixtureLibrary, kyTERM_FASTENER);
        // The row chosen by the previous chooser is current again, although that dialog is already
        // destroyed.
        EXPECT_EQ(chooser.m_treeElements->indexOfTopLevelItem(chooser.m_treeElements->currentItem()), 2);
    }
    // With two elements left in the whole library, the next chooser starts
    // on row 0.
    while (s.scene->fixtureLibrary.prototypes.size() > 2)
        s.scene->fixtureLibrary.removeAt(2);
    {
        // F48 and R remain, so the tree has a single fastener row and the remembered row 2 no
        // longer exists.
        kyWinDialogFixtureSelect chooser(10.0f, &s.scene->fixtureLibrary, kyTERM_FASTENER);
        EXPECT_EQ(chooser.m_treeElements->indexOfTopLevelItem(chooser.m_treeElements->currentItem()), 0);
    }
    // The size stays hidden for these kinds even though a real hole size of 4.8 is passed.
    for (int kind : {kyTERM_DRILL, kyTERM_CLAMP}) {
        kyWinDialogFixtureSelect chooser(4.8f, &s.scene->fixtureLibrary, kind);
        EXPECT_TRUE(chooser.m_lineHoleSize->isHidden()) << kind;
    }
    // No element of the kind: Select ends the chooser with -1.
    kyWinDialogFixtureSelect probes(4.8f, &s.scene->fixtureLibrary, kyTERM_PROBE);
    EXPECT_EQ(runModal(probes, {[&](QWidget*) { clickButton(probes.m_buttonSelect); }}),
              kyWinDialogFixtureSelect::NothingCurrent);
}

// ---- the ".slv" install's default-fastener step ----

TEST(SlvDefaultFasteners, UnattendedTheDialogIsAnsweredAndLoggedAndTheReadStops)
{
    FastenerScene s;
    const QString path = slvFile("slv-unattended", "0;1;2");
    // The runner is static state of kyNetScene, so it is taken out again right after the read and
    // does not reach later tests.
    kyWinDialogDefaultFasteners::installAsSceneRunner();
    unattendedPrompts().clearTranscript();
    // No ModalPrompts exists in this test, so the unattended prompts answer the dialog. The answer
    // 0 assigns nothing, the groups stay without a fastener, and the read gives up before any term
    // is put on the stage.
    EXPECT_FALSE(s.scene->readSlvFile(path));
    kyNetScene::setDefaultFastenerDialogRunner(nullptr);
    const QStringList transcript = unattendedPrompts().transcript();
    EXPECT_TRUE(transcript.contains("Default fasteners: answered 0")) << transcript.join(" | ").toStdString();
    EXPECT_TRUE(transcript.contains("Warning: Please assign default fasteners"));
    EXPECT_EQ(s.scene->stageTermCount(), 0);
}

TEST(SlvDefaultFasteners, AUserWhoAssignsTheFastenersGetsThemInstalled)
{
    FastenerScene s;
    // Blanks separate the hole numbers here, semicolons in the unattended test.
    const QString path = slvFile("slv-user", "0 1 2");
    kyWinDialogDefaultFasteners::installAsSceneRunner();
    kyWinDialogFixtureSelect::setLastChosenRow(kyTERM_FASTENER, 0);
    ModalPrompts modal;
    bool ok = false;
    const auto onDialog = [](std::function<void(kyWinDialogDefaultFasteners*)> act) {
        return ModalStep([act](QWidget* m) { act(qobject_cast<kyWinDialogDefaultFasteners*>(m)); });
    };
    // The read blocks inside the dialog while these steps run in order, each double click opening
    // a chooser that the next step must answer. Table row 0 (4.8) gets chooser row 0, F48; table
    // row 1 (6.35) gets chooser row 1, F635.
    driveModal({onDialog([](kyWinDialogDefaultFasteners* d) { doubleClickCell(d->m_table, 0, 1); }), choose(0),
                onDialog([](kyWinDialogDefaultFasteners* d) { doubleClickCell(d->m_table, 1, 1); }), choose(1),
                onDialog([](kyWinDialogDefaultFasteners* d) {
                    clickButton(d->m_btnFinish);
                })},
               [&]() { ok = s.scene->readSlvFile(path); });
    // Comes before the checks because the ASSERT below can leave the test early and would
    // otherwise keep the runner installed.
    kyNetScene::setDefaultFastenerDialogRunner(nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(s.holeDefaults(), (QStringList{"F48", "F635", "F48"}));
    ASSERT_EQ(s.scene->stageTermCount(), 3);
    // The terms follow the order of the file, so position 1 belongs to H1, the 6.35 hole.
    EXPECT_EQ(s.scene->stageTermAt(1)->name, "F635");
}
