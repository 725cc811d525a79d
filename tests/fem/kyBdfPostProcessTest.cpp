/*
 * Writes small bulk-data decks, reads them with kyBdfReader and checks what postProcess() and the
 * reporting calls make of the cards. A read has to succeed before postProcess() runs, and only
 * then are cardLists and idMapCounts looked at, because that call sorts cards by kind, renumbers
 * them and rewrites the references between them. Several tests share smallDeck(), so a card
 * changed there moves the expected numbers in each of them and in the stored log file. The loading
 * signals and the session log belong to the whole program, so tests look only at what is added
 * after their own starting point.
 */
#include "kyBdfTestUtil.h"
#include "kyTestEnv.h"

#include "common/kyLoadingSignals.h"
#include "common/kyMainServices.h"
#include "common/kySessionLog.h"
#include "fem/kyBdfReader.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Puts field n at column 8n + 1, the name being field 0. leftJustified() pads but does not cut, so
// a field of more than eight characters would push the ones after it out of their columns.
QString cardLine(const QStringList& fields)
{
    // value(0) gives an empty string for an empty list, where at(0) would be out of range; the
    // result is then an empty line.
    QString line = fields.value(0).leftJustified(8, QLatin1Char(' '));
    for (int i = 1; i < fields.size(); ++i)
        line += fields.at(i).leftJustified(8, QLatin1Char(' '));
    // Only the end is trimmed: {"SPOINT", "", "1"} keeps its blank first field, because the "1"
    // behind it holds the columns open.
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    return line;
}

// Truncates, so a test may reuse one file name for a second deck. An entry may itself hold a line
// break, which is how cards with a continuation line are passed as one entry.
QString writeDeck(const QString& dir, const QString& name, const QStringList& lines)
{
    const QString path = dir + "/" + name;
    QFile f(path);
    // EXPECT and not ASSERT: the ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is closed, and so flushed, when f goes out of scope at the return; the caller can
    // open the path at once.
    f.write((lines.join("\n") + "\n").toLatin1());
    return path;
}

// Fields count from 0 after the card name. For a GRID, 0 is the id, 1 the coordinate system and 2
// to 4 the coordinates; for a property or an element, 1 is the material or property it refers to.
QStringList ids(const QVector<kyBdfElementAbstract*>& list, int field = 0)
{
    QStringList out;
    for (const kyBdfElementAbstract* c : list)
        out << c->field(field)->toString();
    return out;
}

// Runs the current folder in a temp folder for the life of the object.
struct InFolder
{
    // The initialiser stores the old folder before the body changes it; the other way round there
    // would be nothing to go back to.
    explicit InFolder(const QString& dir) : old(QDir::currentPath()) { QDir::setCurrent(dir); }
    // The current folder is shared by the whole process, so it is put back at the end of the
    // scope; otherwise later tests would resolve relative names in this one's folder.
    ~InFolder() { QDir::setCurrent(old); }
    QString old;
};

// A small deck that touches every step of the post-processing.
QStringList smallDeck(bool parts)
{
    // Ids are out of order and have gaps on purpose, so that a wrong sort or a missed reference
    // shows up as a wrong number.
    QStringList l;
    // The part line makes PSHELL 10 and 11 members of one part, which decides whether they may be
    // merged.
    if (parts)
        l << "$PART 3 PSHELL 10 11";
    // By ascending id the grids 3, 7, 8, 10 become 1, 2, 3, 4. The two PSHELLs name different but
    // equal materials, and CQUAD4 names a grid 99 that the deck does not define. Each CORD2 card
    // is one list entry of two lines, continued by a blank name field.
    l << cardLine({"GRID", "10", "", "0.", "0.", "0."}) << cardLine({"GRID", "3", "", "1.", "0.", "0."})
      << cardLine({"GRID", "7", "1", "1.", "2.", "3."}) << cardLine({"GRID", "8", "2", "2.", "90.", "5."})
      << cardLine({"SPOINT", "5", "THRU", "8"}) << cardLine({"SPOINT", "20", "22"}) << cardLine({"SPOINT", "", "1"})
      << cardLine({"MAT1", "2", "7.+10", "", ".3"}) << cardLine({"MAT1", "1", "7.+10", "", ".3"})
      << cardLine({"MAT1", "9", "2.+11", "", ".3"})
      << cardLine({"PSHELL", "11", "2", ".1"}) << cardLine({"PSHELL", "10", "1", ".1"})
      << cardLine({"PSOLID", "50", "9"})
      << cardLine({"CTETRA", "100", "50", "10", "3", "7", "8"})
      << cardLine({"CQUAD4", "200", "11", "10", "3", "7", "99"})
      << cardLine({"CTRIA3", "150", "10", "3", "7", "10"})
      << cardLine({"CORD2R", "1", "", "1.", "0.", "0.", "1.", "0.", "1."}) + "\n" + cardLine({"", "2.", "0.", "0."})
      << cardLine({"CORD2C", "2", "", "1.", "0.", "0.", "1.", "0.", "1."}) + "\n" + cardLine({"", "2.", "0.", "0."})
      << cardLine({"RBE2", "5", "10", "123", "3", "7"}) << "ENDDATA";
    return l;
}

} // namespace

// Follows one deck through the whole of postProcess(): kinds are separated, each kind gets new
// ids, and references in other cards are translated from the old ids to the new ones.
TEST(BdfPostProcess, ClassifiesRenumbersAndConverts)
{
    const QString dir = kytest::freshDir("post");
    kyBdfReader r;
    ASSERT_TRUE(r.readFiles(writeDeck(dir, "deck.bdf", smallDeck(false)), nullptr)) << r.errorMessage.toStdString();
    r.postProcess();

    // Grids in ascending order of the ids as read, renumbered 1..n.
    EXPECT_EQ(ids(r.cardLists[kySPEC_GRID]), QStringList({"1", "2", "3", "4"}));
    // Field 2 is the x coordinate after conversion: grid 3 keeps its "1.", while grid 7 has moved
    // from 1 to 2.
    const QStringList x = ids(r.cardLists[kySPEC_GRID], 2);
    EXPECT_EQ(x.mid(0, 2), QStringList({"1.", "2."})) << "grid 3 then grid 7";
    // GRID 7 in the CORD2R moved to (2, 2, 3); GRID 8 in the CORD2C to (1, 2, 5).
    const kyBdfElementAbstract* g7 = r.cardLists[kySPEC_GRID][1];
    // The axes of system 1 are parallel to the basic ones and its origin is (1, 0, 0), so (1, 2,
    // 3) becomes (1 + 1, 2, 3).
    EXPECT_FLOAT_EQ(g7->field(2)->floatValue(), 2.0f);
    EXPECT_FLOAT_EQ(g7->field(3)->floatValue(), 2.0f);
    EXPECT_FLOAT_EQ(g7->field(4)->floatValue(), 3.0f);
    // System 0 is the basic one. A converted grid must stop naming its old system, or its new
    // coordinates would be taken as local ones again.
    EXPECT_EQ(g7->field(1)->intValue(), 0);
    // r = 2, angle 90 degrees, z = 5 is (0, 2, 5) in local axes, and the origin at (1, 0, 0) makes
    // it (1, 2, 5). The tolerance allows for the rounding of the sine and cosine.
    const kyBdfElementAbstract* g8 = r.cardLists[kySPEC_GRID][2];
    EXPECT_NEAR(g8->field(2)->floatValue(), 1.0f, 1e-5f);
    EXPECT_NEAR(g8->field(3)->floatValue(), 2.0f, 1e-5f);
    EXPECT_NEAR(g8->field(4)->floatValue(), 5.0f, 1e-5f);

    // Scalar points 5..8, 20, 22 numbered after the four grids; the blank SPOINT gives none.
    EXPECT_EQ(ids(r.cardLists[kySPEC_POINT]), QStringList({"5", "6", "7", "8", "9", "10"}));
    // The map counts scalar points: four from the range 5 to 8, plus 20 and 22.
    EXPECT_EQ(r.idMapCounts[kySPEC_POINT], 6);

    // MAT1 1 and 2 are equal: one material; MAT1 9 the second.
    EXPECT_EQ(ids(r.cardLists[kySPEC_MATERIALS]), QStringList({"1", "2"}));
    // The map counts the ids of the file, not the cards kept: 1, 2 and 9 are three entries that
    // lead to two materials, so a reference to the dropped card still resolves.
    EXPECT_EQ(r.idMapCounts[kySPEC_MATERIALS], 3);

    // PSOLID first (1), then the two PSHELLs (2, 3); references follow.
    EXPECT_EQ(ids(r.cardLists[kySPEC_PSOLID]), QStringList({"1"}));
    // MAT1 9 became material 2, so the solid that named 9 now names 2.
    EXPECT_EQ(ids(r.cardLists[kySPEC_PSOLID], 1), QStringList({"2"}));
    // Numbering runs on across the property kinds, so a PSOLID and a PSHELL cannot share an id and
    // an element's property reference needs no kind.
    EXPECT_EQ(ids(r.cardLists[kySPEC_PSHELL]), QStringList({"2", "3"}));
    EXPECT_EQ(ids(r.cardLists[kySPEC_PSHELL], 1), QStringList({"1", "1"})) << "MID 2 names the kept material";

    // Elements keep reading order; shells first by id, then the others.
    ASSERT_EQ(r.cardLists[kySPEC_ELEMENTS].size(), 3);
    // Read as CTETRA 100, CQUAD4 200, CTRIA3 150. The shells are numbered first by ascending id,
    // 150 to 1 and 200 to 2, and the solid follows as 3.
    EXPECT_EQ(ids(r.cardLists[kySPEC_ELEMENTS]), QStringList({"3", "2", "1"}));
    // Property 50 became 1, 11 became 3 and 10 became 2.
    EXPECT_EQ(ids(r.cardLists[kySPEC_ELEMENTS], 1), QStringList({"1", "3", "2"}));
    const kyBdfElementAbstract* quad = r.cardLists[kySPEC_ELEMENTS][1];
    // Nodes 10, 3, 7, 99 become 4, 1, 2, 0. A missing grid gives 0, which is no valid new id since
    // numbering starts at 1.
    EXPECT_EQ(fieldTexts(*quad).mid(2, 4), QStringList({"4", "1", "2", "0"})) << "grid 99 is in no map";

    EXPECT_EQ(r.cardLists[kySPEC_COORDS].size(), 2);
    ASSERT_EQ(r.cardLists[kySPEC_EXTRA].size(), 1);
    EXPECT_EQ(fieldTexts(*r.cardLists[kySPEC_EXTRA][0]).mid(0, 5), QStringList({"5", "10", "123", "3", "7"}))
        << "constraint cards keep the ids of the file";
}

TEST(BdfPostProcess, SphericalGridsConverted)
{
    // CORD2S with origin (1,0,0), polar axis along z, phi = 0 towards x.
    const QString dir = kytest::freshDir("spherical");
    // With R, theta from the polar axis and phi, a local point is (R sin theta cos phi, R sin
    // theta sin phi, R cos theta). Grid 1 with (2, 90, 90) is (0, 2, 0), grid 2 with (1, 0, 0) is
    // (0, 0, 1) and grid 3 with (2, 90, 0) is (2, 0, 0); the origin then adds 1 to x.
    kyBdfReader r;
    const QStringList deck = {
        cardLine({"GRID", "1", "3", "2.", "90.", "90."}), cardLine({"GRID", "2", "3", "1.", "0.", "0."}),
        cardLine({"GRID", "3", "3", "2.", "90.", "0."}),
        cardLine({"CORD2S", "3", "", "1.", "0.", "0.", "1.", "0.", "1."}) + "\n" + cardLine({"", "2.", "0.", "0."}),
        "ENDDATA"};
    ASSERT_TRUE(r.readFiles(writeDeck(dir, "deck.bdf", deck), nullptr)) << r.errorMessage.toStdString();
    r.postProcess();
    const float expected[3][3] = {{1.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, {3.0f, 0.0f, 0.0f}};
    // Has to stop the test on a mismatch, as the loop below indexes three grids.
    ASSERT_EQ(r.cardLists[kySPEC_GRID].size(), 3);
    for (int g = 0; g < 3; ++g) {
        const kyBdfElementAbstract* grid = r.cardLists[kySPEC_GRID][g];
        EXPECT_EQ(grid->field(1)->intValue(), 0) << "grid " << g + 1;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(grid->field(2 + k)->floatValue(), expected[g][k], 1e-5f) << "grid " << g + 1 << " axis " << k;
    }
}

TEST(BdfPostProcess, AnEndlessScalarPointRangeIsNotExpanded)
{
    // Ranges are bounded in total by what the deck's size can use: each card
    // alone below the per-card bound, together far beyond a small deck.
    const QString dir = kytest::freshDir("post-spoint");
    kyBdfReader r;
    // The ranges hold 899996 and 900001 points, about 1.8 million together. The read itself
    // refuses them, before postProcess() could create a point for each.
    EXPECT_FALSE(r.readFiles(writeDeck(dir, "deck.bdf",
                                       {cardLine({"GRID", "1"}), cardLine({"SPOINT", "5", "THRU", "900000"}),
                                        cardLine({"SPOINT", "1000000", "THRU", "1900000"})}),
                             nullptr));
    EXPECT_TRUE(r.errorMessage.startsWith("The scalar-point ranges of the deck")) << r.errorMessage.toStdString();
    // The error names the card that took the sum over the bound, the second range, and not the
    // first one.
    EXPECT_TRUE(r.errorMessage.endsWith("deck.bdf, line 3)")) << r.errorMessage.toStdString();

    kyBdfReader small;
    ASSERT_TRUE(small.readFiles(writeDeck(dir, "deck.bdf",
                                          {cardLine({"GRID", "1"}), cardLine({"SPOINT", "5", "THRU", "8"}),
                                           cardLine({"SPOINT", "9", "THRU", "7"})}),
                                nullptr));
    small.postProcess();
    // Grid 1 takes id 1, so the points start at 2. A range whose end lies below its start counts
    // as its first id only.
    EXPECT_EQ(ids(small.cardLists[kySPEC_POINT]), QStringList({"2", "3", "4", "5", "6"})) << "5 to 8, and 9 alone";
}

TEST(BdfPostProcess, PartLinesMergeEqualProperties)
{
    const QString dir = kytest::freshDir("post-parts");
    kyBdfReader r;
    ASSERT_TRUE(r.readFiles(writeDeck(dir, "deck.bdf", smallDeck(true)), nullptr));
    r.postProcess();
    // As read, the shells differ in their material, 1 and 2. They can be equal only once both name
    // the merged material, so materials have to be settled before properties are compared.
    EXPECT_EQ(ids(r.cardLists[kySPEC_PSHELL]), QStringList({"2"}));
    EXPECT_EQ(ids(r.cardLists[kySPEC_ELEMENTS], 1), QStringList({"1", "2", "2"}));
    ASSERT_EQ(r.partRecords.size(), 1);
    // Both old ids of the part line now give the merged property, so the 2 is listed twice; the
    // list is translated, not cleared of repeats. Index 1 holds the PSHELL ids.
    EXPECT_EQ(r.partRecords[0].propertyIds[1], QVector<int>({2, 2}));

    kyBdfReader apart;
    QStringList deck = smallDeck(false);
    // Prepending twice leaves part 3 above part 4. The shells are as equal as before, and only
    // their parts differ.
    deck.prepend("$PART 4 PSHELL 11");
    deck.prepend("$PART 3 PSHELL 10");
    ASSERT_TRUE(apart.readFiles(writeDeck(dir, "apart.bdf", deck), nullptr));
    apart.postProcess();
    EXPECT_EQ(ids(apart.cardLists[kySPEC_PSHELL]), QStringList({"2", "3"})) << "different parts stay apart";
}

TEST(BdfPostProcess, GridConversionStopsAtAnUnknownSystem)
{
    const QString dir = kytest::freshDir("post-stop");
    kyBdfReader r;
    // Systems 6 and 7 are defined and would convert; only system 5 is missing. Grid 2 is the first
    // that names it, so grids 3 and 4 show that nothing after the failure is touched.
    ASSERT_TRUE(r.readFiles(writeDeck(dir, "deck.bdf",
                                      {cardLine({"GRID", "1", "", "0.", "0.", "0."}),
                                       cardLine({"GRID", "2", "5", "1.", "0.", "0."}),
                                       cardLine({"GRID", "3", "6", "1.", "0.", "0."}),
                                       cardLine({"GRID", "4", "7", "1.", "0.", "0."}),
                                       cardLine({"GRID", "5", "", "1.", "1.", "0."}),
                                       cardLine({"GRID", "6", "", "1.", "0.", "1."}),
                                       cardLine({"CORD1R", "6", "1", "6", "5"}),
                                       cardLine({"CORD2R", "7", "", "0.", "0.", "0.", "0.", "0.", "1."}) + "\n"
                                           + cardLine({"", "1.", "0.", "0."})}),
                            nullptr));
    r.postProcess();
    // The list index is one less than the id here, so g[1] is grid 2.
    const auto& g = r.cardLists[kySPEC_GRID];
    EXPECT_EQ(g[1]->field(1)->intValue(), 5) << "system 5 is not defined: the conversion stops";
    EXPECT_EQ(g[2]->field(1)->intValue(), 6) << "and later grids keep their system";
    EXPECT_EQ(g[3]->field(1)->intValue(), 7);

    // CORD1R through grids 1, 6, 5 (renumbered ids): origin (0,0,0), z along (1,0,1), x towards (1,1,0).
    kyBdfReader c1;
    // Here grid 1 is the origin, grid 6 at (0, 0, 1) gives the z axis and grid 5 at (0, 1, 0) the
    // x direction. Grid 3 at local (1, 0, 0) therefore ends at basic (0, 1, 0).
    ASSERT_TRUE(c1.readFiles(writeDeck(dir, "cord1.bdf",
                                       {cardLine({"GRID", "1", "", "0.", "0.", "0."}),
                                        cardLine({"GRID", "3", "6", "1.", "0.", "0."}),
                                        cardLine({"GRID", "5", "", "0.", "1.", "0."}),
                                        cardLine({"GRID", "6", "", "0.", "0.", "1."}),
                                        cardLine({"CORD1R", "6", "1", "6", "5"})}),
                             nullptr));
    c1.postProcess();
    const auto& h = c1.cardLists[kySPEC_GRID];
    EXPECT_EQ(h[1]->field(1)->intValue(), 0);
    EXPECT_NEAR(h[1]->field(2)->floatValue(), 0.0f, 1e-6f);
    EXPECT_NEAR(h[1]->field(3)->floatValue(), 1.0f, 1e-6f) << "local x is the basic y axis";
    EXPECT_NEAR(h[1]->field(4)->floatValue(), 0.0f, 1e-6f);
    // The system keeps its own id 6, but its grids 1, 6, 5 are named by their new ids 1, 4, 3,
    // since grids 1, 3, 5, 6 became 1, 2, 3, 4.
    EXPECT_EQ(fieldTexts(*c1.cardLists[kySPEC_COORDS][0]).mid(0, 4), QStringList({"6", "1", "4", "3"}));
}

TEST(BdfPostProcess, PartGroupReport)
{
    const QString dir = kytest::freshDir("post-groups");
    const QString inc = writeDeck(dir, "b.inc", {cardLine({"GRID", "2"})});
    Q_UNUSED(inc);
    kyBdfReader r;
    // The INCLUDE line makes this a deck of two files, which the report needs before it says
    // anything.
    ASSERT_TRUE(r.readFiles(writeDeck(dir, "a.bdf", {cardLine({"PSHELL", "1", "1", ".1"}),
                                                     cardLine({"PSOLID", "2", "1"}), "INCLUDE 'b.inc'"}),
                            nullptr));
    // The spy stays connected to the end of the test, so the unchanged count at the end also
    // covers the second reader.
    QSignalSpy log(mainServices().loadingSignals(), &kyLoadingSignals::sigAddLogString);
    r.reportPartGroups();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].at(0).toString(), "\r\nCreate part groups:   nParts =2\r\n");
    EXPECT_EQ(log[0].at(1).value<kyLogType>(), kyLogType(2));

    kyBdfReader one;
    ASSERT_TRUE(one.readFiles(writeDeck(dir, "c.bdf", {cardLine({"GRID", "2"})}), nullptr));
    one.reportPartGroups();
    EXPECT_EQ(log.size(), 1) << "one file: nothing";
}

TEST(BdfPostProcess, RecognizedLogMatchesTheExpectedFile)
{
    const QString dir = kytest::freshDir("post-log");
    kyBdfReader r;
    QStringList deck = smallDeck(true);
    // This grid stands behind ENDDATA and is read all the same. It is in 16-column fields with a
    // "*" continuation, and 1.23457-5 is the exponent form without a letter, 1.23457e-5.
    deck << QString("GRID*   12                              1.5             -2.5") + "\n"
                + "*       1.23457-5       ";
    ASSERT_TRUE(r.readFiles(writeDeck(dir, "deck.bdf", deck), nullptr)) << r.errorMessage.toStdString();
    r.postProcess();
    {
        // The log names are relative, so the files land in the test's folder only while this
        // object lives.
        InFolder here(dir);
        r.writeRecognizedLog("Recognized_BDF.log");
        QSignalSpy log(mainServices().loadingSignals(), &kyLoadingSignals::sigAddLogString);
        r.logUnrecognized("Unrecognized_BDF.log");
        EXPECT_EQ(log.size(), 0) << "the end of the data is no unrecognised record";
    }
    EXPECT_FALSE(QFile::exists(dir + "/Unrecognized_BDF.log"));
    QFile got(dir + "/Recognized_BDF.log");
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    QFile expected(kytest::sourceDir() + "/tests/fem/data/recognized_small_deck.txt");
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << expected.fileName().toStdString();
    // Neither file is opened in text mode, so line ends are compared as well.
    EXPECT_EQ(QString::fromLatin1(got.readAll()), QString::fromLatin1(expected.readAll()));
}

// What the read passed over is said in the session log: the cards of the
// program's own decks once, as counts, the records of unknown cards as they
// stand, with one notice to the view that counts them.
TEST(BdfPostProcess, PassedOverAndUnrecognisedRecordsAreSaidInTheSessionLog)
{
    const QString dir = kytest::freshDir("post-unrecognised");
    // Three FORCE cards in large fields, an SPCD and ENDDATA are to be counted only; the PLOAD4 is
    // to be kept as text.
    QStringList deck = {cardLine({"GRID", "1", "", "0.", "0.", "0."}), cardLine({"GRID", "2", "", "1.", "0.", "0."})};
    for (int i = 0; i < 3; ++i)
        deck << QString("FORCE*  2               1                               1.") + "\n"
                    + "*       0.              0.              -1.";
    deck << cardLine({"SPCD", "54", "2", "3", "-.1"}) << cardLine({"PLOAD4", "1", "7", "1."}) << "ENDDATA";
    kyBdfReader r;
    ASSERT_TRUE(r.readFiles(writeDeck(dir, "own.bdf", deck), nullptr)) << r.errorMessage.toStdString();
    EXPECT_EQ(r.cards.size(), 2);
    // The extra brackets keep the commas of the initialiser from splitting the macro's arguments.
    EXPECT_EQ(r.passedOver, (QHash<QString, int>{{"FORCE", 3}, {"SPCD", 1}, {"ENDDATA", 1}}));
    EXPECT_EQ(r.unrecognizedCount(), 1);
    EXPECT_TRUE(r.unrecognizedText.startsWith("PLOAD4")) << r.unrecognizedText.toStdString();

    QFile file(sessionLog.getFilePath());
    // The session log may already hold text from earlier tests, so only what lies behind this
    // position is examined; a log not yet created counts as size 0.
    const qint64 before = file.exists() ? file.size() : 0;
    QSignalSpy log(mainServices().loadingSignals(), &kyLoadingSignals::sigAddLogString);
    r.logUnrecognized("Unrecognized_BDF.log");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].at(0).toString(),
              "Records from the input *.bdf file which have not been recognized during file reading (1) are written "
              "to the session log. Information is used on the verifying stage to trace the correctness of the "
              "reading procedure\r\n");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    file.seek(before);
    const QString written = QString::fromLatin1(file.readAll());
    EXPECT_EQ(written.count("records passed over"), 1) << written.toStdString();
    EXPECT_TRUE(written.contains("own.bdf: records passed over (loads, enforced displacements, set combinations and "
                                 "the end of the data, which the model does not use): 3 FORCE, 1 SPCD, 1 ENDDATA"))
        << written.toStdString();
    EXPECT_EQ(written.count("PLOAD4"), 1) << written.toStdString();
    // The counts name the card without its star, so "FORCE*" could come only from a record copied
    // out in full.
    EXPECT_FALSE(written.contains("FORCE*")) << written.toStdString();
}
