/*
 * Appends values to a byte array through the BDF field writers and compares the exact bytes,
 * padding included. Each writer adds at the end, so several calls on one array build up a line,
 * and the array is cleared between separate checks. The wrapped writers also share a counter that
 * the caller keeps.
 */
#include "fem/kyBdfCardWriter.h"

#include <gtest/gtest.h>

namespace {

QByteArray real8(float x)
{
    QByteArray out;
    writeBdfReal8(out, x);
    return out;
}

} // namespace

TEST(BdfCardWriter, Real8Table)
{
    struct Case { float x; const char* text; };
    const Case cases[] = {
        {0.0f, "0.0000  "},
        {1234567.0f, "1234567."},
        {12345678.0f, "1.2346+7"},
        {-3.0e9f, "-3.000+9"},
        {1.0e20f, "1.000+20"},
        {123.456789f, "123.4568"},
        {-1234.5678f, "-1234.56"},
        {2.5f, "2.5000  "},
        {-0.5f, "-0.5000 "},
        {0.1f, "0.1000  "},
        // Small values keep their digits in the implied-exponent form.
        {0.00001f, "1.0000-5"},
        {1.2e-4f, "1.2000-4"},
        {-4.5e-5f, "-4.500-5"},
        {3.0e-12f, "3.000-12"},
        {0.05f, "5.0000-2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(real8(c.x), QByteArray(c.text)) << c.x;
}

TEST(BdfCardWriter, OrBlankAndReal16)
{
    QByteArray out;
    writeBdfReal8OrBlank(out, 0.00001f);
    EXPECT_EQ(out, QByteArray(8, ' '));
    out.clear();
    // 1e-5 itself came out as eight blanks just above, so a value must exceed it to be printed.
    writeBdfReal8OrBlank(out, 0.0000101f);
    EXPECT_EQ(out, QByteArray("1.0100-5"));
    out.clear();
    writeBdfInt8OrBlank(out, 0);
    writeBdfInt8OrBlank(out, -1);
    writeBdfInt8OrBlank(out, 42);
    EXPECT_EQ(out, QByteArray(16, ' ') + "42      ");
    out.clear();
    writeBdfReal16(out, 123.456f);
    EXPECT_EQ(out, QByteArray("1.234560e+02    "));
    EXPECT_EQ(bdfImpliedExponentText(123.456f), QStringLiteral("1.234560+02"));
    EXPECT_EQ(bdfImpliedExponentText(-2.5f), QStringLiteral("-2.500000+00"));
}

TEST(BdfCardWriter, WrappedFieldsStartContinuationLines)
{
    QByteArray out;
    int counter = 7;
    writeBdfInt8Wrapped(out, 0, 2, counter);
    EXPECT_EQ(out, QByteArray("0       \r\n                "));
    EXPECT_EQ(counter, 2);

    out.clear();
    // Places count from 0: at 6 the first real takes the seventh and the second the eighth, which
    // ends the line, adds eight blanks for the name columns and sets the counter back to 0.
    counter = 6;
    writeBdfReal8Wrapped(out, 1.0f, 0, counter);
    writeBdfReal8Wrapped(out, 2.0f, 0, counter);
    EXPECT_EQ(out, QByteArray("1.0000  2.0000  \r\n        "));
    EXPECT_EQ(counter, 0);
}
