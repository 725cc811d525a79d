// A picture of every dialog (in the folder $KYLN_DIALOG_PICTURES, else one
// of the test run) and the check that no label, button or group title
// inside it is narrower than its text. The suite runs on the display of
// Xvfb, with the other "Gl" suites, so that the fonts are those a user sees.

#include "kyDialogTestSupport.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "calculation/kyProblemSet.h"
#include "dialogs/kyDlgAbout.h"
#include "dialogs/kyRigidMotion.h"
#include "dialogs/kyWinDialogClampUpdate.h"
#include "dialogs/kyWinDialogCustomize.h"
#include "dialogs/kyWinDialogDefaultFasteners.h"
#include "dialogs/kyWinDialogFFEUpdate.h"
#include "dialogs/kyWinDialogFixtureSelect.h"
#include "dialogs/kyWinDialogHoleUpdate.h"
#include "dialogs/kyWinDialogLibrary.h"
#include "dialogs/kyWinDialogProbeUpdate.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace kytest;

namespace {

// A scene with a little of everything the dialogs show.
struct PictureScene {
    // Has to precede current, which is built from this pointer and must be destroyed before the
    // scene.
    std::unique_ptr<kyNetScene> scene = makeDialogScene();
    CurrentScene current{scene.get()};
    PictureScene()
    {
        // Two different diameters give two diameter groups, so the default-fastener table has two
        // rows to picture.
        addDialogHole(*scene, {0, 1}, 10.5f, 20.25f, 4.8f, "Hole01");
        addDialogHole(*scene, {1, 2}, 30, 40, 6.35f, "Hole02");
        kyFixtureLibrary& library = scene->fixtureLibrary;
        const char* names[] = {"HL10-6", "HL11-8", "NAS1149"};
        // Each element gets its own values: diameters 4.8, 5.8 and 6.8, forces 500, 600 and 700.
        // The colour step changes only the second byte, 0x30 to 0x50 to 0x70, without a carry into
        // the leading 0xff.
        for (int i = 0; i < 3; ++i) {
            auto* f = static_cast<kyFixtureTerm*>(library.addNew(kyTERM_FASTENER));
            f->name = QString::fromLatin1(names[i]);
            f->diameter = 4.8f + i;
            f->forceN = 500.0f + 100 * i;
            f->color = 0xff3060c0u + 0x200000u * i;
        }
        static_cast<kyFixtureTerm*>(library.addNew(kyTERM_RIVET))->name = "MS20470";
        static_cast<kyFixtureTerm*>(library.addNew(kyTERM_DRILL))->name = "Drill 4.8";
        // Index 0 is HL10-6 because the fasteners were added first; adding another kind before
        // them would break this.
        library.firstOfKind[kyTERM_FASTENER] = library.termAt(0);
        // The name must match a library element, since the dialog shows an empty cell for a name
        // it cannot find.
        scene->diameterGroups[0].defaultFastenerName = "HL10-6";
        // The problem set must exist before the strap record can be appended to it.
        scene->problemSet = new kyProblemSet(scene.get());
        auto* strap = new kyProblemSet::ButtstrapRecord;
        strap->partName = "Strap";
        strap->holeIndex = 3;
        scene->problemSet->buttstrapParts.append(strap);
    }
};

// The fonts of the offscreen platform are not those of a display.
#define KY_REQUIRE_DISPLAY()                                                       \
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))           \
    GTEST_SKIP() << "needs a display: run under xvfb-run"

// Both checks are EXPECTs, so one bad dialog does not keep the rest from being pictured. Comparing
// with an empty list, rather than testing for emptiness, makes a failure print the texts that were
// cut off.
void check(QWidget& dialog, const QString& name)
{
    EXPECT_TRUE(savePicture(dialog, name)) << name.toStdString();
    EXPECT_EQ(cutOffTexts(dialog), QStringList()) << name.toStdString();
}

} // namespace

TEST(DialogPicturesGl, EditDialogs)
{
    // The skip returns from the test body, so it stands before the scene and the dialogs are
    // built.
    KY_REQUIRE_DISPLAY();
    PictureScene s;
    // The dialogs get plain pointers to terms on the stack. Each term is declared before the
    // dialogs that use it and so outlives them.
    kyFastenerTerm fastener;
    fastener.name = "Fastener01";
    fastener.holeIndex = 0;
    fastener.diameter = 4.8f;
    fastener.forceN = 500;
    fastener.force = kyV3d(0, 0, 500);
    // The part and position lists run in parallel: entry 0 is part 0 at z 0, entry 1 is part 1 at
    // z 1.
    fastener.partIndices = {0, 1};
    fastener.startPositions = {kyV3d(10.5f, 20.25f, 0), kyV3d(10.5f, 20.25f, 1)};
    fastener.fieldMask = 0x48;
    kyWinDialogFFEUpdate single(&fastener);
    check(single, "edit_fastening_single");

    // Forces pair with parts by position. Part 1 has 20 in both drills, while parts 0 and 2 have
    // 10 and 30 and occur in one drill each.
    kyDrillTerm drillA, drillB;
    drillA.name = "Drill01";
    drillA.partIndices = {0, 1};
    drillA.partForces = {10, 20};
    drillB.name = "Drill02";
    drillB.partIndices = {1, 2};
    drillB.partForces = {20, 30};
    // A fastener and two drills together show the group form for mixed kinds; the drills get a
    // group of their own below.
    kyWinDialogFFEUpdate group(QVector<kyThroughConnectionTerm*>{&fastener, &drillA, &drillB});
    check(group, "edit_fastening_group");
    // A part to drill chosen where the forces differ.
    group.m_comboPartToDrill->setCurrentIndex(1);
    check(group, "edit_fastening_group_part");
    kyWinDialogFFEUpdate drills(QVector<kyThroughConnectionTerm*>{&drillA, &drillB});
    check(drills, "edit_fastening_group_drills");

    kyClampTerm clamp;
    clamp.name = "Clamp01";
    clamp.partIndices = {0, 1};
    clamp.forces = {kyV3d(0, 0, 12.5f), kyV3d(0, 0, -12.5f)};
    clamp.startPositions = {kyV3d(5, 5, 0), kyV3d(5, 5, 1)};
    clamp.endPositions = clamp.startPositions;
    kyWinDialogClampUpdate clampDialog(&clamp);
    check(clampDialog, "edit_clamp");
    kyClampTerm other;
    other.name = "Clamp02";
    other.partIndices = {0, 1};
    // The first force differs from that of Clamp01 in all three components and the second is
    // equal, so the group has both differing and common values to show.
    other.forces = {kyV3d(1, 2, 40), kyV3d(0, 0, -12.5f)};
    kyWinDialogClampUpdate clampGroup(QVector<kyThroughConnectionTerm*>{&clamp, &other});
    check(clampGroup, "edit_clamp_group");
    // Changed only after the previous picture was taken, and before the next dialog is built from
    // the same two clamps.
    other.appliedPartIndex = 1;
    kyWinDialogClampUpdate clampGroupNoPart(QVector<kyThroughConnectionTerm*>{&clamp, &other});
    check(clampGroupNoPart, "edit_clamp_group_no_part");

    // The dialog works on a clone owned here, which leaves the hole in the scene untouched. The
    // group dialog below is given the scene's own holes.
    std::unique_ptr<kyThroughConnectionTerm> hole(s.scene->holes.at(0)->clone());
    kyWinDialogHoleUpdate holeDialog(hole.get());
    check(holeDialog, "edit_hole");
    kyWinDialogHoleUpdate holeGroup(QVector<kyThroughConnectionTerm*>{s.scene->holes.at(0), s.scene->holes.at(1)});
    check(holeGroup, "edit_hole_group");

    kyProbeTerm probe;
    probe.name = "Probe01";
    // A probe has one part and one position here, unlike the two-part terms above.
    probe.partIndices = {2};
    probe.startPositions = {kyV3d(1, 2, 3)};
    kyWinDialogProbeUpdate probeDialog(&probe);
    check(probeDialog, "edit_probe");
    kyProbeTerm probe2;
    probe2.name = "Probe02";
    probe2.partIndices = {0};
    probe2.startPositions = {kyV3d(4, 5, 0)};
    kyWinDialogProbeUpdate probeGroup(QVector<kyThroughConnectionTerm*>{&probe, &probe2});
    check(probeGroup, "edit_probe_group");
}

TEST(DialogPicturesGl, FastenerLibraryRigidMotionAbout)
{
    KY_REQUIRE_DISPLAY();
    PictureScene s;
    // Takes no scene argument: it works on the current scene, so PictureScene must be alive before
    // it is built.
    kyWinDialogDefaultFasteners defaults;
    check(defaults, "default_fasteners");
    kyWinDialogFixtureSelect chooser(4.8f, &s.scene->fixtureLibrary, kyTERM_FASTENER);
    // Expanded so that the detail rows appear in the picture too.
    chooser.m_treeElements->expandAll();
    check(chooser, "fixture_select");
    kyWinDialogLibrary library;
    check(library, "fastening_library");
    kyRigidMotion rigid;
    check(rigid, "rigid_motion");
    kyDlgAbout about;
    check(about, "about");
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.label->text(), "KYLN Simulator 6.4");
}

// The about box closes with its own Close button, not only with the window
// frame.
TEST(AboutBox, CloseButtonClosesIt)
{
    // This test has no display requirement, because it checks behaviour and position but no text
    // widths.
    kyDlgAbout about;
    about.show();
    // button() returns null when the box has no Close button, hence the ASSERT before it is used.
    QPushButton* close = about.m_buttonBox->button(QDialogButtonBox::Close);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    // The button's geometry is relative to the button box. Shifting it by the box position gives
    // dialog coordinates, so a button laid out beyond the dialog's edge fails here.
    EXPECT_TRUE(about.rect().contains(close->geometry().translated(about.m_buttonBox->pos())));
    close->click();
    EXPECT_FALSE(about.isVisible());
    // Close has the reject role in a QDialogButtonBox, so the dialog ends as Rejected and not as
    // Accepted.
    EXPECT_EQ(about.result(), QDialog::Rejected);
}

TEST(DialogPicturesGl, CustomizeTabs)
{
    KY_REQUIRE_DISPLAY();
    PictureScene s;
    kyWinDialogCustomize dialog;
    for (int i = 0; i < dialog.tabWidget->count(); ++i) {
        // The tab has to be current before the check, since only the current page is shown and
        // pictured.
        dialog.tabWidget->setCurrentIndex(i);
        // The number is padded to two digits, which keeps the pictures in tab order when sorted by
        // name. A tab at index 1 with the text "Two Words" would give customize_01_two_words.
        check(dialog, QStringLiteral("customize_%1_%2").arg(i, 2, 10, QLatin1Char('0'))
                          .arg(dialog.tabWidget->tabText(i).toLower().replace(' ', '_')));
    }
}
