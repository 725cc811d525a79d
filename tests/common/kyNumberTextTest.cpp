// The finite-number reading every text reader uses where a number is needed,
// and numbers as messages show and log them.

#include "common/kyMessageText.h"
#include "common/kyNumberText.h"

#include <QLocale>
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

// What a field of the window reads from what a user typed: the C form under
// every locale, and the decimal comma where the locale writes one; text that
// is neither (group separators included) and numbers that are not finite are
// refused with the value left as it was, never read as 0.
TEST(NumberText, TypedNumbersInTheCFormAndTheUsersLocale)
{
    struct Case {
        const char* locale;
        const char* text;
        bool read;
        double value;
    };
    const Case cases[] = {
        {"C", "0.1", true, 0.1},
        {"C", " 2.5e-1 ", true, 0.25},
        {"C", "-3", true, -3},
        {"C", "0,1", false, 0},
        {"C", "1,000", false, 0},
        {"C", "abc", false, 0},
        {"C", "", false, 0},
        {"C", "inf", false, 0},
        {"C", "nan", false, 0},
        {"en_US", "0.1", true, 0.1},
        {"en_US", "1,000", false, 0},  // a group separator: refused, not a thousand
        {"de_DE", "0,1", true, 0.1},
        {"de_DE", "0.1", true, 0.1},   // the C form holds under every locale
        {"de_DE", "-2,5e3", true, -2500},
        {"de_DE", " 7,25 ", true, 7.25},
        {"de_DE", "1.000,5", false, 0},
        {"de_DE", "1.000", false, 0},  // one in the C form, a thousand in German: refused
        {"de_DE", "12.345", false, 0}, // 12.345 or twelve thousand and more: refused
        {"de_DE", "0.001", true, 0.001}, // no thousands start with 0: the C form's
        {"de_DE", "0.05", true, 0.05}, // no German number, so the C form's
        {"de_DE", "0,1x", false, 0},
        {"de_DE", "1e39", false, 0},   // beyond a float (a double reads it)
        {"C", "1e-50", false, 0},      // a float would hold it as 0 (a double reads it)
        {"C", "1e-400", false, 0},     // 0 in a double too
        {"C", "1e400", false, 0},
        {"de_DE", "1e-400", false, 0},
        {"C", "0e-400", true, 0},      // 0 written so, not a number too small
        {"C", "-0", true, 0},
    };
    const QLocale before;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.text + "\"");
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        float f = 7.0f;
        EXPECT_EQ(kyReadTypedNumber(QString::fromLatin1(c.text), &f), c.read);
        EXPECT_EQ(f, c.read ? float(c.value) : 7.0f);
        double d = 7.0;
        const bool beyondFloat = QByteArray(c.text) == "1e39" || QByteArray(c.text) == "1e-50";
        EXPECT_EQ(kyReadTypedNumber(QString::fromLatin1(c.text), &d), c.read || beyondFloat);
        EXPECT_EQ(d, c.read ? c.value : beyondFloat ? QString::fromLatin1(c.text).toDouble() : 7.0);
    }
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    int i = 5;
    EXPECT_TRUE(kyReadTypedInteger(QStringLiteral(" 12 "), &i));
    EXPECT_EQ(i, 12);
    EXPECT_FALSE(kyReadTypedInteger(QStringLiteral("1,5"), &i));
    EXPECT_FALSE(kyReadTypedInteger(QStringLiteral("1.000"), &i));
    EXPECT_FALSE(kyReadTypedInteger(QString(), &i));
    EXPECT_EQ(i, 12);
    QLocale::setDefault(before);
}

// Why a typed text is refused, as the fields say it: both readings of an
// ambiguous text, a number too small or too large, a group separator, and
// the forms a number takes.
TEST(NumberText, TypedNumbersSayWhyTheyAreRefused)
{
    struct Case {
        const char* locale;
        const char* text;
        bool whole;
        const char* why;
    };
    const Case cases[] = {
        {"de_DE", "1.000", false,
         "\"1.000\" reads as 1 in the C form and as 1000 in the form of German: type the one meant, 1 or 1000"},
        {"de_DE", "1.000", true,
         "\"1.000\" reads as 1 in the C form and as 1000 in the form of German: type the one meant, 1 or 1000"},
        {"de_DE", "1.000,5", false, "\"1.000,5\" holds a group separator, which a number field does not take (type 1000,5)"},
        {"C", "1,000.5", false, "\"1,000.5\" holds a group separator, which a number field does not take (type 1000.5)"},
        {"C", "1e-50", false, "\"1e-50\" is too small to be held: it would be taken as 0"},
        {"de_DE", "1e400", false, "\"1e400\" is too large to be held"},
        {"C", "abc", false, "\"abc\" is no number (type one such as 1.5)"},
        {"de_DE", "abc", false, "\"abc\" is no number (type one such as 1.5 or 1,5)"},
        {"de_DE", "  ", false, "an empty field is no number (type one such as 1.5 or 1,5)"},
        {"C", "2.5", true, "\"2.5\" is no whole number (type one such as 12)"},
        {"de_DE", "0,05", true, "\"0,05\" is no whole number (type one such as 12)"},
        {"C", "0,05", true, "\"0,05\" is no whole number (type one such as 12)"},
        {"C", "3e9", true, "\"3e9\" is too large to be held"},
    };
    const QLocale before;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.text + "\"");
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        QString why;
        if (c.whole) {
            int i = 7;
            EXPECT_FALSE(kyReadTypedInteger(QString::fromLatin1(c.text), &i, &why));
            EXPECT_EQ(i, 7);
        } else {
            float f = 7.0f;
            EXPECT_FALSE(kyReadTypedNumber(QString::fromLatin1(c.text), &f, &why));
            EXPECT_EQ(f, 7.0f);
        }
        EXPECT_EQ(why, QString::fromLatin1(c.why));
    }
    QLocale::setDefault(before);
}

// A message with numbers in two forms: the user's locale's on screen, the C
// form for the log; words alike in both, the parts placed as QString::arg
// with several arguments places them.
TEST(MessageText, NumbersInTheLocalesFormShownAndTheCFormLogged)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    const kyMessageText moved = kyMessageText(QStringLiteral("Moved %1 of %2 by %3 along the normal"))
                                    .arg(QStringLiteral("2 holes"), QStringLiteral("Plate 1,5"),
                                         kyMessageText::number(0.125));
    EXPECT_EQ(moved.shown(), QStringLiteral("Moved 2 holes of Plate 1,5 by 0,125 along the normal"));
    EXPECT_EQ(moved.logged(), QStringLiteral("Moved 2 holes of Plate 1,5 by 0.125 along the normal"));

    // One part; a part that holds "%2" is not filled again; a sum of
    // messages keeps each form; the format, precision and width are kept.
    EXPECT_EQ(kyMessageText(QStringLiteral("d=%1")).arg(kyMessageText::number(1234.5)).shown(), QStringLiteral("d=1234,5"));
    const kyMessageText literal = kyMessageText(QStringLiteral("%1 then %2"))
                                      .arg(QStringLiteral("a%2b"), kyMessageText::number(-2e-5, 'e', 2));
    EXPECT_EQ(literal.shown(), QStringLiteral("a%2b then -2,00e-05"));
    EXPECT_EQ(literal.logged(), QStringLiteral("a%2b then -2.00e-05"));
    const kyMessageText sum = QStringLiteral("F=") + kyMessageText::number(150.0, 7, 'f', 2) + QStringLiteral(" N");
    EXPECT_EQ(sum.shown(), QStringLiteral("F= 150,00 N"));
    EXPECT_EQ(sum.logged(), QStringLiteral("F= 150.00 N"));
    QLocale::setDefault(before);
}
