/*
 * Turns lists of card tokens into typed card objects and checks their fields, the record text they
 * keep and the renumbering of their ids. A table of layouts drives the check of newly built cards,
 * while the later tests mostly hand tokens to parseTexts, card name first, and compare single
 * fields or the texts from fieldTexts. As the name is no field, token n normally lands in field n
 * - 1; cards with open-ended lists, such as RBE3, arrange their tokens by their own rules.
 * Renumbering works on the values a card already holds, so those cards are mostly parsed first.
 */
#include "fem/kyBdfElementBar.h"
#include "fem/kyBdfElementBeam.h"
#include "fem/kyBdfElementBush.h"
#include "fem/kyBdfElementCord1C.h"
#include "fem/kyBdfElementCord1R.h"
#include "fem/kyBdfElementCord1S.h"
#include "fem/kyBdfElementCord2C.h"
#include "fem/kyBdfElementCord2R.h"
#include "fem/kyBdfElementCord2S.h"
#include "fem/kyBdfElementFast.h"
#include "fem/kyBdfElementGrid.h"
#include "fem/kyBdfElementHexa.h"
#include "fem/kyBdfElementMat1.h"
#include "fem/kyBdfElementMat2.h"
#include "fem/kyBdfElementMat8.h"
#include "fem/kyBdfElementMat9.h"
#include "fem/kyBdfElementMpc.h"
#include "fem/kyBdfElementPBar.h"
#include "fem/kyBdfElementPBush.h"
#include "fem/kyBdfElementPFast.h"
#include "fem/kyBdfElementPRod.h"
#include "fem/kyBdfElementPShell.h"
#include "fem/kyBdfElementPSolid.h"
#include "fem/kyBdfElementPbeam.h"
#include "fem/kyBdfElementPenta.h"
#include "fem/kyBdfElementQuad4.h"
#include "fem/kyBdfElementQuad8.h"
#include "fem/kyBdfElementRBE1.h"
#include "fem/kyBdfElementRBE2.h"
#include "fem/kyBdfElementRBE3.h"
#include "fem/kyBdfElementRod.h"
#include "fem/kyBdfElementSpc.h"
#include "fem/kyBdfElementSpc1.h"
#include "fem/kyBdfElementSpoint.h"
#include "fem/kyBdfElementTetra.h"
#include "fem/kyBdfElementTria3.h"
#include "fem/kyBdfElementTria6.h"
#include "fem/kyBdfReader.h"
#include "kyBdfTestUtil.h"

#include <QTextStream>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// One row of the table: how to build a card and what it must look like before anything is parsed
// into it.
struct CardShape
{
    // Returns a new card that the caller has to delete; the test hands it to a unique_ptr.
    std::function<kyBdfElementAbstract*()> make;
    const char* name;
    // One letter per field in field order: i integer, f float, s string, u union. The length is
    // the expected field count, so "iiiuuu" stands for three integers followed by three unions.
    const char* layout;
};

// The lambda captures nothing and builds a new card at each call. The braces fill CardShape in
// member order, so the two must change together.
#define KY_CARD(cls, name, layout) {[] { return new cls; }, name, layout}

// For cards with open-ended lists the layout covers just the fields present before parsing. RBE2
// has "iis" here, but shows six texts once three grids have been read.
const CardShape kShapes[] = {
    KY_CARD(kyBdfElementGrid, "GRID", "iifffisi"),
    KY_CARD(kyBdfElementSpoint, "SPOINT", "iuiiiiii"),
    KY_CARD(kyBdfElementCord1C, "CORD1C", "iiiiiiii"),
    KY_CARD(kyBdfElementCord1R, "CORD1R", "iiiiiiii"),
    KY_CARD(kyBdfElementCord1S, "CORD1S", "iiiiiiii"),
    KY_CARD(kyBdfElementCord2C, "CORD2C", "iifffffffff"),
    KY_CARD(kyBdfElementCord2R, "CORD2R", "iifffffffff"),
    KY_CARD(kyBdfElementCord2S, "CORD2S", "iifffffffff"),
    KY_CARD(kyBdfElementPSolid, "PSOLID", "iiiuuu"),
    KY_CARD(kyBdfElementPShell, "PSHELL", "iifififfffi"),
    KY_CARD(kyBdfElementPRod, "PROD", "iiffff"),
    KY_CARD(kyBdfElementPBar, "PBAR", "iifffffiffffffffff" "f"),
    KY_CARD(kyBdfElementPbeam, "PBEAM", "iiffffffffffffffuf" "ffffffffffffffffffffffffffffff"),
    KY_CARD(kyBdfElementPBush, "PBUSH", "isffffffssffff"),
    KY_CARD(kyBdfElementPFast, "PFAST", "ifiiffffffff"),
    KY_CARD(kyBdfElementTetra, "CTETRA", "iiiiiiiiiiii"),
    KY_CARD(kyBdfElementPenta, "CPENTA", "iiiiiiiiiiiiiiiii"),
    KY_CARD(kyBdfElementHexa, "CHEXA", "iiiiiiiiiiiiiiiiiiiiii"),
    KY_CARD(kyBdfElementTria3, "CTRIA3", "iiiiiufiiifff"),
    KY_CARD(kyBdfElementQuad4, "CQUAD4", "iiiiiiufiiffff"),
    KY_CARD(kyBdfElementTria6, "CTRIA6", "iiiiiiiiuffffi"),
    KY_CARD(kyBdfElementQuad8, "CQUAD8", "iiiiiiiiiiffffufi"),
    KY_CARD(kyBdfElementRod, "CROD", "iiii"),
    KY_CARD(kyBdfElementBar, "CBAR", "iiiiuuusiiffffff"),
    KY_CARD(kyBdfElementBeam, "CBEAM", "iiiiuuuuiiffffffii"),
    KY_CARD(kyBdfElementBush, "CBUSH", "iiiiuuuufufff"),
    KY_CARD(kyBdfElementFast, "CFAST", "iisiiiiifff"),
    KY_CARD(kyBdfElementMat1, "MAT1", "iffffffffffi"),
    KY_CARD(kyBdfElementMat2, "MAT2", "ifffffffffffffffi"),
    KY_CARD(kyBdfElementMat8, "MAT8", "iffffffffffffffffff"),
    KY_CARD(kyBdfElementMat9, "MAT9", "iffffffffffffffffffffffffffffff"),
    KY_CARD(kyBdfElementSpc, "SPC", "iisfisf"),
    KY_CARD(kyBdfElementSpc1, "SPC1", "is"),
    KY_CARD(kyBdfElementMpc, "MPC", "i"),
    KY_CARD(kyBdfElementRBE1, "RBE1", "i"),
    KY_CARD(kyBdfElementRBE2, "RBE2", "iis"),
    KY_CARD(kyBdfElementRBE3, "RBE3", "isis"),
};

// Translates a layout letter into the kind constant a field reports. Whatever is not i, f or s
// counts as a union; the table writes u for it.
int kindOf(char c)
{
    switch (c) {
    case 'i': return kyBDF_FIELD_INT;
    case 'f': return kyBDF_FIELD_FLOAT;
    case 's': return kyBDF_FIELD_STRING;
    default: return kyBDF_FIELD_UNION;
    }
}

} // namespace

TEST(BdfCard, FreshCardsHaveTheirFieldListsAndDefaults)
{
    for (const CardShape& shape : kShapes) {
        std::unique_ptr<kyBdfElementAbstract> card(shape.make());
        const QString layout = QString::fromLatin1(shape.layout);
        EXPECT_EQ(card->cardName, QString::fromLatin1(shape.name));
        // This has to be an ASSERT, because the loop below asks for a field per layout letter and
        // must not run past a shorter list. A mismatch ends the whole test, so later rows go
        // unchecked.
        ASSERT_EQ(card->fieldCount(), layout.size()) << shape.name;
        for (int i = 0; i < layout.size(); ++i) {
            const kyBdfField* f = card->field(i);
            EXPECT_EQ(f->kind(), kindOf(layout[i].toLatin1())) << shape.name << " field " << i;
            // Unset numbers hold a marker value and not zero, so a blank field can be told from a
            // written 0.
            if (f->kind() == kyBDF_FIELD_INT) {
                EXPECT_EQ(f->intValue(), kyBdfUndefinedInt);
            }
            if (f->kind() == kyBDF_FIELD_FLOAT) {
                EXPECT_EQ(f->floatValue(), kyBdfUndefinedFloat);
            }
            // The kind is tested first because the static_cast is valid just for union fields. A
            // new union is a keyword with index 0, which prints as empty text.
            if (f->kind() == kyBDF_FIELD_UNION) {
                EXPECT_EQ(static_cast<const kyBdfFieldUnion*>(f)->activeKind(), kyBdfFieldUnion::UNION_KEYWORD);
                EXPECT_EQ(static_cast<const kyBdfFieldUnion*>(f)->keywordIndex(), 0);
            }
            // PBUSH fields 1 and 9 start as the words K and RCV, so they are exempt from the check
            // for empty text. The size alone would not do, as CQUAD4 has 14 fields too.
            const bool pbushKeyword = layout.size() == 14 && card->cardName == "PBUSH" && (i == 1 || i == 9);
            if (!pbushKeyword) {
                EXPECT_TRUE(f->toString().isEmpty()) << shape.name << " field " << i;
            }
        }
        EXPECT_TRUE(card->recordText.isEmpty());
    }
}

TEST(BdfCard, RecordTextKeepsEveryCharacter)
{
    // Latin-1 and wider characters, on the heap and in a reader's arena.
    const QString latin = QString::fromUtf8("caf\u00e9");
    const QString wide = QString::fromUtf8("\u03a9x");
    for (const QString& text : {latin, wide}) {
        kyBdfElementGrid g;
        // The text is no integer, so field 1 refuses it and the parse fails. The record text must
        // be complete all the same.
        EXPECT_FALSE(parseTexts(g, {"GRID", "7", text}));
        // The name and each token are padded to nine columns: GRID with five blanks, 7 with eight.
        // The padding counts characters, so a wide character takes one column.
        const QString expected = "GRID     7        " + text.leftJustified(9, QLatin1Char(' '));
        EXPECT_EQ(g.getRecordText(), expected);
        EXPECT_TRUE(g.recordText == expected);
    }
    kyBdfReader reader;
    // The deck line uses columns of eight, so the wide text starts in the third one. The record
    // text of the same card comes out in columns of nine.
    QString deck = "GRID    1       " + wide + "\n";
    QTextStream stream(&deck, QIODevice::ReadOnly);
    // A card whose field cannot be read makes readStream return false, yet the card stays in the
    // list with its text.
    EXPECT_FALSE(reader.readStream(stream, nullptr));
    ASSERT_EQ(reader.cards.size(), 1);
    EXPECT_EQ(reader.cards[0]->getRecordText(), "GRID     1        " + wide.leftJustified(9, QLatin1Char(' ')));
}

TEST(BdfCard, RecordTextOfLongerTokensKeepsEveryCharacter)
{
    // Tokens of four characters and more, with a wide character inside the
    // first four, after them, or above 0x7fff, or none at all.
    const QStringList texts = {QString::fromUtf8("abcd\u00e9fgh"), QString::fromUtf8("x\u03a9yz"),
                               QString::fromUtf8("abcd\u20ac"), QString::fromUtf8("\u9f8dabcdefg"),
                               QString::fromUtf8("\u00ff\u00ffab")};
    for (const QString& text : texts) {
        kyBdfElementGrid g;
        // The first text already fails in the integer field 1. The tokens behind it, including the
        // second copy of the text, must still reach the record.
        EXPECT_FALSE(parseTexts(g, {"GRID", "7", text, "1.0", text}));
        const QString expected = "GRID     7        " + text.leftJustified(9, QLatin1Char(' ')) + "1.0      "
                                 + text.leftJustified(9, QLatin1Char(' '));
        EXPECT_EQ(g.getRecordText(), expected) << qPrintable(text);
        EXPECT_TRUE(g.recordText == expected);
    }
}

TEST(BdfCard, GenericParse)
{
    kyBdfElementGrid g;
    // An exponent may be written without the letter E: 1.5-3 is 1.5 times 10 to the -3, or 0.0015,
    // and -2.+4 is -20000.
    ASSERT_TRUE(parseTexts(g, {"GRID", "7", "", "1.0", "1.5-3", "-2.+4", "", "123"}));
    EXPECT_EQ(fieldTexts(g), QStringList({"7", "", "1.", "0.0015", "-20000.", "", "123", ""}));
    // The record keeps the tokens as written, 1.5-3 and not 0.0015, and an empty token still takes
    // up nine blanks.
    EXPECT_EQ(g.recordText, "GRID     7                 1.0      1.5-3    -2.+4             123      ");

    kyBdfElementGrid bad;
    EXPECT_FALSE(parseTexts(bad, {"GRID", "7", "", "1.0", "1.5x"}));
    EXPECT_EQ(bad.field(2)->floatValue(), 1.0f) << "values before the failure stay";
    kyBdfElementGrid badInt;
    // An integer field does not take a number with a decimal point, even if its value is whole.
    EXPECT_FALSE(parseTexts(badInt, {"GRID", "7.0"}));

    // Tokens beyond the field list are ignored; a name only keeps the defaults.
    kyBdfElementRod rod;
    EXPECT_TRUE(parseTexts(rod, {"CROD", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(fieldTexts(rod), QStringList({"1", "2", "3", "4"}));
    kyBdfElementGrid empty;
    // A successful parse does not mean that the card has an id: with nothing but the name, the id
    // is still the undefined marker.
    EXPECT_TRUE(parseTexts(empty, {"GRID"}));
    EXPECT_EQ(empty.id(), kyBdfUndefinedInt);
}

TEST(BdfCard, UnionsAndKeywords)
{
    // Each row gives the token, whether it parses, the alternative the union then holds and the
    // text it prints.
    const struct { const char* text; bool ok; int kind; const char* shown; } cases[] = {
        {"2", true, kyBdfFieldUnion::UNION_INT, "2"},
        {"2.5", true, kyBdfFieldUnion::UNION_FLOAT, "2.5"},
        {"YES", true, kyBdfFieldUnion::UNION_KEYWORD, "YES"},
        {"THRU", true, kyBdfFieldUnion::UNION_KEYWORD, "THRU"},
        {"", true, kyBdfFieldUnion::UNION_KEYWORD, ""},
        // Keywords are read without case; PSOLID keeps any other word as
        // written (integration and stress codes).
        {"yes", true, kyBdfFieldUnion::UNION_KEYWORD, "YES"},
        {"Gauss", true, kyBdfFieldUnion::UNION_TEXT, "Gauss"},
    };
    for (const auto& c : cases) {
        kyBdfElementPSolid p;
        // The tested word is token 4 and so lands in field 3, the first of the three unions of
        // PSOLID.
        const bool ok = parseTexts(p, {"PSOLID", "1", "2", "", QString::fromLatin1(c.text)});
        EXPECT_EQ(ok, c.ok) << c.text;
        if (!ok)
            continue;
        const auto* u = static_cast<const kyBdfFieldUnion*>(p.field(3));
        EXPECT_EQ(u->activeKind(), c.kind) << c.text;
        EXPECT_EQ(u->toString(), QString::fromLatin1(c.shown));
        // The other unions start as the empty keyword, each on its own.
        EXPECT_EQ(static_cast<const kyBdfFieldUnion*>(p.field(4))->activeKind(), kyBdfFieldUnion::UNION_KEYWORD);
        EXPECT_EQ(p.field(5)->toString(), QString());
    }

    kyBdfElementBeam beam;
    // The same token list fails for CBEAM and parses for CBAR. GGG lands in field 7, which is a
    // union in CBEAM and a plain string in CBAR, and the CBEAM union does not keep unknown words
    // as PSOLID does.
    EXPECT_FALSE(parseTexts(beam, {"CBEAM", "1", "2", "3", "4", "0.", "1.", "0.", "GGG"}));
    kyBdfElementBar bar;
    EXPECT_TRUE(parseTexts(bar, {"CBAR", "1", "2", "3", "4", "0.", "1.", "0.", "GGG"}));
    EXPECT_EQ(bar.field(7)->toString(), "GGG");
}

TEST(BdfCard, FieldPositionsOfShellsAndPbush)
{
    kyBdfElementQuad4 q;
    ASSERT_TRUE(parseTexts(q, {"CQUAD4", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(q.field(6)->toString(), QString()) << "THETA stays the empty keyword";
    EXPECT_EQ(q.field(7)->floatValue(), kyBdfUndefinedFloat);
    EXPECT_EQ(q.field(9)->intValue(), kyBdfUndefinedInt);

    kyBdfElementQuad4 t;
    // Tokens 1 to 8 fill the first line, so the empty token 9 opens the continuation. The "1" is
    // token 10 and lands in field 9, and ".5" follows in field 10.
    ASSERT_TRUE(parseTexts(t, {"CQUAD4", "1", "2", "3", "4", "5", "6", "", "", "", "1", ".5"}));
    EXPECT_EQ(t.field(9)->intValue(), 1) << "TFLAG is the third field of the continuation";
    EXPECT_EQ(t.field(10)->floatValue(), 0.5f) << "T1 is its fourth";

    kyBdfElementPBush pb;
    // With just the id given, the preset words of fields 1 and 9 survive, while field 8 between
    // them is empty.
    ASSERT_TRUE(parseTexts(pb, {"PBUSH", "4"}));
    EXPECT_EQ(pb.field(1)->toString(), "K");
    EXPECT_EQ(pb.field(8)->toString(), QString());
    EXPECT_EQ(pb.field(9)->toString(), "RCV");
}

TEST(BdfCard, Rbe2)
{
    kyBdfElementRBE2 a;
    // The tokens after the component string are collected in gm. As the last one is an integer,
    // alpha stays undefined and fieldTexts leaves it out.
    ASSERT_TRUE(parseTexts(a, {"RBE2", "9", "1", "123456", "10", "11", "12"}));
    EXPECT_EQ(a.gm.size(), 3u);
    EXPECT_EQ(a.alpha.value(), kyBdfUndefinedFloat);
    EXPECT_EQ(fieldTexts(a), QStringList({"9", "1", "123456", "10", "11", "12"}));

    kyBdfElementRBE2 b;
    // A blank among the grids is skipped, and a real number at the end is taken as alpha and not
    // as a grid. That leaves grids 10 and 11, with 1e-05 as the last text.
    ASSERT_TRUE(parseTexts(b, {"RBE2", "9", "1", "123456", "10", "", "11", "1.E-5"}));
    EXPECT_EQ(fieldTexts(b), QStringList({"9", "1", "123456", "10", "11", "1e-05"}));
    EXPECT_FLOAT_EQ(b.alpha.value(), 1e-5f);

    kyBdfElementRBE2 c;
    EXPECT_FALSE(parseTexts(c, {"RBE2", "9", "1", "123456"})) << "no dependent grid";
    kyBdfElementRBE2 d;
    EXPECT_FALSE(parseTexts(d, {"RBE2", "9", "1", "123", "10", "x", "11"}));
}

TEST(BdfCard, Rbe1)
{
    kyBdfElementRBE1 two;
    // Two pairs need five fields, and fieldTexts fills the line with blanks up to eight.
    ASSERT_TRUE(parseTexts(two, {"RBE1", "5", "1", "123", "2", "456"}));
    EXPECT_EQ(fieldTexts(two), QStringList({"5", "1", "123", "2", "456", "", "", ""}));

    kyBdfElementRBE1 field9;
    // Three pairs use up tokens 2 to 7. Token 8, the last of the line, has to be blank, so the 99
    // makes the parse fail.
    EXPECT_FALSE(parseTexts(field9, {"RBE1", "5", "1", "1", "2", "2", "3", "3", "99"}));

    // Four independent pairs (the fourth on line 2), then UM with two pairs and ALPHA.
    kyBdfElementRBE1 full;
    QStringList t = {"RBE1", "5", "1", "1", "2", "2", "3", "3", "", "", "4", "4"};
    // Padding to 17 tokens makes UM token 17, the first one of the third line, since a line takes
    // eight tokens after the name.
    while (t.size() < 17)
        t << "";
    t << "UM" << "10" << "123" << "11" << "456" << "1.-4";
    ASSERT_TRUE(parseTexts(full, t));
    const QStringList texts = fieldTexts(full);
    // Two full lines of eight and six texts from UM to alpha make 22.
    ASSERT_EQ(texts.size(), 22);
    EXPECT_EQ(texts.mid(0, 8), QStringList({"5", "1", "1", "2", "2", "3", "3", ""}));
    EXPECT_EQ(texts.mid(8, 8), QStringList({"", "4", "4", "", "", "", "", ""}));
    EXPECT_EQ(texts.mid(16), QStringList({"UM", "10", "123", "11", "456", "0.0001"}));

    kyBdfElementRBE1 noUm;
    // XX is token 9 and opens the second line, where a fourth pair needs a blank, as in the full
    // card above. A word other than UM is refused there.
    EXPECT_FALSE(parseTexts(noUm, {"RBE1", "5", "1", "1", "", "", "", "", "", "XX", "1"}));
}

TEST(BdfCard, Rbe3)
{
    // EID, spare, REFGRID, REFC, WT1, C1, G1,1 G1,2 ...
    kyBdfElementRBE3 plain;
    ASSERT_TRUE(parseTexts(plain, {"RBE3", "7", "", "100", "123456", "1.0", "123", "1", "2", "3"}));
    ASSERT_EQ(plain.groups.size(), 1u);
    EXPECT_EQ(plain.groups[0].grids.size(), 3u);
    EXPECT_EQ(fieldTexts(plain), QStringList({"7", "", "100", "123456", "1.", "123", "1", "2", "3"}));

    kyBdfElementRBE3 twoGroups;
    // A real number among the integer grids starts a new group: 0.5 is its weight, 12 its
    // components and 3 its grid.
    ASSERT_TRUE(parseTexts(twoGroups, {"RBE3", "7", "", "100", "123", "1.0", "123", "1", "2", "0.5", "12", "3"}));
    ASSERT_EQ(twoGroups.groups.size(), 2u);
    EXPECT_FLOAT_EQ(twoGroups.groups[1].weight.value(), 0.5f);

    kyBdfElementRBE3 alphaOnly;
    // ALPHA straight after the grids is refused; in the card below it is accepted behind a UM
    // part.
    EXPECT_FALSE(parseTexts(alphaOnly, {"RBE3", "7", "", "100", "123", "1.0", "123", "1", "2", "ALPHA", "1.-5"}));

    QStringList t = {"RBE3", "7", "", "100", "123", "1.0", "123", "1", "2"};
    t << "UM" << "50" << "12" << "ALPHA" << "1.-5";
    kyBdfElementRBE3 withUm;
    ASSERT_TRUE(parseTexts(withUm, t));
    const QStringList texts = fieldTexts(withUm);
    EXPECT_EQ(texts.mid(0, 8), QStringList({"7", "", "100", "123", "1.", "123", "1", "2"}));
    EXPECT_EQ(texts.mid(8, 3), QStringList({"UM", "50", "12"}));
    // The first line gives 8 texts, UM with its pair 3, and 5 blanks fill that line up. ALPHA and
    // its value then stand on a line of their own, 18 texts in all.
    EXPECT_EQ(texts.size(), 8 + 3 + 5 + 2);
    EXPECT_EQ(texts.mid(texts.size() - 2), QStringList({"ALPHA", "1e-05"}));

    kyBdfElementRBE3 endsWithWord;
    // The word ALPHA needs a value after it, so a card that ends with the word fails.
    EXPECT_FALSE(parseTexts(endsWithWord, {"RBE3", "7", "", "100", "123", "1.0", "123", "1", "UM", "50", "12", "ALPHA"}));
    kyBdfElementRBE3 noGrid;
    EXPECT_FALSE(parseTexts(noGrid, {"RBE3", "7", "", "100", "123", "1.0", "123", "1", "0.5", "12"}))
        << "a second group with no grid position";
}

TEST(BdfCard, Spc1)
{
    kyBdfElementSpc1 range;
    ASSERT_TRUE(parseTexts(range, {"SPC1", "1", "123", "5", "THRU", "9"}));
    EXPECT_EQ(fieldTexts(range), QStringList({"1", "123", "5", "THRU", "9"}));
    kyBdfElementSpc1 longer;
    // A range ends the card, so another id after its upper end is refused.
    EXPECT_FALSE(parseTexts(longer, {"SPC1", "1", "123", "5", "THRU", "9", "11"}));
    kyBdfElementSpc1 blankEnd;
    EXPECT_FALSE(parseTexts(blankEnd, {"SPC1", "1", "123", "", "THRU", "9"})) << "a range needs both ends";

    kyBdfElementSpc1 list;
    // Without THRU the ids form a list, and blanks in it are dropped: 5, blank, 7 gives two ids.
    ASSERT_TRUE(parseTexts(list, {"SPC1", "1", "123", "5", "", "7"}));
    EXPECT_EQ(fieldTexts(list), QStringList({"1", "123", "5", "7"}));
}

TEST(BdfCard, Mpc)
{
    // The first line has room for two groups of three. Tokens 8 and 9 stay blank, and the third
    // group starts at token 10. Its coefficient is present but empty, which reads as 0.
    QStringList t = {"MPC", "3", "10", "1", "1.0", "11", "2", "-1.0", "", "", "12", "3", ""};
    kyBdfElementMpc m;
    ASSERT_TRUE(parseTexts(m, t));
    EXPECT_EQ(fieldTexts(m), QStringList({"3", "10", "1", "1.", "11", "2", "-1.", "12", "3", "0."}));

    // Token 8 follows the second group on the first line. It must be blank, so a value there makes
    // the parse fail.
    t[8] = "5";
    kyBdfElementMpc field9;
    EXPECT_FALSE(parseTexts(field9, t));

    kyBdfElementMpc open;
    // Here the card stops before the coefficient, and none is made up: three texts come out. An
    // empty token in that place, as in the first card, gives "0." instead.
    ASSERT_TRUE(parseTexts(open, {"MPC", "3", "10", "1"}));
    EXPECT_EQ(fieldTexts(open), QStringList({"3", "10", "1"}));
}

TEST(BdfCard, Renumbering)
{
    // Pairs of an id and its zero-based index; the new number is the index plus one, so 10, 20 and
    // 30 become 1, 2 and 3. The count passed along is that of pairs, not of array elements.
    const int grids[] = {10, 0, 20, 1, 30, 2};
    kyBdfElementQuad4 q;
    ASSERT_TRUE(parseTexts(q, {"CQUAD4", "1", "2", "10", "20", "99"}));
    q.renumberNodes(grids, 3);
    EXPECT_EQ(q.field(2)->intValue(), 1);
    EXPECT_EQ(q.field(3)->intValue(), 2);
    EXPECT_EQ(q.field(4)->intValue(), 0) << "an id outside the map";
    EXPECT_EQ(q.field(5)->intValue(), kyBdfUndefinedInt) << "undefined grids stay";

    kyBdfElementGrid g;
    g.renumberId(grids, 3);
    EXPECT_EQ(g.id(), 0) << "the marker is looked up like an id";
    g.setId(30);
    // An empty map given as a null pointer with count 0 is allowed; the id is then not found and
    // becomes 0.
    g.renumberId(nullptr, 0);
    EXPECT_EQ(g.id(), 0);

    kyBdfElementBar vector, grid;
    // Field 4 of CBAR is a union. A real number there starts a vector and must be left alone,
    // while an integer is a grid id and is mapped, so 30 becomes 3.
    ASSERT_TRUE(parseTexts(vector, {"CBAR", "1", "2", "10", "20", "0.", "1.", "0."}));
    ASSERT_TRUE(parseTexts(grid, {"CBAR", "1", "2", "10", "20", "30"}));
    vector.renumberNodes(grids, 3);
    grid.renumberNodes(grids, 3);
    EXPECT_EQ(vector.field(4)->toString(), "0.");
    EXPECT_EQ(vector.field(5)->toString(), "1.");
    EXPECT_EQ(grid.field(4)->intValue(), 3);
    EXPECT_EQ(grid.field(3)->intValue(), 2);

    const int points[] = {5, 0};
    kyBdfElementSpc1 scalar, structural;
    ASSERT_TRUE(parseTexts(scalar, {"SPC1", "1", "0", "5", "10"}));
    ASSERT_TRUE(parseTexts(structural, {"SPC1", "1", "123", "5", "10"}));
    // The component text picks the map. With "0" the ids are looked up in points, so 5 becomes 1
    // and 10 is unknown; with "123" they are looked up in grids, so 5 is unknown and 10 becomes 1.
    scalar.renumberGrids(grids, 3, points, 1);
    structural.renumberGrids(grids, 3, points, 1);
    EXPECT_EQ(fieldTexts(scalar).mid(2), QStringList({"1", "0"}));
    EXPECT_EQ(fieldTexts(structural).mid(2), QStringList({"0", "1"}));

    const int mats[] = {4, 0, 8, 1};
    kyBdfElementPShell shell;
    ASSERT_TRUE(parseTexts(shell, {"PSHELL", "1", "8", "0.1", "4"}));
    // The map is applied to fields 1 and 3, not to the card's own id in field 0: 8 becomes 2 and 4
    // becomes 1. The unset field 5 keeps its marker and does not turn into 0.
    shell.renumberPropertyId(mats, 2);
    EXPECT_EQ(shell.field(1)->intValue(), 2);
    EXPECT_EQ(shell.field(3)->intValue(), 1);
    EXPECT_EQ(shell.field(5)->intValue(), kyBdfUndefinedInt);

    const int shells[] = {100, 0, 200, 1};
    kyBdfElementFast fast;
    // The ids are given in the reverse order of the map, so the result 2, 1 shows that each is
    // looked up by value and not by position.
    ASSERT_TRUE(parseTexts(fast, {"CFAST", "1", "2", "ELEM", "200", "100"}));
    renumberFastConnections(&fast, shells, 2);
    EXPECT_EQ(fast.field(3)->intValue(), 2);
    EXPECT_EQ(fast.field(4)->intValue(), 1);

    kyBdfElementCord1R cord;
    ASSERT_TRUE(parseTexts(cord, {"CORD1R", "5", "10", "20", "30"}));
    cord.renumberCoordSystems(grids, 3);
    // The card's own id 5 is not in the map and would become 0 if it were looked up. It stays 5,
    // so just the three grids are mapped, and the unset field after them stays blank.
    EXPECT_EQ(fieldTexts(cord).mid(0, 5), QStringList({"5", "1", "2", "3", ""}));
}
