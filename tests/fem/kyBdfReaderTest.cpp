/*
 * Checks the way from the bytes of a bulk-data file to typed cards: a plain file or a ".qz"
 * container is cut into lines, lines are joined into records, records are split into fixed-width
 * tokens, and createCard() supplies the card that parses them. The tests write decks into fresh
 * folders and hand them to readFiles(), with a new reader for each deck. After a failure they look
 * at both sides of the result, the message in errorMessage and what the reader still holds in
 * cards, unrecognizedText and fileNames.
 */
#include "kyBdfTestUtil.h"
#include "kyTestEnv.h"

#include "common/kyLoadingSignals.h"
#include "common/kyKeywords.h"
#include "fem/kyBdfReader.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTextStream>
#include <QtEndian>

#include <memory>

#include <gtest/gtest.h>

namespace {

// One fixed-column line: the name field and then fields of the given width.
QString cardLine(const QStringList& fields, int width = 8)
{
    // The name field stays eight columns wide even in the large format; only the data fields take
    // the given width, so four 16-column fields end at column 72.
    QString line = fields.value(0).leftJustified(8, QLatin1Char(' '));
    // Padding does not shorten a field that is too long, so each has to fit in the width or the
    // later ones shift.
    for (int i = 1; i < fields.size(); ++i)
        line += fields.at(i).leftJustified(width, QLatin1Char(' '));
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    return line;
}

QString writeText(const QString& dir, const QString& name, const QString& text)
{
    const QString path = dir + "/" + name;
    // The file is closed when f leaves the scope, so its text is complete before a reader opens
    // the path.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toLatin1());
    return path;
}

QString lines(const QStringList& l)
{
    return l.join("\n") + "\n";
}

// Reads a one-file deck given as lines.
bool readLines(kyBdfReader& reader, const QStringList& l, const QString& dirName = "deck")
{
    // The folder name is the same for each call that gives none, so a deck does not outlast the
    // next call; the tests look at the reader afterwards and not at the file.
    const QString dir = kytest::freshDir(dirName);
    // The signal object lives only for this call. Tests that watch signals make their own and call
    // readFiles() directly.
    kyLoadingSignals sig;
    return reader.readFiles(writeText(dir, "main.bdf", lines(l)), &sig);
}

QStringList cardNames(const kyBdfReader& reader)
{
    QStringList out;
    for (const kyBdfElementAbstract* c : reader.cards)
        out << c->cardName;
    return out;
}

// Lays out 64 leading bytes, a four-byte little-endian block length and then the qCompress()
// block, which itself begins with the text length in big-endian order. lengthField counts only
// when useLength is set; otherwise the true block size is written.
QByteArray container(const QByteArray& text, qint32 lengthField, bool useLength = false)
{
    QByteArray block = qCompress(text);
    QByteArray out(64, 'x');
    char len[4];
    qToLittleEndian<qint32>(useLength ? lengthField : block.size(), len);
    out.append(len, 4);
    out.append(block);
    return out;
}

} // namespace

TEST(BdfReader, SmallAndLargeFieldGiveTheSameCard)
{
    kyBdfReader small, large;
    // In the eight-column format all seven fields fit on one line, while the large format holds
    // four per line and needs the "*" line for the rest.
    ASSERT_TRUE(readLines(small, {cardLine({"GRID", "17", "3", "1.5", "2.5-1", "-3.", "2", "123"})}));
    ASSERT_TRUE(readLines(large, {cardLine({"GRID*", "17", "3", "1.5", "2.5-1"}, 16),
                                  cardLine({"*", "-3.", "2", "123"}, 16)}));
    ASSERT_EQ(small.cards.size(), 1);
    ASSERT_EQ(large.cards.size(), 1);
    EXPECT_EQ(small.cards[0]->fieldWidth, 8);
    EXPECT_EQ(large.cards[0]->fieldWidth, 16);
    // 2.5-1 is 2.5e-1, hence the 0.25. The last, empty text is a field that the deck leaves out,
    // so a card reports its full set of fields however short its line is.
    EXPECT_EQ(fieldTexts(*small.cards[0]), QStringList({"17", "3", "1.5", "0.25", "-3.", "2", "123", ""}));
    EXPECT_EQ(fieldTexts(*large.cards[0]), fieldTexts(*small.cards[0]));
    EXPECT_TRUE(small.unrecognizedText.isEmpty());
    EXPECT_TRUE(large.unrecognizedText.isEmpty());
}

TEST(BdfReader, TokensOfRecords)
{
    // When ok is false, width and tokens are not compared, so those rows leave them empty.
    struct Case
    {
        QString record;
        bool ok;
        int width;
        QStringList tokens;
    };
    // A star counts only directly behind the name, and a starred name needs data after it. With
    // 16-column fields "1       2" is one token, blanks included. Inner blank fields stay as empty
    // tokens and trailing ones are dropped. Commas do not separate: the record is cut after eight
    // characters, giving "GRID,1,," and "0.,0.,0.".
    const Case cases[] = {
        {"GRID    1       0       1.0", true, 8, {"GRID", "1", "0", "1.0"}},
        {"GRID*   1               0", true, 16, {"GRID", "1", "0"}},
        {"GRID *  1", false, 0, {}},
        {"GRID*", false, 0, {}},
        {"*       1       2", true, 16, {"", "1       2"}},
        {"GRID    1               2.0             ", true, 8, {"GRID", "1", "", "2.0"}},
        {"GRID,1,,0.,0.,0.", true, 8, {"GRID,1,,", "0.,0.,0."}},
        {"ENDDATA", true, 8, {"ENDDATA"}},
    };
    for (const Case& c : cases) {
        // QStringRef holds no text of its own, so the string it refers to has to stay alive and
        // unchanged until the tokens are turned into texts below.
        QString record = c.record;
        kyBdfTokens tokens;
        int width = 0;
        const bool ok = kyBdfReader::tokenizeRecord(record, &tokens, &width);
        EXPECT_EQ(ok, c.ok) << c.record.toStdString();
        if (!ok)
            continue;
        EXPECT_EQ(width, c.width) << c.record.toStdString();
        QStringList texts;
        for (const QStringRef& t : tokens)
            texts << t.toString();
        EXPECT_EQ(texts, c.tokens) << c.record.toStdString();
    }
}

TEST(BdfReader, Continuations)
{
    // The six values fill fields 0 to 5. The first line has room for fields 0 to 7, so a
    // continuation starts at field 8.
    const QString quad = cardLine({"CQUAD4", "1", "2", "3", "4", "5", "6"});
    // The first data field of this line is blank and the second is 1, which puts the 1 in field 9
    // of the joined record.
    const QString tail = cardLine({"", "", "1", ".5"});
    // Replaces the blank name field of the tail, so the cases differ only in the mark that ties
    // the two lines together.
    auto withName = [&](const QString& name) { return name.leftJustified(8, ' ') + tail.mid(8); };
    struct Case
    {
        const char* what;
        QStringList deck;
        int tflag;
    };
    // The mark of the first line starts at column 73, behind 72 columns of name and data. Where
    // the lines do not belong together, the quad ends early and field 9 keeps its undefined
    // default.
    const Case cases[] = {
        {"plus continues whatever the mark", {quad.leftJustified(72, ' ') + "+A", withName("+")}, 1},
        {"matching marks", {quad.leftJustified(72, ' ') + "+G1", withName("+G1")}, 1},
        {"blank name after blank mark", {quad, withName("")}, 1},
        {"other mark ends the record", {quad.leftJustified(72, ' ') + "+G1", withName("+G2")}, kyBdfUndefinedInt},
        {"empty line ends the record", {quad, "", withName("+")}, kyBdfUndefinedInt},
    };
    for (const Case& c : cases) {
        kyBdfReader r;
        ASSERT_TRUE(readLines(r, c.deck)) << c.what << ": " << r.errorMessage.toStdString();
        // At least one and not exactly one, as this test does not settle what becomes of a line
        // that failed to continue the quad.
        ASSERT_GE(r.cards.size(), 1) << c.what;
        EXPECT_EQ(r.cards[0]->field(9)->intValue(), c.tflag) << c.what;
    }
    // A large-field record continues with "*" and with its own mark.
    kyBdfReader r;
    ASSERT_TRUE(readLines(r, {cardLine({"GRID*", "5", "", "1.", "2."}, 16).leftJustified(72, ' ') + "*X",
                              cardLine({"*X", "3."}, 16)}));
    ASSERT_EQ(r.cards.size(), 1);
    // The first line holds the large fields 0 to 3, so the 3. that opens the next line is field 4.
    EXPECT_EQ(r.cards[0]->field(4)->floatValue(), 3.0f);
}

TEST(BdfReader, LineRules)
{
    // Uses five of the eight data fields, so added blanks and continuation lines can be tried on
    // it without touching its values.
    const QString grid = cardLine({"GRID", "1", "", "0.", "0.", "0."});
    {
        // Short lines are skipped; comments are never checked as data.
        kyBdfReader r;
        ASSERT_TRUE(readLines(r, {"$ ***************************************************************************",
                                  "$ " + QString(120, 'c'), "ab", "x", grid, grid + QString(20, ' ')}))
            << r.errorMessage.toStdString();
        EXPECT_EQ(r.cards.size(), 2);
    }
    {
        // What stands past column 80 is ignored: a long line reads as its
        // first 80 columns, on a record's first line and on a continuation.
        kyBdfReader r;
        // The mark takes columns 73 to 75 and five blanks fill up to column 80, so the editor's
        // text starts at column 81. The mark must still match with those blanks behind it.
        const QString quad = cardLine({"CQUAD4", "1", "2", "3", "4", "5", "6"}).leftJustified(72, ' ') + "+Q1";
        ASSERT_TRUE(readLines(r, {quad + "     tail of an editor's line", "+Q1     " + cardLine({"", "", "7"}).mid(8)
                                      + QString(80, ' ') + "9"}))
            << r.errorMessage.toStdString();
        ASSERT_EQ(r.cards.size(), 1);
        // The 7 is in the second data field of the continuation, which is field 9; the 9 far to
        // the right is beyond column 80.
        EXPECT_EQ(r.cards[0]->field(9)->intValue(), 7);
    }
    {
        kyBdfReader r;
        // The star is in the name field but apart from the name. That is a damaged record and ends
        // the read, unlike an unknown card name, which is only kept as text.
        EXPECT_FALSE(readLines(r, {"GRID  * 1"}));
        EXPECT_TRUE(r.errorMessage.startsWith("GRID  * 1"));
    }
    {
        kyBdfReader r;
        EXPECT_FALSE(readLines(r, {grid, "+       *1"})) << "continuation data beginning with *";
    }
}

TEST(BdfReader, LastLines)
{
    // A record is complete only when the next line shows that it does not continue, so the last
    // record of a file needs its own ending. Both variants check that it is not lost.
    const QString quad = cardLine({"CQUAD4", "1", "2", "3", "4", "5", "6"});
    kyBdfReader a;
    ASSERT_TRUE(readLines(a, {quad, "+       " + cardLine({"", "", "1"}).mid(8)}));
    EXPECT_EQ(a.cards.size(), 1);
    EXPECT_TRUE(a.unrecognizedText.isEmpty());
    kyBdfReader b;
    // The mark announces a continuation that never comes; the card is made from what there is.
    ASSERT_TRUE(readLines(b, {quad.leftJustified(72, ' ') + "+Q1"}));
    EXPECT_EQ(b.cards.size(), 1);
}

TEST(BdfReader, UnrecognisedRecordsAndSignals)
{
    kyBdfReader r;
    const QString dir = kytest::freshDir("unrecognised");
    // Nothing up to BEGIN BULK is kept, not even "SPC = 1", which starts like a known card. The
    // comma-separated GRID is the sixth line. PSHELL stands after ENDDATA to show that the read
    // does not stop there.
    const QString path = writeText(dir, "main.bdf",
                                   lines({"SOL 101", "CEND", "SPC = 1", "BEGIN BULK", "GRID", "GRID,1,,0.,0.,0.", "PARAM   POST    -1",
                                          "ENDDATA  some text", cardLine({"PSHELL", "1", "1", ".1"})}));
    kyLoadingSignals sig;
    QSignalSpy start(&sig, &kyLoadingSignals::sigLoadingStart);
    QSignalSpy set(&sig, &kyLoadingSignals::sigLoadingSet);
    QSignalSpy stop(&sig, &kyLoadingSignals::sigLoadingStop);
    ASSERT_TRUE(r.readFiles(path, &sig));
    EXPECT_EQ(cardNames(r), QStringList({"GRID", "PSHELL"}));
    // The bare name "GRID" is a valid record, unlike "GRID*" without data, so it makes a card.
    EXPECT_EQ(r.cards[0]->id(), kyBdfUndefinedInt) << "a GRID with no data keeps its defaults";
    // The end of the data is a card of the program's own decks: passed
    // over and counted, not listed.
    EXPECT_EQ(r.unrecognizedText, "GRID,1,,0.,0.,0.\r\nPARAM   POST    -1\r\n");
    EXPECT_EQ(r.passedOver, (QHash<QString, int>{{"ENDDATA", 1}}));
    // A comma in the record is noticed and counted, with the place of the first one, although the
    // record itself is kept as unrecognised text.
    EXPECT_EQ(r.freeFieldCount, 1);
    EXPECT_TRUE(r.freeFieldFirst.endsWith("main.bdf, line 6)")) << r.freeFieldFirst.toStdString();
    EXPECT_EQ(start.size(), 1);
    EXPECT_EQ(stop.size(), 1);
    // Without at least three values the loop below would prove little about progress: it has to
    // start at 0, rise at each step and stay within 100.
    ASSERT_GE(set.size(), 3);
    EXPECT_EQ(set[0].at(0).toInt(), 0);
    for (int i = 1; i < set.size(); ++i) {
        EXPECT_GT(set[i].at(0).toInt(), set[i - 1].at(0).toInt());
        EXPECT_LE(set[i].at(0).toInt(), 100);
    }
    ASSERT_EQ(r.fileKindCounts.size(), 1);
    // Index 1 is PSHELL, the second name in bdfCardNames.
    EXPECT_EQ(r.fileKindCounts[0][1], 1) << "one PSHELL";
}

TEST(BdfReader, ParseFailureStopsTheRead)
{
    kyBdfReader r;
    // The number is followed by a stray letter. It has to be refused as a whole, not read as 1.5.
    const QString bad = cardLine({"GRID", "2", "", "1.5x"});
    EXPECT_FALSE(readLines(r, {cardLine({"GRID", "1"}), bad, cardLine({"GRID", "3"})}));
    // GRID 1 and the failed GRID 2 make two; GRID 3 was never reached.
    EXPECT_EQ(r.cards.size(), 2) << "the card that failed is kept until the reader goes";
    EXPECT_TRUE(r.errorMessage.startsWith(bad)) << r.errorMessage.toStdString();
    EXPECT_TRUE(r.errorMessage.contains("line 2"));
    EXPECT_EQ(r.unrecognizedText, bad + "\r\n");
    // The file had been opened for counting when the card failed, so it has its entry; the empty
    // file below fails earlier and has none.
    EXPECT_EQ(r.fileKindCounts.size(), 1);

    kyBdfReader empty;
    const QString dir = kytest::freshDir("empty");
    EXPECT_FALSE(empty.readFiles(writeText(dir, "empty.bdf", ""), nullptr));
    EXPECT_TRUE(empty.errorMessage.startsWith("Empty file"));
    EXPECT_TRUE(empty.fileKindCounts.isEmpty());
}

// An INCLUDE line with a long name, split so that no line exceeds 72 characters.
QStringList includeLines(const QString& name)
{
    // Both kinds of line are 8 + 60 = 68 characters at most. The quotes are added before the
    // split, so the closing one falls on the last piece, and the loop adds no line when the name
    // fits on the first.
    QStringList out;
    QString rest = "'" + name + "'";
    out << "INCLUDE " + rest.left(60);
    rest = rest.mid(60);
    while (!rest.isEmpty()) {
        out << "        " + rest.left(60);
        rest = rest.mid(60);
    }
    return out;
}

TEST(BdfReader, Include)
{
    const QString dir = kytest::freshDir("include");
    QDir().mkpath(dir + "/sub");
    // The path of the test folder can be of any length, which is why this name goes through
    // includeLines().
    writeText(dir, "a.inc", lines(QStringList({cardLine({"GRID", "2"})}) + includeLines(dir + "/sub/b.inc")));
    writeText(dir + "/sub", "b.inc", lines({cardLine({"GRID", "3"})}));
    writeText(dir, "splitname.inc", lines({cardLine({"GRID", "4"})}));
    // The second name is broken inside the quotes; the blanks that lead its next line are not part
    // of it, so the pieces join to splitname.inc.
    const QString main = writeText(dir, "main.bdf",
                                   lines({"INCLUDE 'a.inc'", cardLine({"GRID", "1"}), "INCLUDE 'split",
                                          "   name.inc'"}));
    kyBdfReader r;
    ASSERT_TRUE(r.readFiles(main, nullptr)) << r.errorMessage.toStdString();
    // Names are queued as they are found: main gives a.inc and splitname.inc, and b.inc, found
    // later inside a.inc, goes to the end. A file's index here is the one fileNameAt() takes.
    EXPECT_EQ(r.fileNames, QVector<QString>({main, dir + "/a.inc", dir + "/splitname.inc", dir + "/sub/b.inc"}));
    QStringList ids;
    for (const kyBdfElementAbstract* c : r.cards)
        ids << QString::number(c->id());
    // GRID 1 stands behind the first INCLUDE and is still read first, since an INCLUDE does not
    // interrupt the file that holds it.
    EXPECT_EQ(ids, QStringList({"1", "2", "4", "3"})) << "included files are read after the file that names them";
    EXPECT_EQ(r.fileKindCounts.size(), 4);
    EXPECT_EQ(r.fileNameAt(0), main);
    // An index past the end gives an empty name instead of an invalid access.
    EXPECT_EQ(r.fileNameAt(9), QString());
}

TEST(BdfReader, IncludeFailures)
{
    const QString dir = kytest::freshDir("include-bad");
    {
        kyBdfReader r;
        const QString main = writeText(dir, "missing.bdf", lines({"INCLUDE 'nothere.inc'"}));
        EXPECT_FALSE(r.readFiles(main, nullptr));
        // The name is reported with its folder, so the message shows where the file was looked
        // for.
        EXPECT_TRUE(r.errorMessage.contains(dir + "/nothere.inc")) << r.errorMessage.toStdString();
    }
    {
        // a includes b, b includes a: refused instead of reading forever.
        writeText(dir, "cyc_a.bdf", lines({cardLine({"GRID", "1"}), "INCLUDE 'cyc_b.bdf'"}));
        writeText(dir, "cyc_b.bdf", lines({cardLine({"GRID", "2"}), "INCLUDE 'cyc_a.bdf'"}));
        kyBdfReader r;
        EXPECT_FALSE(r.readFiles(dir + "/cyc_a.bdf", nullptr));
        // The message starts with the INCLUDE record that closes the circle, which is in the
        // second file.
        EXPECT_TRUE(r.errorMessage.startsWith("INCLUDE 'cyc_a.bdf'")) << r.errorMessage.toStdString();
        EXPECT_TRUE(r.errorMessage.contains("included a second time")) << r.errorMessage.toStdString();
        // The refused name is not queued, so the list still holds just the two files.
        EXPECT_EQ(r.fileNames.size(), 2);
        EXPECT_EQ(r.unrecognizedText, "INCLUDE 'cyc_a.bdf'\r\n");
    }
    {
        kyBdfReader r;
        // Only the spelling differs from the file being read, so comparing the names as text would
        // miss it.
        const QString self = writeText(dir, "self.bdf", lines({"INCLUDE './self.bdf'"}));
        EXPECT_FALSE(r.readFiles(self, nullptr)) << "the same file through another name";
    }
    {
        kyBdfReader r;
        // Without a closing quote the name has no end, whether the file stops there or other lines
        // follow.
        EXPECT_FALSE(readLines(r, {"INCLUDE 'nothing"}));
        EXPECT_TRUE(r.errorMessage.startsWith("INCLUDE 'nothing"));
        kyBdfReader open;
        EXPECT_FALSE(readLines(open, {"INCLUDE 'never closed", "more"}));
    }
}

TEST(BdfReader, PartComments)
{
    kyBdfReader r;
    // A tab separates as well as a blank, and the second line for part 3 adds to the first. A line
    // without ids, one with an element name and one that starts with $PARTS leave no record, so
    // two remain.
    ASSERT_TRUE(readLines(r, {"$PART 3 PSHELL 10 11", "$PART\t3 PSHELL 12", "$PART 4 PSOLID 7", "$PART 5 PSHELL",
                              "$PART 6 CQUAD4 1", "$PARTS 7 PSHELL 1", cardLine({"GRID", "1"})}));
    ASSERT_EQ(r.partRecords.size(), 2);
    EXPECT_EQ(r.partRecords[0].partId, 3);
    // The kinds have the same index as in the property counts of a file: 1 for PSHELL, 0 for
    // PSOLID.
    EXPECT_EQ(r.partRecords[0].propertyIds[1], QVector<int>({10, 11, 12}));
    EXPECT_EQ(r.partRecords[1].partId, 4);
    EXPECT_EQ(r.partRecords[1].propertyIds[0], QVector<int>({7}));
}

TEST(BdfReader, CompressedContainer)
{
    const QString dir = kytest::freshDir("qz");
    const QByteArray text = lines({cardLine({"GRID", "1", "", "1.", "2.", "3."}), cardLine({"GRID", "2"})}).toLatin1();
    // Takes bytes as they are, since a container must not pass through a text conversion. The file
    // is closed on return, before the reader opens it.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    {
        kyBdfReader r;
        // The upper-case ending shows that the container is recognised without regard to case.
        ASSERT_TRUE(r.readFiles(write("model.QZ", container(text, 0)), nullptr)) << r.errorMessage.toStdString();
        EXPECT_EQ(r.cards.size(), 2);
        EXPECT_EQ(fieldTexts(*r.cards[0]).mid(0, 5), QStringList({"1", "", "1.", "2.", "3."}));
    }
    QDir().mkpath(dir + "/in.qz.folder");
    {
        kyBdfReader r;
        ASSERT_TRUE(r.readFiles(write("in.qz.folder/plain.bdf", container(text, 0)), nullptr))
            << "a folder name with .qz makes the file a container";
    }
    // The true size, so that one more byte is the smallest length that no longer fits the file.
    const int blockSize = qCompress(text).size();
    // Each row passes the checks before the one it is meant to fail. The short file ends inside
    // the 64 leading bytes; the corrupt one gives a block length of 8, which fits its 11 bytes, so
    // only the decompression can refuse it. Explicit sizes are needed because the literals contain
    // zero bytes.
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* message;
    } bad[] = {
        {"negative.qz", container(text, -5, true), "block length -5"},
        {"large.qz", container(text, blockSize + 1, true), "does not fit"},
        {"short.qz", QByteArray(40, 'x'), "too short"},
        {"corrupt.qz", QByteArray(64, 'x') + QByteArray("\x08\0\0\0", 4) + QByteArray("\0\0\0\x40garbage", 11),
         "does not decompress"},
    };
    for (const auto& b : bad) {
        kyBdfReader r;
        const QString path = write(b.name, b.bytes);
        EXPECT_FALSE(r.readFiles(path, nullptr)) << b.name;
        EXPECT_TRUE(r.errorMessage.contains(b.message)) << r.errorMessage.toStdString();
        // The path has to be in the message too, as a deck can consist of several files.
        EXPECT_TRUE(r.errorMessage.contains(path)) << r.errorMessage.toStdString();
        EXPECT_TRUE(r.cards.isEmpty());
    }
}

TEST(BdfReader, CreatesACardForEveryKnownName)
{
    // Takes the names from the table itself, so a name added there without a case in createCard()
    // fails here.
    QStringList names;
    for (int i = 0; i < bdfCardNameCount; ++i)
        names << bdfCardNames[i];
    names << "RBE1" << "RBE2" << "RBE3" << "SPC1" << "SPC" << "MPC";
    for (const QString& name : names) {
        // The caller owns the card that createCard() returns.
        std::unique_ptr<kyBdfElementAbstract> card(kyBdfReader::createCard(name));
        ASSERT_TRUE(card) << name.toStdString();
        EXPECT_EQ(card->cardName, name);
    }
    // The star has to be gone before a name gets here, and "CQUAD" shows that the beginning of a
    // known name is not enough.
    for (const char* other : {"GRID*", "ENDDATA", "", "CQUAD", "PLOAD4"})
        EXPECT_EQ(kyBdfReader::createCard(QString::fromLatin1(other)), nullptr) << other;
    // Card names are read without case.
    std::unique_ptr<kyBdfElementAbstract> lower(kyBdfReader::createCard(QStringLiteral("cQuad4")));
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->cardName, "CQUAD4");

    // Property cards are counted per kind in the order of bdfCardNames.
    kyBdfReader r;
    // Kind i gets i + 1 cards, from one for the first to seven for the last and 28 in all, so two
    // swapped kinds would show. The ids 10 * i + k cannot repeat, as k stays below 10.
    QStringList deck;
    for (int i = 0; i < 7; ++i)
        for (int k = 0; k <= i; ++k)
            deck << cardLine({bdfCardNames[i], QString::number(10 * i + k)});
    ASSERT_TRUE(readLines(r, deck)) << r.errorMessage.toStdString();
    ASSERT_EQ(r.fileKindCounts.size(), 1);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(r.fileKindCounts[0][i], i + 1) << bdfCardNames[i].toStdString();
}

TEST(BdfReader, FileLinesMatchTheTextStream)
{
    // A file's lines are cut from its bytes; they must be the lines a text
    // stream over the same bytes gives, whatever the line ends.
    const QByteArray grid = "GRID    1               1.5     2.5     3.5";
    // The decks below vary the line ends: "\n", "\r\n", a lone "\r" at the end, none at all,
    // doubled ones and empty lines, besides a byte outside ASCII and a byte order mark.
    const QByteArray quad = "CQUAD4  1       1       1       2       3       4";
    const QByteArray cont = "CBAR    5       1       1       2       1.      0.      0.      +B1";
    const QByteArray contNext = "+B1             GGG";
    const QByteArray latin = QByteArray("GRID    2       ") + char(0xe9);
    const QList<QByteArray> decks = {
        grid + "\n" + quad + "\n",
        grid + "\r\n" + quad + "\r\n",
        grid + "\r\n" + quad + "\r",
        grid + "\n" + quad,
        grid + "\r\r\n" + quad + "\n",
        grid + "\n\r\n\n" + quad + "\n",
        cont + "\r\n" + contNext + "\r\n" + grid + "\r\n",
        grid + "\n" + latin + "\n",
        "$ comment\r\n" + grid + "\r\n$ another\r\n" + quad + "\r\n",
        "\xEF\xBB\xBF" + grid + "\n",
    };
    int index = 0;
    for (const QByteArray& deck : decks) {
        // Traced before index is raised for the folder name, so a failure shows the deck's
        // position in the list.
        SCOPED_TRACE(index);
        const QString dir = kytest::freshDir(QStringLiteral("lines%1").arg(index++));
        const QString path = dir + "/main.bdf";
        {
            // The inner block closes the file before the reader opens it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(deck);
        }
        kyBdfReader fromFile, fromStream;
        const bool fileOk = fromFile.readFiles(path, nullptr);
        // QTextStream works on the array through a pointer, so the copy has to outlive the stream.
        QByteArray copy = deck;
        QTextStream stream(&copy, QIODevice::ReadOnly);
        const bool streamOk = fromStream.readStream(stream, nullptr);
        // Not every deck has to succeed; what counts is that both ways agree, on failure as well.
        EXPECT_EQ(fileOk, streamOk);
        // The same message, the file's naming the file.
        QString fileMessage = fromFile.errorMessage;
        fileMessage.replace("(file " + path + ", line", "(line");
        EXPECT_EQ(fileMessage, fromStream.errorMessage);
        EXPECT_EQ(fromFile.unrecognizedText, fromStream.unrecognizedText);
        // Stops on different counts, as the loop uses one index for both lists.
        ASSERT_EQ(fromFile.cards.size(), fromStream.cards.size());
        for (int i = 0; i < fromFile.cards.size(); ++i)
            EXPECT_EQ(fromFile.cards[i]->getRecordText(), fromStream.cards[i]->getRecordText());
    }
}
