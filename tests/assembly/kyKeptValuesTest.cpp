// What the project's files keep of a term: the names each file can write
// back (and why one cannot), the text blocks that keep every value of the
// library and the installed fixtures exactly, a name from an older file that
// a block cannot hold written so that the file still reads, and a fixture's
// force with one source of truth.

#include "assembly/kyBlackFixTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyFixtureLibrary.h"
#include "assembly/kyKeptValues.h"
#include "assembly/kyRivetTerm.h"
#include "assembly/kyTermFunctions.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kyKeptValues;

namespace {

// The text a term's block gives, read back into a new term of its kind.
std::unique_ptr<kyThroughConnectionTerm> readBack(const QByteArray& text, int kind, const char** rest = nullptr)
{
    std::unique_ptr<kyThroughConnectionTerm> t(createTerm(kind));
    QByteArray buffer = text;
    buffer.append(QByteArray(8, '\0'));
    const char* end = nullptr;
    if (!t->readText(buffer.constData(), &end))
        return nullptr;
    if (rest)
        *rest = text.constData() + (end - buffer.constData());
    return t;
}

QByteArray blockOf(const kyThroughConnectionTerm& t)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    t.writeText(&out);
    return bytes;
}

} // namespace

// Which names each file keeps, and the words for those it cannot.
TEST(KeptValues, NamesTheFilesKeep)
{
    const struct
    {
        QString name;
        const char* fixture; // words of the refusal as a fixture's name, null when kept
        const char* hole;    // as a hole's name
        const char* stage;   // as a stage's name
    } rows[] = {
        {QStringLiteral("PG-32-15-"), nullptr, nullptr, nullptr},
        {QString::fromUtf8("\"Größe\"(1)%2C"), nullptr, nullptr, nullptr},
        {QStringLiteral("two words"), "it holds a blank", nullptr, nullptr},
        {QStringLiteral("a,b"), "it holds a comma", nullptr, nullptr},
        {QStringLiteral("a=b"), "it holds an equals sign", nullptr, nullptr},
        {QStringLiteral("tab\there"), "it holds a tab", nullptr, nullptr},
        {QStringLiteral("line\nbreak"), "it holds a line break", nullptr, nullptr},
        {QStringLiteral("cr\rhere"), "it holds a line break", nullptr, nullptr},
        {QString(QChar(0)) + QStringLiteral("x"), "it holds a NUL character", nullptr, "it holds a NUL character"},
        {QString(), "it is empty", "it is empty", nullptr},
        {QString(30, QLatin1Char('x')), nullptr, nullptr, nullptr},
        {QString(31, QLatin1Char('x')), "it has 31 characters", nullptr, nullptr},
        {QString::fromUtf8("Крепёж"), "the character \"К\" (U+041a) is not in the Latin-1 set",
         "the character \"К\" (U+041a) is not in the Latin-1 set",
         "the character \"К\" (U+041a) is not in the Latin-1 set"},
        {QString::fromUtf8("ab\u2028cd"), "U+2028", "U+2028", "U+2028"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const QString asFixture = fixtureNameProblem(row.name);
        const QString asHole = holeNameProblem(row.name);
        const QString asStage = stageNameProblem(row.name);
        EXPECT_EQ(asFixture.isEmpty(), row.fixture == nullptr) << asFixture.toStdString();
        EXPECT_EQ(asHole.isEmpty(), row.hole == nullptr) << asHole.toStdString();
        EXPECT_EQ(asStage.isEmpty(), row.stage == nullptr) << asStage.toStdString();
        if (row.fixture) {
            EXPECT_TRUE(asFixture.contains(QString::fromUtf8(row.fixture))) << asFixture.toStdString();
        }
        if (row.hole) {
            EXPECT_TRUE(asHole.contains(QString::fromUtf8(row.hole))) << asHole.toStdString();
        }
        if (row.stage) {
            EXPECT_TRUE(asStage.contains(QString::fromUtf8(row.stage))) << asStage.toStdString();
        }
        // The block of a term so named reads back, and with the name it had
        // when the name can be kept.
        kyFastenerTerm f;
        f.name = row.name;
        const char* rest = nullptr;
        const QByteArray block = blockOf(f) + "type=RIVET";
        auto back = readBack(block, kyTERM_FASTENER, &rest);
        ASSERT_TRUE(back) << block.constData();
        EXPECT_EQ(QByteArray(rest).trimmed(), QByteArray("type=RIVET"));
        if (!row.fixture) {
            EXPECT_EQ(back->name, row.name);
        }
        EXPECT_EQ(back->name, fixtureNameToken(row.name));
    }
}

// Every value of a block comes back exactly: 150.123456789 no longer
// becomes 150.123, and zero, negative, tiny and huge values keep every bit.
// Values six digits hold exactly are still written as before.
TEST(KeptValues, TextBlocksKeepEveryValue)
{
    const float values[] = {0.0f, -0.0f, -150.5f, 1e12f, 150.123456789f, 1.0f / 3.0f, -2.5e-9f, 3.4e38f};
    for (float v : values) {
        SCOPED_TRACE(v);
        kyRivetTerm r;
        r.name = QStringLiteral("R1");
        r.normal = kyV3d(0.6f, 0.0f, -0.8f);
        r.pivotPosition = kyV3d(v, -v, 1.0f / 7.0f);
        r.partIndices = {0, 1};
        r.startPositions = {kyV3d(v, 0, 0), kyV3d(0, v, 0)};
        r.endPositions = {kyV3d(0, 0, v), kyV3d(v, v, v)};
        r.diameter = v;
        r.length = -v;
        r.pressure = v * 0.5f;
        r.thickness = v;
        r.setForceVector(r.normal * v + kyV3d(0, 1.0f / 3.0f, 0));
        auto back = readBack(blockOf(r), kyTERM_RIVET);
        ASSERT_TRUE(back);
        const auto& b = static_cast<const kyFixtureTerm&>(*back);
        EXPECT_EQ(b.pivotPosition, r.pivotPosition);
        EXPECT_EQ(b.startPositions, r.startPositions);
        EXPECT_EQ(b.endPositions, r.endPositions);
        EXPECT_EQ(b.normal, r.normal);
        EXPECT_EQ(b.diameter, r.diameter);
        EXPECT_EQ(b.length, r.length);
        EXPECT_EQ(b.pressure, r.pressure);
        EXPECT_EQ(b.thickness, r.thickness);
        EXPECT_EQ(b.force, r.force);
        // What the solve reads is what the reopen derives.
        EXPECT_EQ(b.forceN, r.forceN);
    }
    kyFastenerTerm plain;
    plain.name = QStringLiteral("F");
    plain.diameter = 3.2f;
    plain.setForceVector(kyV3d(0, 0, 1000));
    const QByteArray block = blockOf(plain);
    EXPECT_TRUE(block.contains("diameter=3.2\r\n"));
    EXPECT_TRUE(block.contains("force=0, 0, 1000\r\n"));
}

// A library written and read back holds the same prototypes, every value
// exact, also a name from an older file with a blank (written so that the
// file reads, where the blank once made the whole library unreadable).
TEST(KeptValues, LibraryFileReadsBackWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    kyFixtureLibrary library;
    ASSERT_TRUE(library.read(kyFixtureLibrary::builtInPath()));
    auto* f = static_cast<kyFixtureTerm*>(library.termAt(0));
    f->diameter = 3.123456789f;
    f->length = 1e12f;
    f->setForceVector(f->normal * 150.123456789f);
    f->color = 0xff123456u;
    auto* legacy = static_cast<kyFixtureTerm*>(library.termAt(1));
    legacy->name = QStringLiteral("two words\nand more");
    auto* drill = static_cast<kyDrillTerm*>(library.addNew(kyTERM_DRILL));
    drill->name = QStringLiteral("NewDrill");
    drill->setPrototypeForce(-25.125f);
    const QString path = dir.filePath(QStringLiteral("fixlib.dat"));
    ASSERT_TRUE(library.write(path));

    kyFixtureLibrary back;
    QString why;
    ASSERT_TRUE(back.read(path, &why)) << why.toStdString();
    ASSERT_EQ(back.prototypes.size(), library.prototypes.size());
    const auto* g = static_cast<const kyFixtureTerm*>(back.termAt(0));
    EXPECT_EQ(g->diameter, f->diameter);
    EXPECT_EQ(g->length, f->length);
    EXPECT_EQ(g->force, f->force);
    EXPECT_EQ(g->forceN, f->forceN);
    EXPECT_EQ(g->color, f->color);
    EXPECT_EQ(back.termAt(1)->name, QStringLiteral("two_words_and_more"));
    // A new drill prototype's force is kept on the part it was given.
    const auto* d = dynamic_cast<const kyDrillTerm*>(back.prototypes.last());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->partForces, QVector<float>({-25.125f}));
    EXPECT_EQ(d->forceN, -25.125f);
    for (int i = 2; i < library.prototypes.size(); ++i)
        EXPECT_EQ(back.termAt(i)->name, library.termAt(i)->name);
}

// A drill's force is its per-part forces: forceN is the first part's and
// the force vector that along the normal, whichever record it came from;
// it has no colour of its own.
TEST(KeptValues, DrillForceIsItsPartForces)
{
    kyDrillTerm d;
    d.name = QStringLiteral("D");
    d.normal = kyV3d(0, 0, -1);
    d.partIndices = {0, 1};
    d.startPositions = {kyV3d(), kyV3d(0, 0, -1)};
    d.endPositions = d.startPositions;
    d.partForces = {25.5f, -3.125f};
    d.settleForces();
    EXPECT_EQ(d.forceN, 25.5f);
    EXPECT_EQ(d.force, kyV3d(0, 0, -25.5f));

    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    d.writeBinary(&out);
    out.close();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    std::unique_ptr<kyThroughConnectionTerm> fromBinary(readTermRecord(&in));
    ASSERT_TRUE(fromBinary);
    auto fromText = readBack(blockOf(d), kyTERM_DRILL);
    ASSERT_TRUE(fromText);
    for (const kyThroughConnectionTerm* t : {fromBinary.get(), fromText.get()}) {
        const auto& r = static_cast<const kyDrillTerm&>(*t);
        EXPECT_EQ(r.partForces, d.partForces);
        EXPECT_EQ(r.forceN, d.forceN);
        EXPECT_EQ(r.force, d.force);
    }

    // A fastener's colour does not become a drill's.
    kyFastenerTerm f;
    f.color = 0xff0000ffu;
    kyDrillTerm copy;
    copy.copyFrom(f);
    EXPECT_EQ(copy.color, kyFixtureTerm::defaultColor);
    copyEveryValue(copy, f);
    EXPECT_EQ(copy.color, kyFixtureTerm::defaultColor);

    // A drill made from a fastener takes the fastener's force on its first
    // part, as an install gives it.
    kyDrillTerm made;
    made.partIndices = {3, 4, 5};
    made.forceN = 140.0f;
    made.takeForceOnFirstPart();
    EXPECT_EQ(made.partForces, QVector<float>({140.0f, 0.0f, 0.0f}));
    EXPECT_EQ(made.forceN, 140.0f);
}

// A rivet's or fastener's forceN is what its vector gives along the normal:
// a force set along the normal keeps the part across it, and a force set
// on a fixture whose normal is zero leaves forceN 0 (the vector has no part
// along it), as a reopen would.
TEST(KeptValues, FixtureForceIsItsVector)
{
    kyFastenerTerm f;
    f.normal = kyV3d(0.6f, 0.0f, 0.8f);
    f.setForceVector(kyV3d(0.6f, 5.0f, 0.8f) * 1.0f);
    f.setForceAlongNormal(150.123456789f);
    EXPECT_EQ(f.force.y, 5.0f);
    EXPECT_EQ(f.forceN, f.forceAlong(f.force));
    EXPECT_NEAR(f.forceN, 150.123456789, 1e-4);
    kyFastenerTerm zero;
    zero.normal = kyV3d(0, 0, 0);
    zero.setForceAlongNormal(300.0f);
    EXPECT_EQ(zero.forceN, 0.0f);
    // The words for a forceN apart from its vector name both.
    zero.forceN = 300.0f;
    zero.name = QStringLiteral("F1");
    const QString why = termValuesProblem(zero);
    EXPECT_TRUE(why.contains(QStringLiteral("fastener \"F1\": forceN 300 does not agree with the force vector")))
        << why.toStdString();
}
