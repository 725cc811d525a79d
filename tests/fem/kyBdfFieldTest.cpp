/*
 * Follows BDF values in both directions: text parsed to a number, field objects printed as text,
 * and whole cards laid out in columns. Tables pin single cases, and a generated run compares the
 * parser with Qt's own conversion. Equality and the id lookup have tests of their own. Within a
 * test the field objects are changed step by step, so later checks rest on the values set before
 * them.
 */
#include "fem/kyBdfElementAbstract.h"
#include "fem/kyBdfElementGrid.h"
#include "fem/kyBdfElementMat1.h"
#include "fem/kyBdfElementMat8.h"
#include "fem/kyBdfField.h"
#include "kyBdfTestUtil.h"

#include <QRegularExpression>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Value and error flag are judged apart, since text without a usable number can read as 0 and
// still be no error, as "-" and "1e39" do.
struct RealCase
{
    const char* text;
    float value;
    bool error;
};

} // namespace

TEST(BdfField, ParseBdfRealTable)
{
    // Blanks around a number are accepted, a blank inside it is an error. A sign after the
    // mantissa starts an exponent, so 1.5-3 is 0.0015. A second sign after the exponent, as in
    // 1.5E-3-2, gives 0 without an error, while a second E or point is an error.
    const RealCase cases[] = {
        {"1.5-3", 0.0015f, false},    {"1.5E-3", 0.0015f, false},  {"1.5e-3", 0.0015f, false},
        {"-1.5-3", -0.0015f, false},  {"-2.+4", -20000.0f, false}, {"7.E-2", 0.07f, false},
        {".5", 0.5f, false},          {"3", 3.0f, false},          {"  2.5  ", 2.5f, false},
        {"+1.25+1", 12.5f, false},    {"1.0D-3", 0.001f, false},   {"1.5x", 0.0f, true},
        {"1. 5", 0.0f, true},         {"1.5E-3E2", 0.0f, true},    {"1.5.3", 0.0f, true},
        {"1.5E-3-2", 0.0f, false},    {"", 0.0f, false},           {"-", 0.0f, false},
        {".", 0.0f, false},           {"E", 0.0f, false},          {"1e39", 0.0f, false},
        {"1.2\t3", 0.0f, true},       {"2.367-13", 2.367e-13f, false},
        // Fortran's double-precision exponent, only right after a mantissa.
        {"-2.5d+2", -250.0f, false},  {"0.0000000000D+00", 0.0f, false}, {"3.D1", 30.0f, false},
        {"D+3", 0.0f, true},          {"1.0DE2", 0.0f, true},          {"-D", 0.0f, true},
        // A 16-character large field keeps its exponent.
        {"1.2345678901E-05", 1.2345678901e-05f, false},
        {"-1.234567890+005", -123456.789f, false},
    };
    for (const RealCase& c : cases) {
        bool error = false;
        const float v = parseBdfReal(QString::fromLatin1(c.text), &error);
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
}

TEST(BdfField, TextForms)
{
    kyBdfFieldInt i;
    EXPECT_EQ(i.toString(), QString());
    i.setInt(42);
    EXPECT_EQ(i.toString(), "42");

    kyBdfFieldFloat f;
    EXPECT_EQ(f.toString(), QString());
    // A whole number gets a closing point, 250 becoming "250.", which marks it as a real in a BDF
    // field. Six significant digits are kept, so 1234567 prints as 1.23457e+06.
    const struct { float v; const char* text; } reals[] = {
        {2.0f, "2."}, {1234567.0f, "1.23457e+06"}, {0.1f, "0.1"}, {0.5f, "0.5"},
        {1e10f, "1e+10"}, {250.0f, "250."}, {1.23457e-05f, "1.23457e-05"}, {-3.0f, "-3."},
    };
    for (const auto& r : reals) {
        f.setFloat(r.v);
        EXPECT_EQ(f.toString(), QString::fromLatin1(r.text)) << r.text;
    }

    kyBdfFieldUnion u;
    EXPECT_EQ(u.activeKind(), kyBdfFieldUnion::UNION_KEYWORD);
    EXPECT_EQ(u.toString(), QString());
    u.setKeywordIndex(4);
    EXPECT_EQ(u.toString(), "THRU");
    u.setKeywordIndex(7);
    EXPECT_EQ(u.toString(), "Bad PTR");
    u.setKeywordIndex(-1);
    EXPECT_EQ(u.toString(), "Bad PTR");
    u.setKind(kyBdfFieldUnion::UNION_INT);
    u.setInt(kyBdfUndefinedInt);
    EXPECT_EQ(u.toString(), "-999999") << "a union prints the marker";
    u.setKind(kyBdfFieldUnion::UNION_FLOAT);
    u.setFloat(3.0f);
    EXPECT_EQ(u.toString(), "3.");
    // setInt keeps the active kind.
    u.setInt(5);
    EXPECT_EQ(u.activeKind(), kyBdfFieldUnion::UNION_FLOAT);

    kyBdfFieldString s;
    s.setString("abc");
    s.setInt(3);
    EXPECT_EQ(s.toString(), "abc");
}

TEST(BdfField, Equality)
{
    kyBdfFieldInt a, b;
    kyBdfFieldFloat fa, fb;
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_FALSE(a.isEqual(fa)) << "different kinds";
    fa.setFloat(1.0f);
    // nextafter gives the closest float above 1, so a comparison with a tolerance would fail here.
    fb.setFloat(std::nextafter(1.0f, 2.0f));
    EXPECT_FALSE(fa.isEqual(fb)) << "one bit of the mantissa";
    fb.setFloat(1.0f);
    EXPECT_TRUE(fa.isEqual(fb));

    kyBdfFieldUnion ua, ub;
    ua.setKind(kyBdfFieldUnion::UNION_INT);
    ub.setKind(kyBdfFieldUnion::UNION_KEYWORD);
    EXPECT_FALSE(ua.isEqual(ub));
    ub.setKind(kyBdfFieldUnion::UNION_INT);
    EXPECT_TRUE(ua.isEqual(ub));

    kyBdfElementMat1 m1, m2;
    m1.setId(1);
    m2.setId(2);
    m1.fields[1]->setFloat(7e10f);
    m2.fields[1]->setFloat(7e10f);
    EXPECT_TRUE(m1.isEqual(m2)) << "the id is not compared";
    m2.fields[3]->setFloat(std::nextafter(0.3f, 1.0f));
    m1.fields[3]->setFloat(0.3f);
    EXPECT_FALSE(m1.isEqual(m2));
    kyBdfElementMat8 m8;
    EXPECT_FALSE(m1.isEqual(m8));
    EXPECT_FALSE(m8.isEqual(m1));
}

TEST(BdfField, IdMapLookup)
{
    // Pairs of id and result, ascending by id. The last argument counts pairs, not ints, so it is
    // 3 for these six. A result of 0 means not found and cannot serve as a mapped value.
    const int map[] = {3, 0, 7, 1, 10, 2};
    EXPECT_EQ(bdfIdMapLookup(3, map, 3), 1);
    EXPECT_EQ(bdfIdMapLookup(7, map, 3), 2);
    EXPECT_EQ(bdfIdMapLookup(10, map, 3), 3);
    EXPECT_EQ(bdfIdMapLookup(11, map, 3), 0) << "larger than every id";
    EXPECT_EQ(bdfIdMapLookup(1, map, 3), 0);
    EXPECT_EQ(bdfIdMapLookup(5, map, 3), 0);
    EXPECT_EQ(bdfIdMapLookup(3, nullptr, 3), 0);
    EXPECT_EQ(bdfIdMapLookup(3, map, 0), 0);
}

TEST(BdfField, CardTextSmallAndLargeField)
{
    kyBdfElementGrid g;
    g.setId(12);
    g.fields[2]->setFloat(1.0f);
    // In eight columns the leading zero is dropped and the digits are cut, giving .0001234; the
    // sixteen columns used further down hold 0.000123457 whole.
    g.fields[3]->setFloat(0.000123457f);
    g.fields[4]->setFloat(1234567.0f);
    EXPECT_EQ(g.cardText(), "GRID    12              1.      .00012341.2346+6");

    // A large-field line holds four values, the id among them, so field 4 moves to a second line
    // that starts with *.
    g.fieldWidth = 16;
    EXPECT_EQ(g.cardText(), "GRID*   12                              1.              0.000123457     \r\n"
                            "*       1.23457e+06");
}

TEST(BdfField, CardTextKeepsTheExponentOfLongReals)
{
    kyBdfElementGrid g;
    g.setId(1);
    g.fields[2]->setFloat(1.23457e-05f);
    g.fields[3]->setFloat(-1.23e-20f);
    // The mantissa gives up digits so that the exponent stays.
    EXPECT_EQ(g.cardText(), "GRID    1               1.2346-5-1.23-20");
    bool error = false;
    // Five digits survive: 1.2346e-5 differs from 1.23457e-5 by 3e-10, inside the tolerance of
    // 1e-9.
    EXPECT_NEAR(parseBdfReal(QStringLiteral("1.2346-5"), &error), 1.23457e-05f, 1e-9f);
}

// The reader converts like Qt's text-to-float conversion of the normalised
// text (implied exponent made explicit): checked on many generated numbers.
TEST(BdfField, ParseBdfRealAgreesWithQtConversion)
{
    quint32 state = 12345;
    auto next = [&state](int n) {
        // The fixed seed and the wrapping unsigned arithmetic give the same numbers on each run,
        // so a failure can be repeated. The higher bits are used because the low bits of such a
        // generator repeat quickly.
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7fff) % n;
    };
    const char digits[] = "0123456789";
    int checked = 0;
    for (int k = 0; k < 20000; ++k) {
        QString text, normal;
        if (next(4) == 0) {
            const QChar sign = next(2) ? '-' : '+';
            text += sign;
            normal += sign;
        }
        const int intDigits = next(12);
        for (int i = 0; i < intDigits; ++i)
            text += QChar(digits[next(10)]);
        const bool point = next(3) != 0;
        if (point) {
            text += '.';
            const int frac = next(12);
            for (int i = 0; i < frac; ++i)
                text += QChar(digits[next(10)]);
        }
        // Both strings are equal so far, at most a sign, so this copies just what text gained
        // since.
        normal += text.mid(normal.size());
        const int e = next(4);
        if (e > 0) {
            const QChar sign = next(2) ? '-' : '+';
            QString exp;
            const int ed = next(4);
            for (int i = 0; i < ed; ++i)
                exp += QChar(digits[next(10)]);
            // Must be taken before the exponent is added. "12" followed by "-3" means 12E-3, but
            // "-3" after an empty text is simply the number -3 and gets no E.
            const bool digitOrSign = text.contains(QRegularExpression("[0-9+-]"));
            if (e == 1) { // implied exponent, or the number's sign when nothing came before
                text += sign + exp;
                normal += (digitOrSign ? QString("E") : QString()) + sign + exp;
            } else {
                text += QString(e == 2 ? "E" : "e") + sign + exp;
                normal += QString(e == 2 ? "E" : "e") + sign + exp;
            }
        }
        // Starts as true, so the check passes only if the parser clears the flag itself.
        bool error = true;
        const float got = parseBdfReal(text, &error);
        ASSERT_FALSE(error) << text.toStdString();
        bool ok = false;
        float want = normal.toFloat(&ok);
        // Qt rejects forms such as "12E+" and values too large for a float; the reader gives 0 for
        // these without an error.
        if (!ok)
            want = 0.0f;
        ASSERT_EQ(got, want) << text.toStdString() << " as " << normal.toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 20000);
}
