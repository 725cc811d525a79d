// Display colours, names, copies, equality and part order of the fixture terms.

#include "kyTermTestSupport.h"

#include "assembly/kyBlackFixTerm.h"
#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyRivetTerm.h"
#include "assembly/kyTermFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using TermPtr = std::unique_ptr<kyThroughConnectionTerm>;

TEST(TermBehaviour, StateColoursOfTheFixedTables)
{
    // Each row holds one kind's colours as 0xAARRGGBB for states 0, 1 and 2, in that order.
    struct Row {
        int kind;
        uint32_t c0, c1, c2;
    } rows[] = {
        {kyTERM_PROBE, 0xFF8C0000u, 0xFFC80000u, 0xFFFF6464u},
        {kyTERM_CLAMP, 0xFF006400u, 0xFF00B400u, 0xFF64FF64u},
        {kyTERM_RIVET, 0xFF000050u, 0xFF0000C8u, 0xFF7878FFu},
        {kyTERM_DRILL, 0xFF646464u, 0xFFB4B4B4u, 0xFFFFFFFFu},
        {kyTERM_HOLE, 0xFF787878u, 0xFFB4B4B4u, 0xFFF0F0F0u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        TermPtr t(createTerm(r.kind));
        EXPECT_EQ(t->stateColor(0), r.c0);
        EXPECT_EQ(t->stateColor(1), r.c1);
        EXPECT_EQ(t->stateColor(2), r.c2);
        // States outside 0 to 2, on either side, fall back to opaque red instead of indexing the
        // table, so 3 and -1 are both probed.
        EXPECT_EQ(t->stateColor(3), 0xFFFF0000u);
        EXPECT_EQ(t->stateColor(-1), 0xFFFF0000u);
    }
    // A black-fix term ignores the state altogether, so even 3 and 17, which give red on the kinds
    // above, stay opaque black here.
    kyBlackFixTerm black;
    for (int state : {0, 1, 2, 3, 17})
        EXPECT_EQ(black.stateColor(state), 0xFF000000u);
}

TEST(TermBehaviour, FastenerStateColoursFollowItsColour)
{
    // State 0 is the fastener's own colour. State 2 shifts each channel by 10 and sets alpha to
    // 150: 100 becomes 110, but 250 drops to 240 because adding would pass 255. State 1 adds 50 to
    // each channel when they all have room, so 170, 170, 31 gives 220, 220, 81. If one channel is
    // too high, as with 250, 100, 10, that channel loses 50 and the other two gain 80, giving 200,
    // 180, 90.
    struct Case {
        int r, g, b, state;
        uint32_t expected;
    } cases[] = {
        {250, 100, 10, 0, kyArgb(250, 100, 10)},
        {250, 100, 10, 2, kyArgb(240, 110, 20, 150)},
        {250, 100, 10, 1, kyArgb(200, 180, 90)},
        {170, 170, 31, 1, kyArgb(220, 220, 81)},
        {0, 0, 0, 1, kyArgb(50, 50, 50)},
        {255, 255, 255, 2, kyArgb(245, 245, 245, 150)},
        {10, 250, 10, 1, kyArgb(90, 200, 90)},
        {10, 10, 250, 1, kyArgb(90, 90, 200)},
        {1, 2, 3, 5, 0xFFFF0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b << " state " << c.state);
        kyFastenerTerm f;
        f.color = kyArgb(c.r, c.g, c.b);
        EXPECT_EQ(f.stateColor(c.state), c.expected);
    }
}

TEST(TermBehaviour, NumberedNames)
{
    // At most the last two characters count as the number, so "Hole123" yields 23 and not 123. A
    // single trailing digit works on its own, a leading zero is dropped, and a name without
    // trailing digits, or an empty one, yields 0.
    struct NameCase {
        const char* name;
        int number;
    } names[] = {{"Fastener7", 7}, {"Hole123", 23}, {"Hole", 0}, {"", 0}, {"A05", 5}, {"9", 9}};
    for (const NameCase& c : names) {
        kyHoleTerm h;
        h.name = QString::fromLatin1(c.name);
        EXPECT_EQ(h.nameNumber(), c.number) << c.name;
    }
    // The number is padded to at least two digits but not cut, so 5 becomes "05" while 123 stays
    // whole. A black-fix term gets the digits alone, without a prefix.
    struct SetCase {
        int kind, n;
        const char* name;
    } sets[] = {{kyTERM_RIVET, 5, "Rivet05"}, {kyTERM_BLACKFIX, 5, "05"}, {kyTERM_HOLE, 12, "Hole12"},
                {kyTERM_CLAMP, 123, "Clamp123"}, {kyTERM_PROBE, 0, "Probe00"},
                {kyTERM_FASTENER, 10, "Fastener10"}, {kyTERM_DRILL, 3, "Drill03"}};
    for (const SetCase& c : sets) {
        TermPtr t(createTerm(c.kind));
        t->setNumberedName(c.n);
        EXPECT_EQ(t->name, QLatin1String(c.name));
    }
}

TEST(TermBehaviour, TypeNamesAndHoleFixtures)
{
    // Indexed by kind. Entry 5, the hole, is null because a hole answers typeName() with its own
    // name, which is checked separately after the loop.
    const char* typeNames[] = {"Rivet", "Fastener", "Clamp", "Probe", "Drill", nullptr, "BlackFix"};
    for (int k = 0; k <= 6; ++k) {
        TermPtr t(createTerm(k));
        // This has to be fatal, since the lines below dereference the term.
        ASSERT_TRUE(t);
        EXPECT_EQ(t->type, k);
        // Rivet (0), fastener (1) and drill (4) are the kinds that count as fixtures sitting in a
        // hole.
        EXPECT_EQ(t->isHoleFixture(), k == 0 || k == 1 || k == 4);
        if (typeNames[k]) {
            EXPECT_EQ(t->typeName(), QLatin1String(typeNames[k]));
        }
    }
    kyHoleTerm hole;
    hole.name = QStringLiteral("Hole17");
    EXPECT_EQ(hole.typeName(), QStringLiteral("Hole17"));
    EXPECT_EQ(createTerm(7), nullptr);
}

TEST(TermBehaviour, CloneOfEveryKindEqualsItsSource)
{
    for (int kind = 0; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        TermPtr original(makeSampleTerm(kind));
        // The source gets values of its own here so that a clone which skipped these fields would
        // have something to differ in.
        original->index = 3;
        original->fieldMask = 0x55u;
        original->selected = true;
        TermPtr copy(original->clone());
        ASSERT_TRUE(copy);
        // typeid on a dereferenced polymorphic pointer gives the dynamic type, so a clone built as
        // a base class would fail here even if its fields matched.
        EXPECT_EQ(typeid(*copy), typeid(*original));
        if (kind == kyTERM_BLACKFIX) {
            // Copying from a black-fix term copies nothing.
            EXPECT_EQ(copy->name, QStringLiteral("NONAME"));
            EXPECT_EQ(static_cast<kyFixtureTerm*>(copy.get())->color, 0xFFAAAA1Fu);
            EXPECT_TRUE(copy->partIndices.isEmpty());
            continue;
        }
        // Equality is asserted before the colour is put back below, so it must hold even while the
        // two colours differ.
        EXPECT_TRUE(*copy == *original);
        // Only a fastener's colour is copied; a rivet or drill keeps the default.
        if (auto* f = dynamic_cast<kyFixtureTerm*>(copy.get())) {
            if (kind != kyTERM_FASTENER) {
                EXPECT_EQ(f->color, 0xFFAAAA1Fu);
                // The written forms of a rivet include its colour, so the source's value is put
                // back before text and record are compared.
                f->color = static_cast<kyFixtureTerm*>(original.get())->color;
            }
        }
        EXPECT_EQ(termText(*copy), termText(*original));
        EXPECT_EQ(termRecord(*copy), termRecord(*original));
    }
}

TEST(TermBehaviour, CopyRulesBetweenKinds)
{
    kyRivetTerm rivet;
    rivet.color = 0xFF010203u;
    rivet.diameter = 4.8f;
    kyFastenerTerm fastener;
    // Whether the colour travels depends on the kind of the source, not of the target: here a
    // fastener refuses a rivet's colour, while further down a rivet accepts a fastener's. The
    // diameter is copied in this direction regardless.
    fastener.copyFrom(rivet);
    EXPECT_EQ(fastener.color, 0xFFAAAA1Fu) << "a rivet's colour is not copied";
    EXPECT_FLOAT_EQ(fastener.diameter, 4.8f);

    kyFastenerTerm source;
    source.color = 0xFF0A0B0Cu;
    source.forceAbs = 9.0f;
    source.partIndex = 4;
    source.visible = false;
    source.treeCurrent = true;
    kyRivetTerm target;
    target.copyFrom(source);
    EXPECT_EQ(target.color, 0xFF0A0B0Cu);
    // The absolute force, part index, visibility and tree state stay at the target's defaults,
    // although the source set each of them to something else.
    EXPECT_FLOAT_EQ(target.forceAbs, 0.0f);
    EXPECT_EQ(target.partIndex, -1);
    EXPECT_TRUE(target.visible);
    EXPECT_FALSE(target.treeCurrent);

    kyProbeTerm probe;
    probe.result = 1.0f;
    kyProbeTerm probeCopy;
    probeCopy.result = 2.0f;
    probeCopy.copyFrom(probe);
    // Copying resets the result: neither the source's 1.0 nor the target's earlier 2.0 survives.
    EXPECT_FLOAT_EQ(probeCopy.result, 3.4e38f);

    // A clamp takes the source's force for each of its parts, zero for the rest.
    kyClampTerm small;
    small.partIndices = {0};
    small.startPositions = {kyV3d()};
    small.endPositions = {kyV3d()};
    small.forces = {kyV3d(1, 1, 1)};
    kyClampTerm fromSmall;
    fromSmall.copyFrom(small);
    ASSERT_EQ(fromSmall.forces.size(), 1);

    kyHoleTerm hole;
    hole.size = 3.2f;
    hole.gap = 0.5f;
    hole.shift = kyV3d(1, 0, 0);
    hole.setDefaultFastenerName(QStringLiteral("F1"));
    // The hole stores a plain pointer to the fastener, and the copy ends up pointing at the same
    // object. The fastener is declared before both holes, so it outlives them.
    hole.installedFixture = &fastener;
    kyHoleTerm holeCopy;
    holeCopy.copyFrom(hole);
    EXPECT_FLOAT_EQ(holeCopy.size, 3.2f);
    EXPECT_FLOAT_EQ(holeCopy.gap, 0.5f);
    EXPECT_EQ(holeCopy.installedFixture, &fastener);
    // The shift and the default fastener name are not part of a copy and keep their initial
    // values.
    EXPECT_FLOAT_EQ(holeCopy.shift.x, 0.0f);
    EXPECT_TRUE(holeCopy.defaultFastenerName().isEmpty());
}

TEST(TermBehaviour, DrillCopyOverwritesAndExtendsPartForces)
{
    kyDrillTerm source;
    source.partIndices = {0, 1, 2};
    source.startPositions = {kyV3d(), kyV3d(), kyV3d()};
    source.endPositions = source.startPositions;
    source.partForces = {1.0f, 2.0f, 3.0f};
    kyDrillTerm target;
    // One old entry against three in the source exercises both halves of the copy: 9 is replaced
    // by 1, then 2 and 3 are appended.
    target.partForces = {9.0f};
    target.copyFrom(source);
    EXPECT_EQ(target.partForces, QVector<float>({1.0f, 2.0f, 3.0f}));
}

TEST(TermBehaviour, EqualityComparesRecordedStateExactly)
{
    TermPtr a(makeSampleTerm(kyTERM_PROBE));
    TermPtr b(a->clone());
    EXPECT_TRUE(*a == *b);
    b->selected = true;
    EXPECT_FALSE(*a == *b);
    b->selected = false;
    b->treeCurrent = true; // not compared
    EXPECT_TRUE(*a == *b);
    // NaN compares unequal to itself, so a term holding one is not even equal to itself. This
    // would break if the operator returned early when both sides are the same object.
    a->normal.y = std::nanf("");
    EXPECT_FALSE(*a == *a);
}

TEST(TermBehaviour, SortPartsAscendingCarriesPositions)
{
    kyHoleTerm h;
    const kyV3d a(1, 0, 0), b(2, 0, 0), c(3, 0, 0);
    // The positions run parallel to the part indices, so all three lists need the same reordering.
    // Part 1 sits in slot 1, part 2 in slot 2 and part 3 in slot 0, which turns a, b, c into b, c,
    // a. End points are twice the start points, so mixing up the two lists would show.
    h.partIndices = {3, 1, 2};
    h.startPositions = {a, b, c};
    h.endPositions = {a * 2.0f, b * 2.0f, c * 2.0f};
    h.sortPartsAscending();
    EXPECT_EQ(h.partIndices, QVector<int>({1, 2, 3}));
    EXPECT_EQ(h.startPositions, QVector<kyV3d>({b, c, a}));
    EXPECT_EQ(h.endPositions, QVector<kyV3d>({b * 2.0f, c * 2.0f, a * 2.0f}));
}

TEST(TermBehaviour, InstallingInAHoleTakesItsGeometry)
{
    kyHoleTerm hole;
    hole.partIndices = {0, 1, 2};
    hole.startPositions = {kyV3d(0, 0, 0), kyV3d(0, 0, 1), kyV3d(0, 0, 2)};
    hole.endPositions = {kyV3d(0, 0, 1), kyV3d(0, 0, 2), kyV3d(0, 0, 3)};
    hole.pivotPartIndex = 1;
    hole.pivotCellIndex = 12;
    hole.pivotPosition = kyV3d(5, 6, 7);
    hole.uTexCoord = 0.25f;
    hole.vTexCoord = 0.75f;
    kyDrillTerm drill;
    drill.forceN = 40.0f;
    drill.normal = kyV3d(1, 0, 0);
    copyHoleGeometryToTerm(&drill, &hole);
    EXPECT_EQ(drill.partIndices, hole.partIndices);
    EXPECT_EQ(drill.startPositions, hole.startPositions);
    // The drill's list is resized to the hole's three parts, with the whole of forceN on the first
    // and zero on the others.
    EXPECT_EQ(drill.partForces, QVector<float>({40.0f, 0.0f, 0.0f}));
    EXPECT_EQ(drill.pivotCellIndex, 12);
    EXPECT_EQ(drill.pivotPosition, kyV3d(5, 6, 7));
    EXPECT_FLOAT_EQ(drill.vTexCoord, 0.75f);
    EXPECT_EQ(drill.normal, kyV3d(1, 0, 0)) << "the normal is the caller's";

    // With no parts in the hole the list still gets one entry, so the drill's force is not lost.
    kyHoleTerm empty;
    kyDrillTerm lone;
    lone.forceN = 3.0f;
    copyHoleGeometryToTerm(&lone, &empty);
    EXPECT_EQ(lone.partForces, QVector<float>({3.0f}));
}
