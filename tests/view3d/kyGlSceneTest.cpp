// The scene base class: its state after construction, the part boxes, part
// names and colours, and the label style. The scene is made without an
// OpenGL context, as on the offscreen platform.

#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "view3d/kyGlStl.h"
#include "view3d/kyGlWidget.h"

#include <QLabel>

#include <gtest/gtest.h>

// Pins down what a new scene holds and how it answers without anything being drawn: default
// settings, part colours, the box around the visible parts, name lookup and label style.
// kyNetScene is the concrete class through which the kyGlScene behaviour is reached. The first
// three tests build it without a view; the last one hands it to a kyGlWidget, which then owns it.
// Expected values are written out as literals, so a changed default has to be changed here too.
TEST(GlScene, NewSceneState)
{
    kyNetScene s(nullptr);
    EXPECT_TRUE(s.inherits("kyGlScene"));
    EXPECT_EQ(s.geometryKind(), 1);
    EXPECT_EQ(s.drawFlags(), 1);
    EXPECT_EQ(s.project.partCount, 0);
    for (int i = 0; i < kyGlScene::maxParts; ++i) {
        EXPECT_TRUE(s.partVisible[i]);
        EXPECT_EQ(s.partMeshes[i], nullptr);
        EXPECT_EQ(s.partDisplayLists[i].part, i);
        EXPECT_TRUE(s.partDisplayLists[i].items.isEmpty());
        EXPECT_EQ(s.partColours[i] >> 24, 0xffu) << "opaque colour for part " << i;
    }
    EXPECT_EQ(s.textureMode, kyTEXTURE_NONE);
    EXPECT_EQ(s.scaleMode, kySCALE_USER);
    for (int f = 0; f < kyFIELD_COUNT; ++f) {
        EXPECT_EQ(s.userMinimum[f], 0.0f);
        EXPECT_EQ(s.userMaximum[f], 6.0f);
        EXPECT_EQ(s.binaryThreshold[f], 0.04f);
    }
    EXPECT_EQ(s.displayedField, kyFIELD_GAP);
    EXPECT_EQ(s.currentStage, -1);
    EXPECT_EQ(s.editMode, -1);
    EXPECT_EQ(s.shownCalcNet, -1);
    EXPECT_EQ(s.holeColouring, 3);
    EXPECT_EQ(s.legendDigits, 2);
    EXPECT_FLOAT_EQ(s.holeScale, 0.6f);
    EXPECT_FLOAT_EQ(s.stencilPointScale, 12.0f);
    EXPECT_FLOAT_EQ(s.fixtureShapes.drawScale, 0.6f);
    // QColor::rgba() puts alpha in the top byte, then red, green and blue: the grid is opaque
    // blue, the net opaque red.
    EXPECT_EQ(s.gridColour.rgba(), 0xff0000ffu);
    EXPECT_EQ(s.netColour.rgba(), 0xffff0000u);
    EXPECT_EQ(s.fontColour, 0u);
    EXPECT_EQ(s.mainFont().family(), QStringLiteral("Arial"));
    EXPECT_EQ(s.mainFont().pointSize(), 14);
    EXPECT_TRUE(s.mainFont().bold());
    EXPECT_TRUE(s.legendFont().bold());
    ASSERT_NE(s.valueLabel, nullptr);
    EXPECT_EQ(s.holeLegendLabel->geometry(), QRect(60, 80, 140, 336));
    EXPECT_EQ(s.resultLegendLabel->geometry(), QRect(60, 80, 120, 336));
    for (bool v : s.termsVisible)
        EXPECT_TRUE(v);
    // Starts as a valid box so that the check shows boundingBox() overwriting it. The empty box
    // has its minimum at +3.4e38 and its maximum at -3.4e38, so the first point merged into it
    // replaces both.
    kyBox3d box(kyV3d(1, 1, 1), kyV3d(2, 2, 2));
    s.boundingBox(box);
    EXPECT_EQ(box.min, kyV3d(3.4e38f, 3.4e38f, 3.4e38f));
    s.draw(); // no context: nothing is drawn
}

TEST(GlScene, PartColourTable)
{
    kyNetScene s(nullptr);
    struct Case {
        int part;
        uint32_t colour;
    } cases[] = {{0, 0xff5dc14bu}, {1, 0xff9a9a9au}, {2, 0xff807da5u}, {3, 0xffcab955u},
                 {4, 0xff96aca8u}, {5, 0xffcca489u}, {6, 0xffc4c4c4u}, {7, 0xffc8c8c8u},
                 {20, 0xfffcfcfcu}, {21, 0xfffcfcfcu}, {49, 0xfffcfcfcu}};
    // Parts 0 to 7 have colours of their own, while 20, 21 and 49 sample the later entries, which
    // share one near-white.
    for (const Case& c : cases)
        EXPECT_EQ(s.partColours[c.part], c.colour) << "part " << c.part;
}

TEST(GlScene, PartBoxesAndNames)
{
    kyNetScene s(nullptr);
    kyBox3d box;
    EXPECT_FALSE(s.updateBoundingBox(box).isValid());

    s.project.partCount = 2;
    s.project.partNames[0] = QStringLiteral("Skin");
    s.project.partNames[1] = QStringLiteral("Doubler");
    for (int i = 0; i < 2; ++i) {
        s.partMeshes[i] = new kyGlStl;
        // Unit cubes side by side: part 0 covers x from 0 to 1, part 1 from 1 to 2, so together
        // they span 0 to 2.
        s.partMeshes[i]->box = kyBox3d(kyV3d(float(i), 0, 0), kyV3d(float(i) + 1, 1, 1));
    }
    s.updateBoundingBox(box);
    EXPECT_EQ(box.min, kyV3d(0, 0, 0));
    EXPECT_EQ(box.max, kyV3d(2, 1, 1));
    s.partVisible[0] = false;
    // The same box is passed in again still holding the old result. Its minimum x rises from 0 to
    // 1, which merging could not do, so the box is rebuilt from the visible parts on each call.
    s.updateBoundingBox(box);
    EXPECT_EQ(box.min, kyV3d(1, 0, 0));
    s.partVisible[1] = false;
    s.updateBoundingBox(box);
    EXPECT_EQ(box.min, kyV3d(3.4e38f, 3.4e38f, 3.4e38f));
    EXPECT_EQ(box.max, kyV3d(-3.4e38f, -3.4e38f, -3.4e38f));
    kyBox3d stored;
    s.boundingBox(stored);
    EXPECT_FALSE(stored.isValid()) << "updateBoundingBox does not store the box";

    EXPECT_EQ(s.getPartName(1), QStringLiteral("Doubler"));
    // With two parts, index 2 is the first one past the end; it, a negative index and 50 give an
    // empty name.
    EXPECT_TRUE(s.getPartName(2).isEmpty());
    EXPECT_TRUE(s.getPartName(-1).isEmpty());
    EXPECT_TRUE(s.getPartName(50).isEmpty());

    s.appendStage(new kyStage);
    EXPECT_EQ(s.stages.size(), 1);
}

TEST(GlScene, LabelStyleUsesTheFontColour)
{
    kyGlWidget view;
    // On the heap, unlike in the other tests, because the view deletes it; a scene on the stack
    // would be destroyed twice.
    auto* s = new kyNetScene(&view);
    view.setScene(s);
    EXPECT_EQ(s->valueLabel->parent(), &view);
    s->fontColour = 0x0000ffu;
    s->valueLabel->setText(QStringLiteral("gap 0.25"));
    s->updateLabelStyle();
    // The colour is padded to six hex digits: 0x0000ff has to become #0000ff, not #ff.
    EXPECT_EQ(s->valueLabel->styleSheet(),
              QStringLiteral("QLabel { background-color : white ; color : #0000ff }"));
    EXPECT_GT(s->valueLabel->minimumWidth(), 14);
    // A second colour shows that the style sheet is replaced, not added to.
    s->fontColour = 0x12ab34u;
    s->updateLabelStyle();
    EXPECT_EQ(s->valueLabel->styleSheet(),
              QStringLiteral("QLabel { background-color : white ; color : #12ab34 }"));
    // The view deletes its scene (and the scene its labels) when it goes.
}
