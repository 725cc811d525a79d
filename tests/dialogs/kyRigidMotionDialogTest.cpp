// The rigid-motion dialog: its settings live in the problem set and change
// at once; Apply stores the typed hole index and removes the motion, Restore
// puts the displacements back; both close the dialog.

#include "kyDialogTestSupport.h"

#include "calculation/kyProblemSet.h"
#include "dialogs/kyRigidMotion.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kytest;

namespace {

// Builds a scene whose problem set holds two parts and makes that scene current while the struct
// lives. The member order matters: current is initialised from scene, and being declared later it
// is destroyed first, so it does not outlast the scene it points to.
struct RigidScene {
    std::unique_ptr<kyNetScene> scene = makeDialogScene();
    CurrentScene current{scene.get()};
    kyProblemSet* set;
    RigidScene()
    {
        set = new kyProblemSet(scene.get());
        scene->problemSet = set;
        for (const char* name : {"Frame", "Strap"}) {
            auto* r = new kyProblemSet::ButtstrapRecord;
            r->partName = QString::fromLatin1(name);
            r->holeIndex = 4;
            set->buttstrapParts.append(r);
        }
        // Part 1 is selected with index 7 while part 0 keeps 4 from the loop. The differing
        // numbers show which record the dialog reads, and that Apply writes to the selected one.
        set->selectedButtstrap = 1;
        set->buttstrapParts[1]->holeIndex = 7;
    }
};

} // namespace

TEST(RigidMotionDialog, SettingsChangeAtOnceAndOutliveTheDialog)
{
    RigidScene s;
    ModalPrompts modal;
    {
        // The dialog gets its own block so that it is gone before the settings are checked below.
        // What is read there can therefore come only from the problem set.
        kyRigidMotion dialog;
        EXPECT_EQ(dialog.windowTitle(), "Rigid Motion");
        EXPECT_EQ(dialog.m_butNames->count(), 2);
        EXPECT_EQ(dialog.m_butNames->currentIndex(), 1);
        EXPECT_EQ(dialog.m_holeIds->text(), "7");
        EXPECT_TRUE(dialog.m_autoRotate->isChecked());
        const int result = runModal(dialog, {[&](QWidget*) {
                                        clickButton(dialog.m_rotation);
                                        clickButton(dialog.m_holeRotate);
                                        // Read while the dialog is still open, so the flag must
                                        // have changed with the click and not on closing.
                                        EXPECT_FALSE(s.set->automaticRotationCentre);
                                        clickButton(dialog.m_rotationZ);
                                        // Choosing the other part refills the hole field from that
                                        // part's record, so the text goes from 7 to 4.
                                        dialog.m_butNames->setCurrentIndex(0);
                                        EXPECT_EQ(dialog.m_holeIds->text(), "4");
                                        dialog.close();
                                    }});
        // Closing the window counts as a rejection in Qt, yet the settings checked next are kept.
        EXPECT_EQ(result, QDialog::Rejected);
    }
    EXPECT_TRUE(s.set->removeRotation);
    EXPECT_TRUE(s.set->rotationAboutZOnly);
    EXPECT_FALSE(s.set->removeShift);
    EXPECT_FALSE(s.set->automaticRotationCentre);
    EXPECT_EQ(s.set->selectedButtstrap, 0);
    // A second dialog on the same set must start from the stored values, not from the defaults
    // seen when the first one opened.
    kyRigidMotion reopened;
    EXPECT_TRUE(reopened.m_rotation->isChecked());
    EXPECT_TRUE(reopened.m_holeRotate->isChecked());
    EXPECT_EQ(reopened.m_butNames->currentIndex(), 0);
    reopened.show();
    clickButton(reopened.m_autoRotate);
    EXPECT_TRUE(s.set->automaticRotationCentre);
}

TEST(RigidMotionDialog, ApplyStoresTheTypedHoleIndexRestoreDoesNot)
{
    // The button pressed after typing a hole index: the index stored and
    // the result.
    struct Case {
        const char* label;
        bool apply;
        QString typed;
        // The hole index expected in part 1 afterwards. 7 is the value from RigidScene and means
        // that nothing was written.
        int stored;
    };
    const Case cases[] = {
        {"Restore leaves the index", false, "12", 7},
        {"Apply stores it", true, "12", 12},
        {"Apply with blanks around the number stores it", true, " 12 ", 12},
        // A text that is no whole number is refused: a box says so, the
        // dialog stays open and the index stays.
        {"Apply of a text that is no number stores nothing", true, "x", 7},
        {"Apply of a decimal stores nothing", true, "1,5", 7},
        {"Apply of an empty field stores nothing", true, "", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RigidScene s;
        ModalPrompts modal;
        modal.clearTranscript();
        kyRigidMotion dialog;
        bool stayed = false;
        const int result = runModal(dialog, {[&](QWidget*) {
                                        dialog.m_holeIds->setText(c.typed);
                                        clickButton(c.apply ? dialog.m_apply : dialog.m_restore);
                                        // Sampled right after the click. A refused Apply leaves
                                        // the dialog open, so the test rejects it itself to end
                                        // the modal run, and that gives the Rejected result
                                        // expected below.
                                        stayed = dialog.isVisible();
                                        if (stayed)
                                            dialog.reject();
                                    }});
        // An Apply row that does not end with 12 is a refusal. For "x" the stored value is 7, so
        // the dialog stays; the Restore row also has 7 but is no refusal, because apply is false
        // there.
        const bool refused = c.stored != 12 && c.apply;
        EXPECT_EQ(stayed, refused);
        EXPECT_EQ(result, refused ? QDialog::Rejected : QDialog::Accepted);
        // An empty field has its own wording, since quoting the typed text would show just a pair
        // of quotes.
        const QString why = c.typed.isEmpty() ? QStringLiteral("an empty field is no whole number (type one such as 12)")
                                              : QStringLiteral("\"%1\" is no whole number (type one such as 12)").arg(c.typed);
        const QString said = QStringLiteral("Rigid Motion: The field \"Hole index for RC\" was not changed: ") + why
                             + QStringLiteral(". Nothing was applied.");
        EXPECT_EQ(modal.transcript(), refused ? QStringList{said} : QStringList());
        EXPECT_EQ(s.set->buttstrapParts[1]->holeIndex, c.stored);
        // The new dialog shows the stored number and not the typed text, so " 12 " comes back as
        // "12".
        kyRigidMotion reopened;
        EXPECT_EQ(reopened.m_holeIds->text(), QString::number(c.stored));
    }
}

TEST(RigidMotionDialog, WithoutButtstrapPartsOrProjectNothingHappens)
{
    auto scene = makeDialogScene();
    scene->problemSet = new kyProblemSet(scene.get());
    {
        // The scene is current just within this block. The dialog built after it finds no project,
        // although the scene object itself is still alive.
        CurrentScene current(scene.get());
        kyRigidMotion dialog;
        dialog.show();
        EXPECT_EQ(dialog.m_butNames->count(), 0);
        // With an empty part list both buttons leave the dialog open, whereas in the test above
        // Restore and a valid Apply close it.
        clickButton(dialog.m_apply);
        clickButton(dialog.m_restore);
        EXPECT_TRUE(dialog.isVisible());
    }
    kyRigidMotion noProject;
    noProject.show();
    clickButton(noProject.m_shift);
    clickButton(noProject.m_apply);
    EXPECT_TRUE(noProject.isVisible());
    // The set of the scene that is no longer current must not have received the click on the shift
    // box.
    EXPECT_FALSE(scene->problemSet->removeShift);
}
