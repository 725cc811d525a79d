// The script manager: the message of every kind of program value, the result
// code texts, and the engine's state that lasts from one evaluation to the
// next.

#include "scripting/kyPXTScriptManager.h"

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
        {"17", "Undefined error"},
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

TEST(ScriptManager, ResultCodeTexts)
{
    kyPXTScriptManager manager;
    const char* texts[] = {"OK",
                           "Command arguments count is invalid",
                           "First argument has invalid type",
                           "Second argument has invalid type",
                           "Third argument has invalid type",
                           "Fourth argument has invalid type",
                           "Fifth argument has invalid type",
                           "Destination scene for term is invalid(nullptr)",
                           "Fixture description is invalid",
                           "Hole description is invalid",
                           "Clamp description is invalid",
                           "Probe description is invalid",
                           "Point description is invalid",
                           "Set description is invalid",
                           "Unable to open project file",
                           "Unexpected term type",
                           "Fixture index is invalid"};
    for (int code = 0; code <= 16; ++code)
        EXPECT_EQ(manager.errorText(code), QString::fromLatin1(texts[code]));
    for (int code : {-1, 17, 1000})
        EXPECT_EQ(manager.errorText(code), QStringLiteral("Undefined error"));
    // Every native is published under its name.
    const char* names[] = {"OpenKvr", "AddClampProbe", "DeleteClampProbe", "SelectSet", "DeselectSet",
                           "AddFFE", "DeleteFFE", "AddFFEToSelected", "DeleteFFEFromSelected", "AddFFEToSet",
                           "DeleteFFEFromSet", "DeleteFixture", "AddFixture", "DeleteFixtureSet", "AddFixtureSet",
                           "DeleteHolesSet", "AddHolesSet", "ClearHolesSet", "FillHolesSet", "DeleteAllFixtures",
                           "RestoreAllFixtures", "ModifyFixtureSet", "RollbackFixtureSet", "ModifyFixture",
                           "RollbackFixture"};
    for (const char* name : names)
        EXPECT_EQ(manager.evaluate(QStringLiteral("typeof ") + QString::fromLatin1(name), QString()),
                  QStringLiteral("function"))
            << name;
}

TEST(ScriptManager, TheLastManagerGoneLeavesNoneBehind)
{
    {
        kyPXTScriptManager manager;
        EXPECT_EQ(currentScriptManager, &manager);
    }
    EXPECT_EQ(currentScriptManager, nullptr);
}
