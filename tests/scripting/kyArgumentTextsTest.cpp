// The argument texts of the script statements: every value reads back as
// itself, names of any characters included; structural faults are refused
// and leave the value as it was; and no name can end a string literal of a
// statement early.

#include "kyRandomEdits.h"

#include "assembly/kyBlackFixTerm.h"
#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyRivetTerm.h"
#include "assembly/kyTermFunctions.h"
#include "commands/kyCommandArguments.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyScriptEdits.h"
#include "scripting/kyScriptLog.h"

#include <QScriptEngine>

#include <gtest/gtest.h>

#include <cstring>

#include <memory>

namespace {

// Writing and reading share this separator, a comma and a blank in the expected texts below, so
// the parsers split a text exactly where the formatters joined it.
const QString& sep = argumentSeparator;

// The text a statement's string literal hands to a native.
QString unquoted(const QString& literal)
{
    // A real engine evaluates the literal, so its escapes are undone by the script language's own
    // rules. The checks are EXPECTs: on a failure the caller still gets whatever text came out and
    // goes on.
    QScriptEngine engine;
    const QScriptValue v = engine.evaluate(literal);
    EXPECT_FALSE(engine.hasUncaughtException()) << literal.toStdString();
    EXPECT_TRUE(v.isString()) << literal.toStdString();
    return v.toString();
}

// Sets the members of the common base, whatever the kind of the term. A member added to the texts
// needs a value here as well, or the round trip shows it only at its default.
void fillCommon(kyThroughConnectionTerm& t, const QString& name)
{
    t.name = name;
    t.index = 7;
    t.subAreaIndex = 17;
    t.pivotPartIndex = 1;
    t.pivotCellIndex = 412;
    // 40/3 does not survive six digits: 13.3333 reads back as another float, so the text has to
    // take more of them, while 120.5 and -0.1 stay short.
    t.pivotPosition = kyV3d(120.5f, 40.0f / 3.0f, -0.1f);
    t.uTexCoord = 0.25f;
    t.vTexCoord = 1e-7f;
    t.normal = kyV3d(0.6f, 0.8f, 0.0f);
    t.geometryType = 2;
    // With bit 31 set the mask is 2147483712, above the largest signed 32-bit value, so it must be
    // written and read as unsigned.
    t.fieldMask = 0x40u | 0x80000000u;
    t.partIndices = {0, 2};
    t.startPositions = {kyV3d(1, 2, 3), kyV3d(4.5f, 6, 7)};
    t.endPositions = {kyV3d(1, 2, 2), kyV3d(4.5f, 6, 6.1f)};
    // The -1 checks that a negative index keeps its sign within a list.
    t.netLocations = {3, -1};
    t.selected = true;
}

// Every member the texts carry, written exactly.
QString dump(const kyThroughConnectionTerm& t)
{
    // The shared members are written by the formatter itself, so two dumps agree on them when
    // their texts do. The kinds' own members below are taken from the fields, with nine
    // significant digits, which are enough to tell any two different floats apart.
    QString s = formatTermGeometry(sep, &t, QStringLiteral("T"), false) + QLatin1Char('|');
    // The casts follow each other without an else, so a term that belongs to several of these
    // classes adds a part for each.
    if (const auto* f = dynamic_cast<const kyFixtureTerm*>(&t))
        s += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                 .arg(f->diameter, 0, 'g', 9)
                 .arg(f->length, 0, 'g', 9)
                 .arg(f->force.z, 0, 'g', 9)
                 .arg(f->forceN, 0, 'g', 9)
                 .arg(f->pressure, 0, 'g', 9)
                 .arg(f->holeIndex)
                 .arg(int(f->sliping))
                 .arg(f->partIndex)
                 .arg(f->color);
    if (const auto* d = dynamic_cast<const kyDrillTerm*>(&t))
        for (float x : d->partForces)
            s += QStringLiteral(" %1").arg(x, 0, 'g', 9);
    if (const auto* c = dynamic_cast<const kyClampTerm*>(&t))
        s += formatPointList(sep, c->forces, QStringLiteral("F"), QStringLiteral("V"), false)
             + QStringLiteral(" %1 %2").arg(c->result, 0, 'g', 9).arg(c->thickness, 0, 'g', 9);
    // The installed fixture is left out of the dump: the reader does not restore it, so comparing
    // it would fail for every hole that holds one.
    if (const auto* h = dynamic_cast<const kyHoleTerm*>(&t))
        s += QStringLiteral("%1 %2 %3 ").arg(h->gap, 0, 'g', 9).arg(h->size, 0, 'g', 9).arg(h->defaultFastenerName())
             + formatMatrix4List(sep, h->partTransforms, QStringLiteral("O"))
             + formatVector3(sep, h->shift, QStringLiteral("S"), false);
    return s;
}

// A term of every kind with every member set.
std::vector<std::unique_ptr<kyThroughConnectionTerm>> sampleTerms(const QString& name)
{
    std::vector<std::unique_ptr<kyThroughConnectionTerm>> out;
    auto fastener = std::make_unique<kyFastenerTerm>();
    fillCommon(*fastener, name);
    fastener->diameter = 4.8f;
    fastener->forceN = 123.4567f;
    fastener->force = kyV3d(0, 0, -123.4567f);
    // Just below the largest float, about 3.403e38: it has to come back as a finite number, not as
    // an overflow.
    fastener->pressure = 3.4e38f;
    fastener->holeIndex = 3;
    fastener->sliping = true;
    fastener->partIndex = 1;
    // Above the signed 32-bit range, like the field mask, so the colour too must pass as unsigned.
    fastener->color = 0xff102030u;
    auto drill = std::make_unique<kyDrillTerm>();
    fillCommon(*drill, name);
    drill->partForces = {1.5f, -2.0f};
    auto rivet = std::make_unique<kyRivetTerm>();
    fillCommon(*rivet, name);
    auto clamp = std::make_unique<kyClampTerm>();
    fillCommon(*clamp, name);
    // A negative zero keeps its sign through the text.
    clamp->forces = {kyV3d(-0.0f, 0, 250), kyV3d(1, -1, 0.001f)};
    clamp->result = 0.125f;
    clamp->thickness = 2.0f;
    auto probe = std::make_unique<kyProbeTerm>();
    fillCommon(*probe, name);
    // A probe's result is written as not computed (Calculate finds it).
    probe->result = kyThroughConnectionTerm::notComputed;
    auto hole = std::make_unique<kyHoleTerm>();
    fillCommon(*hole, name);
    hole->gap = 0.02f;
    hole->size = 6.35f;
    // A second free text in the same record: the characters of the name turn up in two places, and
    // the parser has to find the end of both.
    hole->setDefaultFastenerName(name + QStringLiteral("-F"));
    hole->shift = kyV3d(0.1f, 0, 0);
    kyMatrix4x4 m;
    // Only two entries differ from the identity that a new matrix holds. The second matrix in the
    // list is a plain identity, so the list has two nested records to separate.
    m.m[12] = 100;
    m.m[13] = 1.0f / 3.0f;
    hole->partTransforms = {m, kyMatrix4x4()};
    // The fixture it holds is written, and not read back.
    hole->installedFixture = fastener.get();
    // The moves come last because the hole took its pointer from the fastener above; after this
    // move fastener.get() would be null. Moving the unique_ptr leaves the term itself in place, so
    // the hole's pointer stays valid as long as the returned vector lives.
    out.push_back(std::move(fastener));
    out.push_back(std::move(drill));
    out.push_back(std::move(rivet));
    out.push_back(std::move(clamp));
    out.push_back(std::move(probe));
    out.push_back(std::move(hole));
    return out;
}

} // namespace

// Each name makes two round trips: term by term through one description, then all terms together
// through a list of kinds and a list of records.
TEST(ArgumentTexts, EveryTermReadsBackAsItselfWhateverItsName)
{
    for (const QString& name : kytest::hostileNames()) {
        SCOPED_TRACE(name.toStdString());
        for (const auto& t : sampleTerms(name)) {
            // As a statement argument: a literal that the engine unescapes.
            const QString literal = formatTermDescription(sep, t.get(), QStringLiteral("Fixture"), true);
            EXPECT_FALSE(literal.contains(QLatin1Char('\n')));
            // Characters beyond ASCII must be written as escapes, so a letter such as U+00E9 may
            // not stand in the literal itself. The limit also keeps out 0x7f, the delete
            // character.
            for (const QChar c : literal)
                ASSERT_LT(c.unicode(), 0x7f) << literal.toStdString();
            const QString text = unquoted(literal);
            // The parser fills a term it is given and does not choose the kind, so an empty term
            // of the same type has to be made first.
            std::unique_ptr<kyThroughConnectionTerm> back(createTerm(t->type));
            ASSERT_TRUE(parseTermDescription(sep, text, QStringLiteral("Fixture"), *back, true)) << text.toStdString();
            EXPECT_EQ(dump(*back), dump(*t)) << text.toStdString();
        }
        // A list of them all, with its kinds.
        std::vector<std::unique_ptr<kyThroughConnectionTerm>> terms = sampleTerms(name);
        // The list only borrows the terms; the vector above owns them and has to outlive it.
        QVector<kyThroughConnectionTerm*> list;
        for (const auto& t : terms)
            list.append(t.get());
        QVector<int> kinds;
        // The kinds are read before the records, because parseTermList takes them to know which
        // kind of term each record is.
        ASSERT_TRUE(parseFixtureTypes(sep, unquoted(formatFixtureTypes(sep, list, QStringLiteral("FixtureTypes"))),
                                      QStringLiteral("FixtureTypes"), kinds));
        QVector<kyThroughConnectionTerm*> read;
        ASSERT_TRUE(parseTermList(sep, unquoted(formatTermList(sep, list, QStringLiteral("Fixtures"),
                                                               QStringLiteral("Fixture"))),
                                  QStringLiteral("Fixtures"), QStringLiteral("Fixture"), kinds, read));
        // The sizes are compared first, with an ASSERT, so that the loop below does not index past
        // the end of the shorter list.
        ASSERT_EQ(read.size(), list.size());
        for (int i = 0; i < read.size(); ++i)
            EXPECT_EQ(dump(*read.at(i)), dump(*list.at(i)));
        // The terms that were read are new objects owned by this test. Those in the other list
        // belong to the vector and must not be deleted here.
        qDeleteAll(read);
    }
}

// A probe's result found by a Calculate is no value a statement carries: a
// log that holds a probe writes it as not computed, so its replay is not
// refused.
TEST(ArgumentTexts, AProbesResultIsWrittenAsNotComputed)
{
    kyProbeTerm probe;
    fillCommon(probe, QStringLiteral("P1"));
    probe.result = -0.5f;
    const QString text = unquoted(formatTermDescription(sep, &probe, QStringLiteral("Fixture"), true));
    // The result leads a probe's record, so checking the start of the text is enough: 3.4e+38 has
    // to stand where the -0.5 set above would otherwise show.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Fixture(result: 3.4e+38, "))) << text.toStdString();
}

TEST(ArgumentTexts, ValuesAndTheirTexts)
{
    // Reals: six digits where they are exact, more where a value needs them.
    const struct
    {
        float value;
        const char* text;
    } reals[] = {{1.0f, "1"},
                 {-0.25f, "-0.25"},
                 {1234567.0f, "1234567"},
                 {3.4e38f, "3.4e+38"},
                 {1.5e-5f, "1.5e-05"},
                 {123.4567f, "123.4567"},
                 {0.1f, "0.1"},
                 {1.0f / 3.0f, "0.33333334"},
                 {0.0f, "0"},
                 {-0.0f, "-0"}};
    for (const auto& r : reals) {
        // Six digits would turn 1234567 into 1.23457e+06, which is 1234570, and 1/3 into 0.333333,
        // a different float; hence the seven and eight digits expected for them.
        EXPECT_EQ(argumentRealText(r.value), QString::fromLatin1(r.text));
        // Read back bit for bit (a negative zero too).
        const float back = argumentRealText(r.value).toFloat();
        // The bytes are compared because == holds between 0 and -0 and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&back, &r.value, sizeof back), 0) << r.text;
    }
    // The last argument decides on the quotes: false gives the bare text, true the same text as a
    // string literal.
    EXPECT_EQ(formatVector3(sep, kyV3d(120.5f, 40, -2), QStringLiteral("Vector3"), false),
              QStringLiteral("Vector3(120.5, 40, -2)"));
    EXPECT_EQ(formatVector3(sep, kyV3d(0, 0, 1), QStringLiteral("Normal"), true), QStringLiteral("\"Normal(0, 0, 1)\""));
    // An empty list keeps its label and brackets, so it is still a record that the parser can
    // recognise.
    EXPECT_EQ(formatPointsArgument(sep, {}, QStringLiteral("Points"), false), QStringLiteral("Points()"));
    EXPECT_EQ(formatIndexList(sep, {0, 4, -9}, QStringLiteral("HoleIndices"), false),
              QStringLiteral("HoleIndices(0, 4, -9)"));
    // The unsigned and boolean lists take no such flag and come quoted, while the matrix further
    // down comes bare.
    EXPECT_EQ(formatUnsignedIndexList(sep, {3, 4, 17}, QStringLiteral("HoleIndices")),
              QStringLiteral("\"HoleIndices(3, 4, 17)\""));
    EXPECT_EQ(formatBoolList(sep, {true, false}, QStringLiteral("OldSelectedStates")),
              QStringLiteral("\"OldSelectedStates(true, false)\""));
    EXPECT_EQ(formatMatrix4(sep, kyMatrix4x4(), QStringLiteral("Matrix4")),
              QStringLiteral("Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)"));
    EXPECT_EQ(quotedFixtureTypeName(kyTERM_CLAMP), QStringLiteral("\"FIXTURE_CLAMP\""));
    // A value without a name gives a readable text rather than an empty one.
    EXPECT_EQ(quotedSelectionModeName(5), QStringLiteral("\"Scene selection mode undefined\""));
    EXPECT_EQ(fixtureTypeName(kyTERM_BLACKFIX), QStringLiteral("Fixture type undefined"));
    // Names are matched with their case, and -1 means no kind. An unknown selection mode, below,
    // gives 0 instead.
    EXPECT_EQ(fixtureTypeFromName(QStringLiteral("fixture_rivet")), -1);
    EXPECT_EQ(geometryTypeName(9), QStringLiteral("Undefined geometry type"));
    EXPECT_EQ(geometryTypeFromName(QStringLiteral("2D")), 2);
    EXPECT_EQ(selectionModeFromName(QStringLiteral("nothing")), 0);
    // The counts pin the label lists: a field added or removed changes one of them and fails here.
    EXPECT_EQ(termFieldLabels().size(), 17);
    EXPECT_EQ(fixtureFieldLabels().size(), 14);
    EXPECT_EQ(holeFieldLabels().size(), 4);
    EXPECT_EQ(clampFieldLabels().size(), 13);
    EXPECT_EQ(probeFieldLabels().size(), 1);

    // A hole without a fixture writes "nullptr" and reads back without one.
    kyHoleTerm hole;
    kyFastenerTerm f;
    hole.installedFixture = &f;
    const QString none = formatHoleDescription(sep, &hole, QStringLiteral("Hole"), false);
    EXPECT_TRUE(none.contains(QStringLiteral("PerforationStructure(type: FIXTURE_FASTENER")));
    hole.installedFixture = nullptr;
    const QString text = formatHoleDescription(sep, &hole, QStringLiteral("Hole"), false);
    // A new hole shows its defaults. Its empty fastener name leaves nothing between the colon and
    // the comma, and the parser has to accept that.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Hole(gap: -1, size: 0.1, defaultFastener: , nullptr, Orientations(), ")));
    kyHoleTerm back;
    // The target starts with a fixture, so a null afterwards proves that reading "nullptr" cleared
    // the pointer and did not merely leave it alone.
    back.installedFixture = &f;
    ASSERT_TRUE(parseHoleDescription(sep, text, QStringLiteral("Hole"), back, false));
    EXPECT_EQ(back.installedFixture, nullptr);
    // A null term writes nothing, quoted or not.
    EXPECT_EQ(formatFixtureDescription(sep, nullptr, QStringLiteral("Fixture"), true), QString());
}

TEST(ArgumentTexts, MalformedTextsAreRefusedAndChangeNothing)
{
    // The nines occur in none of the texts, so a single coordinate written before a refusal would
    // show.
    kyV3d p(9, 9, 9);
    // In turn: no blank after the commas, too few and too many numbers, a blank before the
    // bracket, a bracket too many at either end, text after the end, another label, and no text at
    // all.
    const char* points[] = {"Vector3(1,2,3)", "Vector3(1, 2)", "Vector3(1, 2, 3, 4)", "Vector3 (1, 2, 3)",
                            "Vector3(1, 2, 3))", "Vector3((1, 2, 3)", "Vector3(1, 2, 3)x", "Normal(1, 2, 3)",
                            ""};
    for (const char* t : points) {
        EXPECT_FALSE(parseVector3(sep, QString::fromLatin1(t), QStringLiteral("Vector3"), p, true)) << t;
        EXPECT_EQ(p, kyV3d(9, 9, 9)) << t;
    }
    // Quotes go only when asked.
    EXPECT_FALSE(parseVector3(sep, QStringLiteral("\"Vector3(1, 2, 3)\""), QStringLiteral("Vector3"), p, false));
    EXPECT_TRUE(parseVector3(sep, QStringLiteral("\"Vector3(1, 2, 3)\""), QStringLiteral("Vector3"), p, true));
    EXPECT_EQ(p, kyV3d(1, 2, 3));
    // A number that is no number reads 0.
    EXPECT_TRUE(parseVector3(sep, QStringLiteral("Vector3(x, 1e99, 2)"), QStringLiteral("Vector3"), p, true));
    // 1e99 is beyond the range of a float and reads as 0 just like x. The point held (1, 2, 3)
    // before, so both zeros were written, not left over.
    EXPECT_EQ(p, kyV3d(0, 0, 2));

    // Empty lists: index and boolean lists are emptied, nested lists kept.
    QVector<int> indices = {5};
    // The 5 must go: an empty index list is a value in its own right and replaces the old content.
    EXPECT_TRUE(parseIndexList(sep, QStringLiteral("Indices()"), QStringLiteral("Indices"), indices));
    EXPECT_TRUE(indices.isEmpty());
    QVector<kyV3d> pts = {kyV3d(1, 1, 1)};
    EXPECT_TRUE(parsePointList(sep, QStringLiteral("Points()"), QStringLiteral("Points"), QStringLiteral("Vector3"), pts));
    EXPECT_EQ(pts.size(), 1);
    EXPECT_FALSE(parsePointList(sep, QStringLiteral("Points(Vector3(1, 2, 3), Matrix4(1))"), QStringLiteral("Points"),
                                QStringLiteral("Vector3"), pts));
    // The first item was a valid vector, yet it was not added: one bad item refuses the whole
    // list.
    EXPECT_EQ(pts, QVector<kyV3d>({kyV3d(1, 1, 1)}));
    QVector<int> kinds = {4};
    EXPECT_TRUE(parseFixtureTypes(sep, QStringLiteral("FixtureTypes(FIXTURE_PROBE, Fixture type undefined)"),
                                  QStringLiteral("FixtureTypes"), kinds));
    // Kinds are appended: the 4 was there before, 3 is the probe and -1 the name that stands for
    // no kind. The call still succeeds, so a caller has to be ready for -1.
    EXPECT_EQ(kinds, QVector<int>({4, 3, -1}));

    // Records: a broken record leaves every member of the term.
    kyFastenerTerm f;
    f.name = QStringLiteral("Kept");
    f.diameter = 7;
    const QString good = formatFixtureDescription(sep, &f, QStringLiteral("Fixture"), false);
    // Each text breaks the good record in one place: last bracket missing, one too many, a field
    // left out, a nested record renamed, a normal of two numbers, an item that is no point, and
    // another label (7 is the length of "Fixture"). QString(good) makes a copy because replace()
    // edits its string in place.
    const QString broken[] = {good.left(good.size() - 1),
                              good + QStringLiteral(")"),
                              QString(good).replace(QStringLiteral("diameter: 7, "), QString()),
                              QString(good).replace(QStringLiteral("ConnectionTerm("), QStringLiteral("Connection(")),
                              QString(good).replace(QStringLiteral("Normal(0, 0, 1)"), QStringLiteral("Normal(0, 1)")),
                              QString(good).replace(QStringLiteral("EndPositions()"), QStringLiteral("EndPositions(x)")),
                              QStringLiteral("Clamp") + good.mid(7)};
    kyFastenerTerm target;
    target.name = QStringLiteral("Target");
    for (const QString& b : broken) {
        EXPECT_FALSE(parseFixtureDescription(sep, b, QStringLiteral("Fixture"), target, true)) << b.toStdString();
        EXPECT_EQ(target.name, QStringLiteral("Target"));
        // 1 is the default diameter and the record carries 7, so a 7 here would mean that a member
        // was stored before the fault was found.
        EXPECT_EQ(target.diameter, 1.0f);
    }
    // A black-fix term has no kind name: a list holding one does not read.
    kyBlackFixTerm black;
    QVector<kyThroughConnectionTerm*> list = {&f, &black};
    QVector<int> listKinds;
    // The quoted literals go in directly, without an engine: the parser takes the quotes off
    // itself. Reading the kinds succeeds, with -1 for the black-fix term; it is the list of
    // records that is refused, and the good fastener in front of it is not handed out either.
    ASSERT_TRUE(parseFixtureTypes(sep, formatFixtureTypes(sep, list, QStringLiteral("FixtureTypes")),
                                  QStringLiteral("FixtureTypes"), listKinds));
    QVector<kyThroughConnectionTerm*> read;
    EXPECT_FALSE(parseTermList(sep, formatTermList(sep, list, QStringLiteral("Fixtures"), QStringLiteral("Fixture")),
                               QStringLiteral("Fixtures"), QStringLiteral("Fixture"), listKinds, read));
    EXPECT_TRUE(read.isEmpty());
    // Kinds and items must pair up, and a record must be of its kind.
    EXPECT_FALSE(parseTermList(sep, formatTermList(sep, list.mid(0, 1), QStringLiteral("Fixtures"),
                                                   QStringLiteral("Fixture")),
                               QStringLiteral("Fixtures"), QStringLiteral("Fixture"), {1, 1}, read));
    // The counts match here, but the record describes a fastener and the kind asks for a clamp.
    EXPECT_FALSE(parseTermList(sep, formatTermList(sep, list.mid(0, 1), QStringLiteral("Fixtures"),
                                                   QStringLiteral("Fixture")),
                               QStringLiteral("Fixtures"), QStringLiteral("Fixture"), {kyTERM_CLAMP}, read));
    EXPECT_TRUE(read.isEmpty());
}

TEST(ArgumentTexts, ANameCannotAddAStatement)
{
    // A name made to close the literal and call another native stays a name.
    kyFastenerTerm f;
    // Left unescaped, the first quote would end the literal and the call after it would run; the
    // backslash at the end would escape the closing quote.
    f.name = QStringLiteral("x\", 0, 0, 0); DeleteAllFixtures(); (\"\\");
    const QString statement = QStringLiteral("Probe(") + kyScriptLog::quoted(f.name) + QStringLiteral(", ")
                              + formatFixtureDescription(sep, &f, QStringLiteral("Fixture"), true)
                              + QStringLiteral(");");
    QScriptEngine engine;
    // This replacement native only leaves a mark in the global object. The plus sign turns the
    // lambda, which captures nothing, into the plain function pointer that newFunction takes.
    engine.globalObject().setProperty(QStringLiteral("DeleteAllFixtures"),
                                      engine.newFunction(+[](QScriptContext*, QScriptEngine* e) -> QScriptValue {
                                          e->globalObject().setProperty(QStringLiteral("deleted"), true);
                                          return QScriptValue(0);
                                      }));
    // seen is assigned without var and so becomes a global, which keeps both arguments as they
    // arrived for the checks below.
    engine.evaluate(QStringLiteral("function Probe(a, b) { seen = [a, b]; return 0; }"));
    engine.evaluate(statement);
    EXPECT_FALSE(engine.hasUncaughtException()) << statement.toStdString();
    // If the native never ran, the property does not exist, and a missing property converts to
    // false.
    EXPECT_FALSE(engine.globalObject().property(QStringLiteral("deleted")).toBool());
    EXPECT_EQ(engine.evaluate(QStringLiteral("seen[0]")).toString(), f.name);
    kyFastenerTerm back;
    // The second argument has been unescaped once by the engine; the name inside the record must
    // then survive the parser as well.
    ASSERT_TRUE(parseFixtureDescription(sep, engine.evaluate(QStringLiteral("seen[1]")).toString(),
                                        QStringLiteral("Fixture"), back, true));
    EXPECT_EQ(back.name, f.name);
}
