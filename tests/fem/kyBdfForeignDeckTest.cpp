// Decks as other tools and people write them: each case a small deck that
// shows one habit the reader must take, and what it reads from it.

#include "kyBdfTestUtil.h"
#include "kyTestEnv.h"

#include "common/kyLoadingSignals.h"
#include "fem/kyBdfModel.h"
#include "fem/kyBdfNode.h"
#include "fem/kyBdfReader.h"
#include "fem/kyFemElement.h"
#include "fem/kyFemMaterial.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

// Creates the parent folders, replaces an earlier file of that name and returns the path, so that
// a call can stand directly as the argument of readFiles. EXPECT is used because ASSERT needs a
// function that returns void.
QString writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
    return path;
}

// Returns the first match in reading order, or null when the card was not read, so callers check
// the pointer or the card count before using it. The pointer comes from the reader's own list: use
// it while that reader lives.
const kyBdfElementAbstract* firstCard(const kyBdfReader& r, const char* name)
{
    for (const kyBdfElementAbstract* c : r.cards)
        if (c->cardName == QLatin1String(name))
            return c;
    return nullptr;
}

// Adds one for each match, since the comparison converts to 0 or 1. Cards from included files are
// in the same list and count too.
int countOf(const kyBdfReader& r, const char* name)
{
    int n = 0;
    for (const kyBdfElementAbstract* c : r.cards)
        n += c->cardName == QLatin1String(name);
    return n;
}

// The corners of a unit square in the plane z = 0, in order around it, so that a CQUAD4 can name
// them as 1, 2, 3, 4.
const char kGrids[] = "GRID    1               0.      0.      0.\n"
                      "GRID    2               1.      0.      0.\n"
                      "GRID    3               1.      1.      0.\n"
                      "GRID    4               0.      1.      0.\n";

// A line of 72 columns and a continuation mark after them.
QByteArray marked(const char* columns, const char* mark)
{
    // The padding puts the mark in column 73, where the continuation field starts. leftJustified
    // does not cut longer text by default, so more than 72 characters would push the mark out of
    // its place.
    return QByteArray(columns).leftJustified(72, ' ') + mark + "\n";
}

} // namespace

TEST(BdfForeignDecks, ReadAsWritten)
{
    struct Case
    {
        const char* what;
        QByteArray deck;
        // Returns void because the ASSERT macros need it. A failed ASSERT leaves just this
        // function, and the loop goes on with the next deck.
        std::function<void(const kyBdfReader&)> check;
    };
    const Case cases[] = {
        {"lower-case card names, include and thru",
         QByteArray("grid    7               1.5     2.5     3.5\n"
                    "Spc1    1       123     7       thru    9\n"
                    "include 'more.bdf'\n"),
         [](const kyBdfReader& r) {
             ASSERT_EQ(countOf(r, "GRID"), 2) << "the included GRID too";
             // Fields are numbered from 0 after the card name: for a GRID 0 is the id, 1 is CP and
             // 2 to 4 are the coordinates. Field 3 is therefore the second coordinate, 2.5.
             EXPECT_EQ(firstCard(r, "GRID")->field(3)->floatValue(), 2.5f);
             const kyBdfElementAbstract* spc = firstCard(r, "SPC1");
             ASSERT_TRUE(spc);
             // The fields are 1, 123, 7, THRU and 9; the blank rest of the line adds none. The
             // word was written in lower case and is stored in upper case.
             ASSERT_EQ(spc->fieldCount(), 5);
             EXPECT_EQ(spc->field(3)->stringValue(), "THRU");
         }},
        {"executive and case control before BEGIN BULK",
         QByteArray("SOL 101\nCEND\nTITLE = plate\nSPC = 1\n  begin  bulk\n") + kGrids,
         [](const kyBdfReader& r) {
             EXPECT_EQ(countOf(r, "GRID"), 4);
             // The line "SPC = 1" starts like a bulk data card, so it would show up here if
             // reading began before the BEGIN BULK line.
             EXPECT_EQ(countOf(r, "SPC"), 0) << "case control is no card";
             EXPECT_TRUE(r.unrecognizedText.isEmpty()) << r.unrecognizedText.toStdString();
         }},
        {"comment lines between a card's lines, inline comments",
         marked("CQUAD4  1       5       1       2       3       4", "+Q1")
             + QByteArray("$ a comment written by the pre-processor\n"
                    "   $ another one, indented\n"
                    "+Q1             1       $ thickness flag\n"
                    "GRID    9               1.      $2.\n"),
         [](const kyBdfReader& r) {
             const kyBdfElementAbstract* quad = firstCard(r, "CQUAD4");
             ASSERT_TRUE(quad);
             // The first line holds fields 0 to 7 and the next one starts at 8. Its first eight
             // data columns are blank, which puts the 1 in field 9. Comment lines in between must
             // not end the card.
             EXPECT_EQ(quad->field(9)->intValue(), 1) << "TFLAG from the line after the comments";
             const kyBdfElementAbstract* grid = firstCard(r, "GRID");
             ASSERT_TRUE(grid);
             EXPECT_EQ(grid->field(2)->floatValue(), 1.0f);
             EXPECT_EQ(grid->field(3)->floatValue(), kyBdfUndefinedFloat) << "what follows $ is no data";
         }},
        {"tabs expand to the next multiple of 8 columns",
         QByteArray("GRID\t12\t\t1.\t2.\t3.\nSPC1\t1\t123\t12\n"),
         [](const kyBdfReader& r) {
             const kyBdfElementAbstract* grid = firstCard(r, "GRID");
             ASSERT_TRUE(grid);
             EXPECT_EQ(grid->id(), 12);
             // The tab after 12 moves to column 17 and the next one to column 25, so the two tabs
             // in a row leave field 1 blank and 1. falls into field 2.
             EXPECT_EQ(grid->field(1)->intValue(), kyBdfUndefinedInt);
             EXPECT_EQ(grid->field(4)->floatValue(), 3.0f);
             EXPECT_EQ(countOf(r, "SPC1"), 1);
         }},
        {"what stands past column 80 is ignored",
         QByteArray("GRID    5               1.      2.      3.                              ") + QByteArray(200, 'x')
             + "\n",
         [](const kyBdfReader& r) {
             const kyBdfElementAbstract* grid = firstCard(r, "GRID");
             ASSERT_TRUE(grid);
             EXPECT_EQ(grid->field(4)->floatValue(), 3.0f);
         }},
        {"PSOLID integration and stress words kept as text",
         QByteArray("PSOLID         1       1             TWO   GAUSS REDUCED\n"
                    "PSOLID  2       1                       GRID            SMECH\n"),
         [](const kyBdfReader& r) {
             ASSERT_EQ(countOf(r, "PSOLID"), 2);
             const kyBdfElementAbstract* p = firstCard(r, "PSOLID");
             // The words of this card are right-aligned in their columns and those of the second
             // card left-aligned; the blanks around a word must not become part of it.
             EXPECT_EQ(p->field(3)->toString(), "TWO");
             EXPECT_EQ(p->field(4)->toString(), "GAUSS");
             EXPECT_EQ(p->field(5)->toString(), "REDUCED");
             // Here GRID is a data word in field 4, not the start of a card.
             EXPECT_EQ(r.cards.at(1)->field(4)->toString(), "GRID");
         }},
        {"PBEAM with an intermediate station keeps end A, end B and the lines after them",
         QByteArray("PBEAM   201     1       1.      .0833   .0833           .05             +B5\n"
                    "+B5     -.5     -.5     -.5     +.5     +.5     +.5     +.5     -.5     +B6\n"
                    "+B6     YESA    .5      .8                                              +B7\n"
                    "+B7     YESA    1.      .6                                              +B8\n"
                    "+B8     .9                                              1.2\n"),
         [](const kyBdfReader& r) {
             const kyBdfElementAbstract* b = firstCard(r, "PBEAM");
             ASSERT_TRUE(b);
             // The station at .5 is dropped and end B takes its place from field 16 on, with X/XB
             // in 17 and A in 18.
             EXPECT_EQ(b->field(17)->floatValue(), 1.0f) << "X/XB of end B";
             EXPECT_EQ(b->field(18)->floatValue(), 0.6f) << "A of end B";
             // A YESA station fills one line in the deck, but end B keeps two lines of fields, 16
             // to 31. K1 is therefore field 32, although the deck gives it on the line right after
             // the station. CW(A) stands six fields further, in 38.
             EXPECT_EQ(b->field(32)->floatValue(), 0.9f) << "K1";
             EXPECT_EQ(b->field(38)->floatValue(), 1.2f) << "CW(A)";
             ASSERT_EQ(r.warnings.size(), 1);
             EXPECT_TRUE(r.warnings[0].startsWith("PBEAM 201: 1 intermediate station(s) skipped"))
                 << r.warnings[0].toStdString();
             EXPECT_TRUE(r.warnings[0].endsWith("main.bdf, line 1)")) << r.warnings[0].toStdString();
         }},
        {"Fortran D exponents in small and large fields",
         QByteArray("GRID    5               1.5D+00 -2.D-1  .25d1\n")
             + marked("GRID*   6                               0.0000000000D+00-1.250000000D+01", "*G6")
             + "*G6     3.000000000D-03\n",
         [](const kyBdfReader& r) {
             ASSERT_EQ(countOf(r, "GRID"), 2);
             EXPECT_EQ(r.cards[0]->field(2)->floatValue(), 1.5f);
             EXPECT_EQ(r.cards[0]->field(3)->floatValue(), -0.2f);
             EXPECT_EQ(r.cards[0]->field(4)->floatValue(), 2.5f);
             // This number fills all 16 columns and the next one follows without a blank, so the
             // line can be split by column position but not at blanks.
             EXPECT_EQ(r.cards[1]->field(2)->floatValue(), 0.0f);
             EXPECT_EQ(r.cards[1]->field(3)->floatValue(), -12.5f);
             EXPECT_EQ(r.cards[1]->field(4)->floatValue(), 0.003f);
         }},
        {"large-field first line with small-field continuations, and the reverse",
         marked("GRID*                 21                              1.              2.", "+")
             + "+       3.\n" + marked("CQUAD4  22      5       1       2       3       4", "*Q")
             + "*Q                      1\n"
             + "CORD2C  1                                                       1.      CORD1\n"
               "+ORD1   1.\n",
         [](const kyBdfReader& r) {
             const kyBdfElementAbstract* grid = firstCard(r, "GRID");
             ASSERT_TRUE(grid);
             EXPECT_EQ(grid->field(3)->floatValue(), 2.0f);
             // The large-field line ends with field 3, so the next line starts at field 4,
             // whatever its own width. The width is decided for each line, not for the whole card.
             EXPECT_EQ(grid->field(4)->floatValue(), 3.0f) << "X3 from the small-field line";
             const kyBdfElementAbstract* quad = firstCard(r, "CQUAD4");
             ASSERT_TRUE(quad);
             // Sixteen blank columns make up field 8 of the large-field line, so the 1 lands in
             // field 9.
             EXPECT_EQ(quad->field(9)->intValue(), 1) << "TFLAG from the large-field line";
             const kyBdfElementAbstract* cord = firstCard(r, "CORD2C");
             ASSERT_TRUE(cord);
             // The marks differ in their first character, where the continuation line has its own
             // +. What follows, ORD1, is the same in both.
             EXPECT_EQ(cord->field(8)->floatValue(), 1.0f) << "\"+ORD1\" continues a line marked CORD1";
             EXPECT_TRUE(r.unrecognizedText.isEmpty()) << r.unrecognizedText.toStdString();
         }},
        {"free-field records are skipped, counted and placed",
         QByteArray("GRID,1,,0.,0.,0.\nGRID    2               1.\ncquad4, 1, 1, 1, 2, 3, 4\nPARAM,POST,-1\n"),
         [](const kyBdfReader& r) {
             // The record "GRID,1" is not read as a card, which leaves GRID 2 alone. The
             // lower-case cquad4 record is counted with it, giving 2.
             EXPECT_EQ(countOf(r, "GRID"), 1);
             EXPECT_EQ(r.freeFieldCount, 2) << "PARAM is no card the reader knows";
             EXPECT_TRUE(r.freeFieldFirst.endsWith("main.bdf, line 1)")) << r.freeFieldFirst.toStdString();
             EXPECT_TRUE(r.skippedSummary().startsWith("2 free-field")) << r.skippedSummary().toStdString();
         }},
    };
    const QString dir = kytest::freshDir("foreign-decks");
    // Written once before the loop, for the first deck's include. The loop writes main.bdf anew
    // for each case into the same folder.
    writeText(dir + "/more.bdf", "GRID    8               1.\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reader for each deck, so that cards, warnings and counts of one case cannot reach
        // the next.
        kyBdfReader r;
        kyLoadingSignals sig;
        const bool ok = r.readFiles(writeText(dir + "/main.bdf", c.deck), &sig);
        ASSERT_TRUE(ok) << r.errorMessage.toStdString();
        c.check(r);
    }
}

TEST(BdfForeignDecks, RelativeIncludesFollowTheIncludingFile)
{
    // "sub/part.bdf" is found next to the file that names it, from any
    // current folder; that file's own relative INCLUDE from its own folder.
    const QString dir = kytest::freshDir("include-paths");
    // The two steps up lead from deck/sub to the folder that holds "other". Taken from deck, the
    // main file's folder, the same name would point one level too high.
    writeText(dir + "/deck/sub/part.bdf", "GRID    2               1.\nINCLUDE '../../other/last.bdf'\n");
    writeText(dir + "/other/last.bdf", "GRID    3               2.\n");
    const QString main = writeText(dir + "/deck/main.bdf", "GRID    1               0.\nINCLUDE 'sub/part.bdf'\n");
    const QString cwd = QDir::currentPath();
    // Away from the decks, so that a relative name cannot be found by way of the current folder.
    // The old folder is restored before the ASSERT, which would otherwise leave the test early and
    // keep later tests in the root folder.
    QDir::setCurrent(QDir::rootPath());
    kyBdfReader r;
    const bool ok = r.readFiles(main, nullptr);
    QDir::setCurrent(cwd);
    ASSERT_TRUE(ok) << r.errorMessage.toStdString();
    EXPECT_EQ(countOf(r, "GRID"), 3);
    EXPECT_EQ(r.fileNames.size(), 3);
}

TEST(BdfForeignDecks, IncludeNamesAsSolversWriteThem)
{
    // Each case a folder of files (paths under the case's folder), the main
    // deck, and what is read: the GRIDs, the files in reading order (relative
    // to the case's folder) and the notes that say where a nested relative
    // INCLUDE was found.
    struct Case {
        const char* what;
        // Includes the main deck itself; the member main below names which of the files is opened
        // first.
        QList<QPair<QString, QByteArray>> files;
        const char* main;
        int grids;
        QStringList read;
        QStringList notes;
    };
    // In the expected notes $ stands for the case's folder, whose path is known only at run time;
    // it is filled in before the comparison. The names in the read lists are relative to that
    // folder and need no mark.
    const Case cases[] = {
        {"unquoted names, upper and lower case",
         {{"deck/main.bdf", "GRID    1               0.\nINCLUDE ./aero.bdf\ninclude  sub/more.dat \n"},
          {"deck/aero.bdf", "GRID    2               1.\nGRID    3               2.\n"},
          {"deck/sub/more.dat", "GRID    4               3.\n"}},
         "deck/main.bdf", 4, {"deck/main.bdf", "deck/./aero.bdf", "deck/sub/more.dat"}, {}},
        {"a nested name found only from the main deck's folder",
         {{"deck/main.bdf", "GRID    1               0.\nINCLUDE 'inc/level1.bdf'\n"},
          {"deck/inc/level1.bdf", "GRID    2               0.\nINCLUDE 'level2.bdf'\n"},
          {"deck/level2.bdf", "GRID    3               0.\nGRID    4               0.\n"}},
         "deck/main.bdf", 4, {"deck/main.bdf", "deck/inc/level1.bdf", "deck/level2.bdf"},
         {"INCLUDE 'level2.bdf' (file $/deck/inc/level1.bdf, line 2): not found beside the including "
          "file; read from the main deck's folder: $/deck/level2.bdf"}},
        {"a nested name found in both folders: the including file's wins",
         {{"deck/main.bdf", "INCLUDE inc/level1.bdf\n"},
          {"deck/inc/level1.bdf", "GRID    2               0.\nINCLUDE level2.bdf\n"},
          {"deck/inc/level2.bdf", "GRID    3               0.\n"},
          {"deck/level2.bdf", "GRID    9               0.\nGRID    10              0.\n"}},
         "deck/main.bdf", 2, {"deck/main.bdf", "deck/inc/level1.bdf", "deck/inc/level2.bdf"},
         {"INCLUDE level2.bdf (file $/deck/inc/level1.bdf, line 2): read from the including file's folder: "
          "$/deck/inc/level2.bdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = kytest::freshDir("include-kinds");
        for (const auto& f : c.files)
            writeText(dir + "/" + f.first, f.second);
        kyBdfReader r;
        ASSERT_TRUE(r.readFiles(dir + "/" + c.main, nullptr)) << r.errorMessage.toStdString();
        EXPECT_EQ(countOf(r, "GRID"), c.grids);
        QStringList read;
        for (const QString& name : r.fileNames)
            read << name.mid(dir.size() + 1);
        EXPECT_EQ(read, c.read);
        QStringList notes = c.notes;
        notes.replaceInStrings("$", dir);
        EXPECT_EQ(r.includeNotes, notes);
    }

    // What stays malformed is refused with the file and the line.
    struct Bad {
        const char* what;
        QByteArray deck;
        const char* message;
    };
    const Bad bads[] = {
        {"one apostrophe", "GRID    1               0.\nINCLUDE aero.bdf'\n", "INCLUDE aero.bdf'\n(file $/main.bdf, line 2)"},
        {"two words", "INCLUDE aero.bdf more\n", "INCLUDE aero.bdf more\n(file $/main.bdf, line 1)"},
        {"no name", "GRID    1               0.\n\nINCLUDE\n", "INCLUDE\n(file $/main.bdf, line 3)"},
        {"a real with two exponents", "GRID    1               1.0D+0D1\n",
         "GRID    1               1.0D+0D1\n(file $/main.bdf, line 1)"},
    };
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.what);
        const QString dir = kytest::freshDir("include-bad-kinds");
        // The file named by two of the decks exists, so they are refused for the way the name is
        // written and not for a missing file.
        writeText(dir + "/aero.bdf", "GRID    2               1.\n");
        kyBdfReader r;
        EXPECT_FALSE(r.readFiles(writeText(dir + "/main.bdf", b.deck), nullptr));
        EXPECT_EQ(r.errorMessage, QString(b.message).replace("$", dir));
    }
    {
        // A nested name found in neither folder: the error names the file
        // beside the including one.
        const QString dir = kytest::freshDir("include-missing");
        // There is no gone.bdf in deck/inc or in deck, so the second search in the main deck's
        // folder fails as well.
        writeText(dir + "/deck/inc/level1.bdf", "INCLUDE 'gone.bdf'\n");
        kyBdfReader r;
        EXPECT_FALSE(r.readFiles(writeText(dir + "/deck/main.bdf", "INCLUDE inc/level1.bdf\n"), nullptr));
        EXPECT_TRUE(r.errorMessage.contains(dir + "/deck/inc/gone.bdf")) << r.errorMessage.toStdString();
    }
}

TEST(BdfForeignDecks, OnlyRegularFilesAreRead)
{
    const QString dir = kytest::freshDir("special-files");
    const QString fifo = dir + "/pipe.bdf";
    // Opening a pipe for reading normally waits until something opens it for writing, and nothing
    // does so here. A reader that opened it before looking at the kind of file would hang this
    // test. encodeName gives the path in the bytes that the system call takes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The main deck a pipe or a folder, an INCLUDE of a pipe: refused at
    // once with the file's name, never waited on.
    for (const QString& path : {fifo, dir}) {
        kyBdfReader r;
        EXPECT_FALSE(r.readFiles(path, nullptr));
        EXPECT_EQ(r.errorMessage, QStringLiteral("The file %1 is not a regular file").arg(path));
    }
    kyBdfReader r;
    EXPECT_FALSE(r.readFiles(writeText(dir + "/main.bdf", "GRID    1\nINCLUDE 'pipe.bdf'\n"), nullptr));
    EXPECT_TRUE(r.errorMessage.contains("not a regular file")) << r.errorMessage.toStdString();

    // A file larger than a string can hold is refused before it is read
    // (sparse: it takes no disk).
    const QString huge = dir + "/huge.bdf";
    {
        // The inner block closes the file before the reader gets its path.
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit, the smallest size that must be refused.
        ASSERT_TRUE(f.resize(kyBdfReader::maxFileBytes + 1));
    }
    kyBdfReader big;
    EXPECT_FALSE(big.readFiles(huge, nullptr));
    EXPECT_TRUE(big.errorMessage.startsWith(QStringLiteral("The file %1 is too large to read").arg(huge)))
        << big.errorMessage.toStdString();
}

TEST(BdfForeignDecks, LinesOfAnyLengthCostTheirFirstColumnsOnly)
{
    // Megabyte lines, a data line and a comment, each without a line end
    // for 4 MB: the reader keeps what it reads of them, not the lines.
    const QString dir = kytest::freshDir("long-lines");
    // These 48 characters fill the name columns and fields 0 to 4, so the digits added next begin
    // exactly at field 5, which takes the first eight of them.
    QByteArray deck("GRID    1               1.      2.      3.      ");
    deck += QByteArray(4 << 20, '7');
    deck += "\n$ ";
    deck += QByteArray(4 << 20, 'c');
    deck += "\nGRID    2               4.\n";
    kyBdfReader r;
    // The message is cut to 200 characters, since it can quote the deck line and would otherwise
    // flood the test output.
    ASSERT_TRUE(r.readFiles(writeText(dir + "/main.bdf", deck), nullptr)) << r.errorMessage.left(200).toStdString();
    ASSERT_EQ(countOf(r, "GRID"), 2);
    EXPECT_EQ(r.cards[0]->field(4)->floatValue(), 3.0f);
    EXPECT_EQ(r.cards[0]->field(5)->intValue(), 77777777) << "CD from columns 57-64, the rest ignored";
    // The long rest of the lines must not be collected as unrecognized text either.
    EXPECT_LT(r.unrecognizedText.size(), 1000);
}

TEST(BdfForeignDecks, ModelKeepsWhatIsWrittenAndReadsItsOwnOutput)
{
    const QString dir = kytest::freshDir("model-quirks");
    kyLoadingSignals sig;
    QStringList log;
    // Each entry starts with the number of its kind and a colon, which lets the filter further
    // down pick the warnings by the prefix 3. The signal object and the log are declared before
    // the models, so they outlive what reports to them.
    QObject::connect(&sig, &kyLoadingSignals::sigAddLogString,
                     [&log](const QString& text, kyLogType kind) { log << QString::number(kind) + ':' + text; });
    // NU written as 0 counts as given; two MAT1 that differ only in TREF
    // stay apart; a CTETRA whose fifth extra node is blank and sixth given;
    // a free-field record of a known card.
    const QByteArray deck = QByteArray(kGrids)
        + "GRID    5               0.      0.      1.\n"
          "GRID    6               .5      0.      0.\n"
          "GRID    7               .5      .5      0.\n"
          "MAT1    1       2.+5            0.\n"
          "MAT1    2       7.+4            .3              1.-5    20.\n"
          "MAT1    3       7.+4            .3              1.-5    40.\n"
          "PSOLID  1       1\n"
          "PSHELL  2       2       .1\n"
          "PSHELL  3       3       .1\n"
          "CQUAD4  1       2       1       2       3       4\n"
          "CQUAD4  2       3       1       2       3       4\n"
          "CTETRA  3       1       1       2       4       5       6               +\n"
          "+       7\n"
          "GRID,99,,0.,0.,0.\n";
    kyBdfModel model(&sig);
    ASSERT_TRUE(model.loadFile(writeText(dir + "/main.bdf", deck))) << model.errorMessage().toStdString();
    ASSERT_EQ(model.materials.size(), 3);
    const float* p = model.materials[0]->parameters();
    EXPECT_EQ(p[0], 2.e5f);
    // NU is an explicit 0 here. If it were taken as blank, it could be replaced by a value worked
    // out from other constants, and G would change with it.
    EXPECT_EQ(p[2], 0.0f) << "NU 0 is kept";
    EXPECT_EQ(p[1], 1.e5f) << "G = E / 2 (1 + 0)";
    EXPECT_TRUE(model.warningMessage().startsWith("1 free-field")) << model.warningMessage().toStdString();
    const QStringList warnings = log.filter(QRegularExpression("^3:Warning: "));
    // The free-field record must be reported once: neither repeated nor joined by a warning about
    // another card of the deck.
    ASSERT_EQ(warnings.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].contains("free-field")) << warnings[0].toStdString();

    // Written back and read again: the same materials, the same extra nodes.
    QByteArray written(kGrids);
    written += "GRID    5               0.      0.      1.\n"
               "GRID    6               .5      0.      0.\n"
               "GRID    7               .5      .5      0.\n";
    for (const kyFemMaterial* m : model.materials)
        m->writeCardLarge(written);
    written += "PSOLID  1       1\nPSHELL  2       2       .1\nPSHELL  3       3       .1\n";
    for (const kyFemElement* e : model.elements)
        e->writeCard(written);
    // Reports to the same log, but the list of warnings checked above was taken before this load.
    kyBdfModel back(&sig);
    ASSERT_TRUE(back.loadFile(writeText(dir + "/written.bdf", written)))
        << back.errorMessage().toStdString() << "\n" << written.constData();
    ASSERT_EQ(back.materials.size(), 3) << "materials that differ in TREF stay apart";
    ASSERT_EQ(back.elements.size(), model.elements.size());
    // Elements are compared by position, so they must be read back in the order they were written.
    for (int i = 0; i < model.elements.size(); ++i) {
        const kyFemElement* a = model.elements[i];
        const kyFemElement* b = back.elements[i];
        // Stops on unequal counts, since the loop below indexes both arrays with the count of the
        // first.
        ASSERT_EQ(a->extraCount, b->extraCount);
        for (unsigned j = 0; j < a->extraCount; ++j)
            EXPECT_EQ(a->extras[j], b->extras[j]) << "element " << i << " extra " << j;
    }
    // The CTETRA is the last element card of the deck. Its first line ends with node 6 and a blank
    // field, and the next line starts with 7, so the extra nodes are 6, 0, 7. If the blank were
    // dropped, 7 would move to a different place on the element.
    const kyFemElement* tetra = model.elements.last();
    EXPECT_EQ(tetra->extras[0], 6);
    EXPECT_EQ(tetra->extras[1], 0) << "blank; written as 0 before the next";
    EXPECT_EQ(tetra->extras[2], 7);
}
