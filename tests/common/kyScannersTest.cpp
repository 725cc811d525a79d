/*
 * Checks the scanners that cut text into tokens and turn them into integers, floats and vectors.
 * Each call skips leading separators, takes one token (a vector takes three) and returns a pointer
 * just past it, which the next call can start from. A token that is no valid number is still
 * consumed and gives 0, so reading goes on behind it.
 */
#include "common/kyScanners.h"
#include "common/kyV3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Scanners, KeyAndValueWithEqualsAndComma)
{
    const char* text = "  x=1.5,\r\n";
    char key[16];
    const char* p = scanToken(text, key, sizeof key);
    EXPECT_STREQ(key, "x");
    float v = -1.0f;
    p = scanFloat(p, &v);
    EXPECT_FLOAT_EQ(v, 1.5f);
    EXPECT_EQ(*p, ',');
    // The comma at index 7 ends the token but is not consumed; the next scan skips it as a leading
    // separator.
    EXPECT_EQ(p, text + 7);
}

TEST(Scanners, EverySeparatorSeparatesAndNothingElse)
{
    // Starts at 1 because 0 ends the text. Where char is signed, codes from 128 up arrive as
    // negative values and must still not count as separators.
    for (int c = 1; c < 256; ++c) {
        const bool expected = c == 9 || c == 10 || c == 13 || c == 32 || c == 44 || c == 61;
        EXPECT_EQ(isScanSeparator(char(c)), expected) << "character " << c;
    }
    // Bytes above 127 belong to tokens.
    const char text[] = {'a', char(0xe9), 'b', ' ', 'c', '\0'};
    char buf[8];
    const char* p = scanToken(text, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), std::string(text, 3));
    EXPECT_EQ(p, text + 3);
}

TEST(Scanners, LongTokenIsCutButConsumed)
{
    const char* text = "ABCDEFGHIJKLMNOPQRST next";
    char buf[8];
    // Seven characters and the terminator fill the buffer, yet the pointer moves past all 20, so
    // the cut-off rest is not read as the next token.
    const char* p = scanToken(text, buf, sizeof buf);
    EXPECT_STREQ(buf, "ABCDEFG");
    EXPECT_EQ(p, text + 20);
    p = scanToken(p, buf, sizeof buf);
    EXPECT_STREQ(buf, "next");
    // A buffer of size 1 only ever holds the terminator.
    char one[1] = {'z'};
    EXPECT_EQ(scanToken(text, one, 1), text + 20);
    EXPECT_EQ(one[0], '\0');
}

TEST(Scanners, SeparatorsOnlyGiveEmptyTokenAndZeroAtTheEnd)
{
    const char* text = " \t,=\r\n ";
    const char* end = text + std::strlen(text);
    char buf[8] = "junk";
    EXPECT_EQ(scanToken(text, buf, sizeof buf), end);
    EXPECT_STREQ(buf, "");
    // Starts nonzero, so that the 0 must come from the scan.
    int i = 7;
    EXPECT_EQ(scanInt(text, &i), end);
    EXPECT_EQ(i, 0);
    float f = 7.0f;
    EXPECT_EQ(scanFloat(end, &f), end);
    EXPECT_EQ(f, 0.0f);
}

struct IntCase {
    const char* text;
    int value;
};

TEST(Scanners, IntegerTokens)
{
    // The whole token must convert: "12abc" gives 0, not 12, and one past the largest int gives 0
    // instead of being clamped.
    const IntCase cases[] = {
        {"42", 42},          {"-17", -17},       {"+5", 5},
        {"12abc", 0},        {"1.5", 0},         {"abc", 0},
        {"2147483647", 2147483647}, {"2147483648", 0}, {"-2147483648", -2147483647 - 1},
        {"007", 7},          {"1e3", 0},
    };
    for (const auto& c : cases) {
        int v = -99;
        const char* p = scanInt(c.text, &v);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(*p, '\0') << c.text;
    }
}

struct FloatCase {
    const char* text;
    float value;
};

TEST(Scanners, RealTokens)
{
    const FloatCase cases[] = {
        {"1.5", 1.5f},
        {"-0.25", -0.25f},
        {"1e3", 1000.0f},
        {"2.5E-2", 0.025f},
        {"+.5", 0.5f},
        {"1,5", 1.0f}, // the comma separates: 1 then 5
        {"abc", 0.0f},
        {"1.5x", 0.0f},
        {"1e39", 0.0f}, // outside the float range
        // Not finite: no number either.
        {"inf", 0.0f},
        {"-INF", 0.0f},
        {"+Inf", 0.0f},
        {"nan", 0.0f},
        {"NaN", 0.0f},
        // 16 significant digits: the float is the same as for the first 15.
        {"1.234567890123456", 1.23456789f},
        // A long mantissa keeps its exponent.
        {"1.2345678901234e-05", 1.2345678901234e-05f},
        {"-9.87654321098765E+10", -9.87654321098765e10f},
    };
    for (const auto& c : cases) {
        float v = -99.0f;
        scanFloat(c.text, &v);
        EXPECT_FLOAT_EQ(v, c.value) << c.text;
        // A number that is not finite is told from a token that is no number.
        bool finite = true;
        scanFloat(c.text, &v, &finite);
        const std::string t = c.text;
        // Told apart by text, since "abc" and "inf" both store 0 and only the flag differs.
        const bool notFinite = t == "1e39" || t == "inf" || t == "-INF" || t == "+Inf" || t == "nan" || t == "NaN";
        EXPECT_EQ(finite, !notFinite) << c.text;
    }
}

TEST(Scanners, VectorFromCommaOrBlankSeparatedTokens)
{
    const char* text = "pos = 1.0, -2.5 ,3e1\r\nrest";
    char key[8];
    // Stops at the blank after "pos"; the run " = " is then skipped as one gap, like ", " and " ,"
    // between the coordinates.
    const char* p = scanToken(text, key, sizeof key);
    kyV3d v;
    p = scanV3d(p, &v);
    EXPECT_STREQ(key, "pos");
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, -2.5f);
    EXPECT_FLOAT_EQ(v.z, 30.0f);
    EXPECT_EQ(*p, '\r');
    // Running out of text leaves the missing coordinates 0.
    kyV3d w(5, 5, 5);
    // The 5s set before must not survive: y and z are scanned at the end of the text, which stores
    // 0.
    const char* q = scanV3d("7", &w);
    EXPECT_EQ(*q, '\0');
    EXPECT_EQ(w, kyV3d(7, 0, 0));
}
