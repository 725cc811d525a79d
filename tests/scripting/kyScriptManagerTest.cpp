// The script manager: the message of every kind of program value, the result
// code texts, and the engine's state that lasts from one evaluation to the
// next.

#include "scripting/kyPXTScriptManager.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(ScriptManager, ProgramValuesGiveTheirMessages)
{
    kyPXTScriptManager manager;
    EXPECT_EQ(currentScriptManager, &manager);
    const struct
    {
        const char* program;
        const char* message;
    } cases[] = {
        {"DeleteFFE()", "Command arguments count is invalid"},
        {"0", ""},
        {"undefined", ""},
        {"true", ""},
        {"({a: 1})", ""},
        {"null", ""},
        {"5", "Fourth argument has invalid type"},
        {"17", "Statement not applied"},
        {"18", "Undefined error"},
        {"-1", "Undefined error"},
        {"2.7", "First argument has invalid type"},
        {"'a text'", "a text"},
        {"// Log was created at 2020_07_08 14_05_09", ""},
        {"", ""},
        {"   ", ""},
        {"NoSuchFunction(1)", "Syntax error: file = dir/my script.js, line number = 1"},
        {"DeleteFFE(", "Syntax error: file = dir/my script.js, line number = 1"},
        {"throw 5", "Fourth argument has invalid type"},
        {"new Error('x')", "Script execute error"},
        {"DeleteFFE('3')", "First argument has invalid type"},
        // Without a project the natives that need a scene say so.
        {"DeleteAllFixtures()", "Destination scene for term is invalid(nullptr)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manager.evaluate(QString::fromUtf8(c.program), QStringLiteral("dir/my script.js")),
                  QString::fromUtf8(c.message))
            << c.program;
    // Script variables last for the manager's life; an error does not end
    // them.
    EXPECT_EQ(manager.evaluate(QStringLiteral("var kept = 3;"), QString()), QString());
    EXPECT_EQ(manager.evaluate(QStringLiteral("NoSuchFunction()"), QString()).left(13), QStringLiteral("Syntax error:"));
    EXPECT_EQ(manager.evaluate(QStringLiteral("kept"), QString()), QStringLiteral("Second argument has invalid type"));
    EXPECT_EQ(manager.evaluate(QStringLiteral("kept - 3"), QString()), QString());
}

// Every result code has a text of its own, which a program whose value is
// the code shows (0 is success: no message); any other code is undefined.
TEST(ScriptManager, ResultCodeTexts)
{
    kyPXTScriptManager manager;
    QSet<QString> texts;
    for (int code = 0; code <= 17; ++code) {
        const QString text = manager.errorText(code);
        EXPECT_FALSE(text.isEmpty()) << code;
        EXPECT_NE(text, QStringLiteral("Undefined error")) << code;
        texts.insert(text);
        EXPECT_EQ(manager.evaluate(QString::number(code), QString()), code == 0 ? QString() : text) << code;
    }
    EXPECT_EQ(texts.size(), 18);
    for (int code : {-1, 18, 1000})
        EXPECT_EQ(manager.errorText(code), QStringLiteral("Undefined error"));
}

// Every native of the table is a function of the engine under its own name
// (no two share one), and each checks its arguments before it acts: nine
// nulls, which no native takes, give code 1 (the count) or 2 (the first
// argument's type), never success. What each native does is the natives'
// test, through these names.
TEST(ScriptManager, EveryNativeIsPublishedUnderItsName)
{
    kyPXTScriptManager manager;
    const QStringList names = kyPXTScriptManager::nativeNames();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(manager.evaluate(QStringLiteral("typeof ") + name, QString()), QStringLiteral("function"));
        const QString refusal = manager.evaluate(name + QStringLiteral("(null, null, null, null, null, null, null, null, null)"),
                                                 QString());
        EXPECT_TRUE(refusal == manager.errorText(1) || refusal == manager.errorText(2)) << refusal.toStdString();
    }
    // A name outside the table is no native.
    EXPECT_EQ(manager.evaluate(QStringLiteral("typeof DeleteEverything"), QString()), QStringLiteral("undefined"));
}

TEST(ScriptManager, TheLastManagerGoneLeavesNoneBehind)
{
    {
        kyPXTScriptManager manager;
        EXPECT_EQ(currentScriptManager, &manager);
    }
    EXPECT_EQ(currentScriptManager, nullptr);
}
