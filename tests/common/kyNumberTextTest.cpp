// The finite-number reading every text reader uses where a number is needed.

#include "common/kyNumberText.h"

#include <QStringRef>

#include <gtest/gtest.h>

TEST(ReadFinite, RefusesWhatIsNoFiniteNumberInEveryForm)
{
    struct Case {
        const char* text;
        bool isFloat;   // a finite float
        bool isDouble;  // a finite double
        double value;
    };
    const Case cases[] = {
        {"1.5", true, true, 1.5},
        {" -2e-3 ", true, true, -2e-3},
        {"0", true, true, 0.0},
        {"nan", false, false, 0},
        {"NaN", false, false, 0},
        {"-nan", false, false, 0},
        {"inf", false, false, 0},
        {"-INF", false, false, 0},
        {"infinity", false, false, 0},
        {"1e39", false, true, 1e39},   // beyond float, a double
        {"1e309", false, false, 0},    // beyond double
        {"abc", false, false, 0},
        {"1.5x", false, false, 0},
        {"", false, false, 0},
        {"1,5", false, false, 0},      // C locale: no decimal comma
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray bytes(c.text);
        const QString text = QString::fromLatin1(c.text);
        const QString padded = QStringLiteral("[") + text + QStringLiteral("]");
        const QStringRef ref = padded.midRef(1, text.size());
        float f = 7.0f;
        double d = 7.0;
        EXPECT_EQ(kyReadFinite(bytes, &f), c.isFloat);
        EXPECT_EQ(kyReadFinite(text, &f), c.isFloat);
        EXPECT_EQ(kyReadFinite(ref, &f), c.isFloat);
        EXPECT_EQ(f, c.isFloat ? float(c.value) : 7.0f) << "a refused token leaves the value as it was";
        EXPECT_EQ(kyReadFinite(bytes, &d), c.isDouble);
        EXPECT_EQ(kyReadFinite(text, &d), c.isDouble);
        EXPECT_EQ(kyReadFinite(ref, &d), c.isDouble);
        EXPECT_EQ(d, c.isDouble ? c.value : 7.0);
    }
}
