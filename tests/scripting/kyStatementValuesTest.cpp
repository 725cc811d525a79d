// Statements that give a value a save could not keep (a name the files
// cannot write back, a fixture's forceN apart from its force vector, a
// probe's result, a value no record holds, a hole's default fastener other
// than its diameter's) are refused in words that say why, and change
// nothing; the values a statement does take are made what a reopen gives.
// A hole that holds a fixture is not deleted by DeleteHolesSet: the
// statement is refused, so that its AddHolesSet cannot add a hole.

#ifdef KYLN_HAVE_PROJGEN

#include "kyOpenedProject.h"
#include "kySceneState.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyStage.h"
#include "assembly/kyTermFunctions.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyPXTScriptManager.h"
#include "scripting/kyScriptEdits.h"
#include "scripting/kyScriptLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kytest;

namespace {

const QString refusedText = QStringLiteral("Statement not applied: ");

QString js(const QString& text)
{
    return kyScriptLog::quoted(text);
}

QString tagOf(int kind)
{
    switch (kind) {
    case kyTERM_CLAMP: return QStringLiteral("Clamp");
    case kyTERM_PROBE: return QStringLiteral("Probe");
    case kyTERM_HOLE: return QStringLiteral("Hole");
    default: return QStringLiteral("Fixture");
    }
}

struct StatementValuesTest : public ::testing::Test
{
    OpenedProject p;
    kyPXTScriptManager manager;

    void SetUp() override
    {
        ASSERT_TRUE(p.open(QStringLiteral("statement-values"), {QStringLiteral("--grid=9x7")}));
        manager.scene = p.scene.get();
        // A clamp and a probe at two nodes, beside the generated fasteners.
        for (const char* kind : {"FIXTURE_CLAMP", "FIXTURE_PROBE"})
            ASSERT_EQ(run(QStringLiteral("AddClampProbe(%1, 0, %2, %3, %4);")
                              .arg(js(QString::fromLatin1(kind)), js(QStringLiteral("Normal(0, 0, 1)")),
                                   js(QStringLiteral("Points(Vector3(20, 20, 0), Vector3(20, 20, 0))")),
                                   js(QStringLiteral("Indices(0, 1)")))),
                      QString());
    }
    kyNetScene& s() { return *p.scene; }
    QString run(const QString& statement) { return manager.evaluate(statement, QStringLiteral("test.js")); }
    int positionOf(int kind)
    {
        for (int i = 0; i < s().stageTermCount(); ++i)
            if (s().stageTermAt(i)->type == kind)
                return i;
        return -1;
    }
    // ModifyFixture of the stage term at the position with a changed copy
    // of its values.
    QString modify(int position, const std::function<void(kyThroughConnectionTerm&)>& change)
    {
        std::unique_ptr<kyThroughConnectionTerm> t(kyScriptEdits::keptCopy(*s().stageTermAt(position)));
        change(*t);
        return QStringLiteral("ModifyFixture(%1, %2, %3);")
            .arg(position)
            .arg(js(fixtureTypeName(t->type)), js(formatTermDescription(argumentSeparator, t.get(), tagOf(t->type), false)));
    }
    // RollbackFixtureSet of one hole with a changed copy of its values.
    QString rollbackHole(int hole, const std::function<void(kyHoleTerm&)>& change)
    {
        std::unique_ptr<kyThroughConnectionTerm> t(kyScriptEdits::keptCopy(*s().holes.at(hole)));
        change(static_cast<kyHoleTerm&>(*t));
        const QVector<kyThroughConnectionTerm*> list = {t.get()};
        return QStringLiteral("RollbackFixtureSet(%1, %2, %3);")
            .arg(js(QStringLiteral("FIXTURE_HOLE")),
                 formatTermList(argumentSeparator, list, QStringLiteral("Fixtures"), QStringLiteral("Fixture")),
                 js(QStringLiteral("Indices(%1)").arg(hole)));
    }
    int holeWithFixture()
    {
        for (int i = 0; i < s().holes.size(); ++i)
            if (s().holes.at(i)->installedFixture)
                return i;
        return -1;
    }
    int holeWithout()
    {
        for (int i = 0; i < s().holes.size(); ++i)
            if (!s().holes.at(i)->installedFixture)
                return i;
        return -1;
    }
};

kyFixtureTerm& fixture(kyThroughConnectionTerm& t)
{
    return static_cast<kyFixtureTerm&>(t);
}

} // namespace

// Each statement gives one value a save could not keep: the runner shows
// why, naming the value, and the scene is as it was.
TEST_F(StatementValuesTest, ValuesASaveCannotKeepAreRefusedInWords)
{
    const int fastener = positionOf(kyTERM_FASTENER);
    const int clamp = positionOf(kyTERM_CLAMP);
    const int probe = positionOf(kyTERM_PROBE);
    ASSERT_GE(fastener, 0);
    ASSERT_GE(clamp, 0);
    ASSERT_GE(probe, 0);
    const int used = holeWithFixture();
    const int free = holeWithout();
    ASSERT_GE(used, 0);
    ASSERT_GE(free, 0);
    // A second hole of the free hole's diameter keeps its group named.
    const QString group = s().holes.at(free)->defaultFastenerName();
    ASSERT_FALSE(group.isEmpty());
    kyHoleTerm foreignName;
    foreignName.name = QString::fromUtf8("穴");

    const struct
    {
        const char* what;
        QString statement;
        const char* words; // part of the refusal's text
    } rows[] = {
        {"forceN apart from the force vector",
         modify(fastener, [](kyThroughConnectionTerm& t) { fixture(t).forceN = 300; }),
         "forceN 300 does not agree with the force vector (0, 0, -150), which has 150 along the normal"},
        {"the force vector changed alone",
         modify(fastener, [](kyThroughConnectionTerm& t) { fixture(t).force.z = -300; }),
         "forceN 150 does not agree with the force vector (0, 0, -300)"},
        {"forceN and the vector opposed",
         modify(fastener,
                [](kyThroughConnectionTerm& t) {
                    fixture(t).force.z = 300;
                    fixture(t).forceN = 300;
                }),
         "which has -300 along the normal"},
        {"a name with a blank", modify(fastener, [](kyThroughConnectionTerm& t) { t.name = QStringLiteral("two words"); }),
         "the name \"two words\" cannot be kept: it holds a blank"},
        {"a name with a comma", modify(clamp, [](kyThroughConnectionTerm& t) { t.name = QStringLiteral("a,b"); }), "holds a comma"},
        {"a name with a line break", modify(probe, [](kyThroughConnectionTerm& t) { t.name = QStringLiteral("line\nbreak"); }),
         "\"line\\nbreak\" cannot be kept: it holds a line break"},
        {"a name with an equals sign", modify(fastener, [](kyThroughConnectionTerm& t) { t.name = QStringLiteral("a=b"); }),
         "equals sign"},
        {"a name beyond Latin-1",
         modify(fastener, [](kyThroughConnectionTerm& t) { t.name = QString::fromUtf8("Крепёж"); }),
         "is not in the Latin-1 set"},
        {"an empty name", modify(fastener, [](kyThroughConnectionTerm& t) { t.name.clear(); }), "it is empty"},
        {"a name of 31 characters",
         modify(fastener, [](kyThroughConnectionTerm& t) { t.name = QString(31, QLatin1Char('x')); }),
         "it has 31 characters"},
        {"forceT", modify(fastener, [](kyThroughConnectionTerm& t) { fixture(t).forceT = 5; }),
         "forceT 5 cannot be kept: no project file holds it, and a reopen gives 0"},
        {"forceAbs", modify(fastener, [](kyThroughConnectionTerm& t) { fixture(t).forceAbs = 1e12f; }),
         "forceAbs 1e+12 cannot be kept"},
        {"rigidity", modify(fastener, [](kyThroughConnectionTerm& t) { fixture(t).rigidity = -0.5f; }),
         "rigidity -0.5 cannot be kept"},
        {"sliping", modify(fastener, [](kyThroughConnectionTerm& t) { fixture(t).sliping = true; }),
         "sliping 1 cannot be kept"},
        {"partIndex", modify(fastener, [](kyThroughConnectionTerm& t) { fixture(t).partIndex = 1; }),
         "partIndex 1 cannot be kept"},
        {"a colour that is not opaque",
         modify(fastener, [](kyThroughConnectionTerm& t) { fixture(t).color = 0x10ff0000u; }), "is not opaque"},
        // The log writes a probe's result as not computed: a statement
        // written by hand gives another.
        {"a probe's result",
         modify(probe, [](kyThroughConnectionTerm&) {})
             .replace(QStringLiteral("result: 3.4e+38"), QStringLiteral("result: 0.155")),
         "result 0.155: a probe's result is what Calculate finds"},
        {"a clamp with more forces than parts",
         modify(clamp, [](kyThroughConnectionTerm& t) { static_cast<kyClampTerm&>(t).forces.append(kyV3d(1, 2, 3)); }),
         "3 forces are given for its 2 parts"},
        {"a clamp without a part",
         QStringLiteral("AddClampProbe(%1, 0, %2, %3, %4);")
             .arg(js(QStringLiteral("FIXTURE_CLAMP")), js(QStringLiteral("Normal(0, 0, 1)")),
                  js(QStringLiteral("Points()")), js(QStringLiteral("Indices()"))),
         "a clamp goes through at least one part"},
        {"a hole's name beyond Latin-1",
         rollbackHole(free, [](kyHoleTerm& h) { h.name = QString::fromUtf8("Отверстие"); }), "Latin-1"},
        {"an empty hole name", rollbackHole(free, [](kyHoleTerm& h) { h.name.clear(); }),
         "the hole name \"\" cannot be kept: it is empty"},
        {"a hole name by ModifyFixtureSet",
         QStringLiteral("ModifyFixtureSet(%1, 64, %2, %3);")
             .arg(js(QStringLiteral("FIXTURE_HOLE")),
                  js(formatHoleDescription(argumentSeparator, &foreignName, QStringLiteral("Hole"), false)),
                  js(QStringLiteral("Indices(%1)").arg(free))),
         "Latin-1"},
        {"a hole's default fastener other than its diameter's",
         rollbackHole(free, [](kyHoleTerm& h) { h.setDefaultFastenerName(QStringLiteral("PG-48-25-x")); }),
         "its default fastener would be"},
        {"a hole's default fastener that is no name",
         rollbackHole(free, [](kyHoleTerm& h) { h.setDefaultFastenerName(QStringLiteral("two words")); }),
         "its default fastener: the name \"two words\" cannot be kept"},
        {"a hole's end point apart from its start",
         rollbackHole(free, [](kyHoleTerm& h) { h.endPositions[0].z += 1.0f; }), "is not its start point"},
        {"a stage name beyond Latin-1", QStringLiteral("NewStage(%1);").arg(js(QString::fromUtf8("Этап"))),
         "the stage name \"Этап\" cannot be kept"},
        {"a stage name with a NUL", QStringLiteral("RenameStage(0, \"a\\u0000b\");"), "NUL"},
        {"DeleteHolesSet of a hole that holds a fixture",
         QStringLiteral("DeleteHolesSet(%1, %2, %3);")
             .arg(js(QStringLiteral("FIXTURE_HOLE")), js(QStringLiteral("Indices(%1)").arg(used)),
                  formatTermList(argumentSeparator, QVector<kyThroughConnectionTerm*>{s().holes.at(used)},
                                 QStringLiteral("Holes"), QStringLiteral("Hole"))),
         "holds fastener"},
        {"DeleteFixture of a hole that holds a fixture",
         QStringLiteral("DeleteFixture(%1, %2);")
             .arg(js(QStringLiteral("FIXTURE_HOLE")),
                  js(formatTermGeometry(argumentSeparator, s().holes.at(used), QStringLiteral("Fixture"), false))),
         "a hole that holds a fixture is not deleted"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString before = sceneStateText(s());
        const int holes = s().holes.size();
        const QString message = run(row.statement);
        EXPECT_TRUE(message.startsWith(refusedText)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(row.words))) << message.toStdString();
        EXPECT_TRUE(sameSceneState(before, sceneStateText(s())));
        EXPECT_EQ(s().holes.size(), holes);
    }
}

// What a statement takes is what a reopen gives: a fastener's forceN from
// its force vector (to the last bit), a drill's force from its part forces
// (older logs carry a forceN beside them that the dialog once left
// unchanged), a drill's colour the default one (a drill has none of its own),
// and a fastener made a drill keeps its force on its first part.
TEST_F(StatementValuesTest, TakenValuesAreWhatAReopenGives)
{
    const int fastener = positionOf(kyTERM_FASTENER);
    ASSERT_GE(fastener, 0);
    // A slanted normal: forceN is what the vector gives along it.
    ASSERT_EQ(run(modify(fastener,
                         [](kyThroughConnectionTerm& t) {
                             t.normal = kyV3d(0.6f, 0.0f, -0.8f);
                             fixture(t).force = t.normal * 150.123456789f + kyV3d(0.0f, 2.0f, 0.0f);
                             fixture(t).forceN = fixture(t).forceAlong(fixture(t).force);
                         })),
              QString());
    {
        const auto* f = static_cast<const kyFixtureTerm*>(s().stageTermAt(fastener));
        EXPECT_EQ(f->forceN, f->forceAlong(f->force));
        EXPECT_NEAR(f->forceN, 150.123456789, 1e-4);
        EXPECT_EQ(f->force.y, 2.0f);
    }

    // A drill with a forceN and a vector that disagree with its part forces.
    ASSERT_EQ(run(modify(fastener,
                         [](kyThroughConnectionTerm& t) {
                             t.normal = kyV3d(0, 0, -1);
                             fixture(t).force = kyV3d(0, 0, -150);
                             fixture(t).forceN = 150;
                             t.type = kyTERM_DRILL;
                         })),
              QString());
    {
        const auto* d = dynamic_cast<const kyDrillTerm*>(s().stageTermAt(fastener));
        ASSERT_TRUE(d);
        // Made a drill: the force on its first part, the others 0.
        ASSERT_EQ(d->partForces.size(), d->partIndices.size());
        EXPECT_EQ(d->partForces.at(0), 150.0f);
        EXPECT_EQ(d->forceN, 150.0f);
        EXPECT_EQ(d->color, kyFixtureTerm::defaultColor);
    }
    ASSERT_EQ(run(modify(fastener,
                         [](kyThroughConnectionTerm& t) {
                             auto& d = static_cast<kyDrillTerm&>(t);
                             d.partForces = {40.5f, -3.25f};
                             d.forceN = 999;
                             d.force = kyV3d(1, 2, 3);
                             d.color = 0xff0000ffu;
                         })),
              QString());
    {
        const auto* d = dynamic_cast<const kyDrillTerm*>(s().stageTermAt(fastener));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->partForces, QVector<float>({40.5f, -3.25f}));
        EXPECT_EQ(d->forceN, 40.5f);
        EXPECT_EQ(d->force, d->normal * 40.5f);
        EXPECT_EQ(d->color, kyFixtureTerm::defaultColor);
    }
    // And back into a fastener: its force is the drill's.
    ASSERT_EQ(run(modify(fastener, [](kyThroughConnectionTerm& t) {
                  t.type = kyTERM_FASTENER;
                  fixture(t).force = t.normal * 40.5f;
                  fixture(t).forceN = 40.5f;
              })),
              QString());
    const auto* f = static_cast<const kyFixtureTerm*>(s().stageTermAt(fastener));
    EXPECT_EQ(f->type, kyTERM_FASTENER);
    EXPECT_EQ(f->forceN, 40.5f);

    // A hole takes a name with blanks, commas, quotes and letters of Latin-1.
    const int hole = holeWithout();
    ASSERT_EQ(run(rollbackHole(hole, [](kyHoleTerm& h) { h.name = QString::fromUtf8("two words, \"Größe\""); })),
              QString());
    EXPECT_EQ(s().holes.at(hole)->name, QString::fromUtf8("two words, \"Größe\""));
}

#endif
