// Fastening files (".slv" hole lists), fastener commands on named holes of a
// part, and the ".slv" text and spreadsheet table written from the current
// stage, on a small hand-built stack.

#include "kySceneFixture.h"
#include "kyTestEnv.h"

#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyStage.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using kytest::addHole;
using kytest::readBytes;
using kytest::writeBytes;

namespace {

// Parts P0, P1, P2. Holes 0..13: even ones through P0 and P1 (diameter 5),
// odd ones through P1 and P2 (diameter 6). Library: fasteners F5 (4.8) and
// F6 (5.8), rivet R (4.0), fastener Wide (7.0). Default fasteners: F5 for
// the diameter-5 holes, F6 for the others. One stage, current.
struct FastenScene {
    std::unique_ptr<kyNetScene> scene = kytest::makeStackScene();
    QString slvPath;

    explicit FastenScene(const QString& tag, int holeCount = 14)
    {
        kyNetScene& s = *scene;
        s.project.partNames[0] = "P0";
        s.project.partNames[1] = "P1";
        s.project.partNames[2] = "P2";
        for (int i = 0; i < holeCount; ++i)
            addHole(s, i % 2, 10.0f * i, 0.0f, i % 2 ? 6.0f : 5.0f);
        addPrototype(kyTERM_FASTENER, "F5", 4.8f);
        addPrototype(kyTERM_FASTENER, "F6", 5.8f);
        addPrototype(kyTERM_RIVET, "R", 4.0f);
        addPrototype(kyTERM_FASTENER, "Wide", 7.0f);
        s.createDiameterGroups();
        for (kyDiameterGroup& g : s.diameterGroups)
            g.defaultFastenerName = g.diameter < 5.5f ? "F5" : "F6";
        s.applyDefaultFastenerNames();
        s.createStage("Initial stage");
        s.setCurrentStage(0);
        const QString dir = kytest::freshDir(tag);
        sessionLog.setFolder(dir);
        slvPath = dir + "/input.slv";
        unattendedPrompts().clearTranscript();
        unattendedPrompts().clearAnswers();
    }

    void addPrototype(int kind, const char* name, float diameter)
    {
        auto* p = static_cast<kyFixtureTerm*>(scene->fixtureLibrary.addNew(kind));
        p->name = QString::fromLatin1(name);
        p->diameter = diameter;
    }

    void install(const char* name, int hole)
    {
        ASSERT_TRUE(scene->installFixtureInHole(scene->fixtureLibrary.findByName(name), hole));
    }

    QString log() const { return QString::fromLatin1(readBytes(sessionLog.getFilePath())); }

    // The name of the fixture in each hole, "-" for an empty one.
    QStringList holeContents() const
    {
        QStringList out;
        for (const kyHoleTerm* h : scene->holes)
            out << (h->installedFixture ? h->installedFixture->name : QStringLiteral("-"));
        return out;
    }

    bool readSlv(const QByteArray& text)
    {
        writeBytes(slvPath, text);
        return scene->readSlvFile(slvPath);
    }
};

QStringList emptyHoles(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << "-";
    return out;
}

// ---- reading ".slv" files ----

TEST(SlvFile, ListedHolesGetTheirDefaultFastener)
{
    struct Case {
        const char* label;
        QByteArray text;
        QVector<int> filled;
        const char* said; // what was passed over, with the lines (after the file's name), in one text
    };
    const Case cases[] = {
        {"mixed separators", "3;7 ,12\r\n", {3, 7, 12}, ""},
        {"tabs and line feeds", "3\t\t7\n\n12", {3, 7, 12}, ""},
        {"fields that are no integer are ignored", "x3 3 7.0 7 12a 12 -", {3, 7, 12},
         "4 fields that are no hole number passed over: \"x3\" (line 1), \"7.0\" (line 1), \"12a\" (line 1), "
         "\"-\" (line 1)"},
        {"numbers out of range, the hole count included", "-1 14 15 13", {13},
         "3 hole numbers that name no hole of the 14 passed over: -1 (line 1), 14 (line 1), 15 (line 1)"},
        {"numbers beyond int are passed over", "99999999999 -99999999999 2", {2},
         "2 fields that are no hole number passed over: \"99999999999\" (line 1), \"-99999999999\" (line 1)"},
        {"reading stops at the first NUL", QByteArray("2 4\0 6", 6), {2, 4}, ""},
        {"leading zeros", "007", {7}, ""},
        {"an empty file", "", {}, ""},
        {"a hole listed twice holds one fastener", "5\n5", {5}, "1 hole number listed before passed over: 5 (line 2)"},
        // Each kind once, counted over LF, CR LF and a lone CR.
        {"kinds together, lines counted", "0 2\r\nx\r99\n2", {0, 2},
         "1 field that is no hole number passed over: \"x\" (line 2); 1 hole number that names no hole of the 14 "
         "passed over: 99 (line 3); 1 hole number listed before passed over: 2 (line 4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FastenScene f("slv-table");
        unattendedPrompts().clearTranscript();
        ASSERT_TRUE(f.readSlv(c.text));
        // The reader says nothing itself: its caller says the outcome once.
        EXPECT_TRUE(unattendedPrompts().transcript().isEmpty())
            << unattendedPrompts().transcript().join('\n').toStdString();
        const QString said = QString::fromLatin1(c.said);
        EXPECT_EQ(f.scene->lastFasteningLoad.passedOverText,
                  said.isEmpty() ? QString() : shownPath(f.slvPath) + QStringLiteral(": ") + said);
        QStringList expected = emptyHoles(14);
        for (int h : c.filled)
            expected[h] = h % 2 ? "F6" : "F5";
        EXPECT_EQ(f.holeContents(), expected);
        EXPECT_EQ(f.scene->stageTermCount(), c.filled.size());
        EXPECT_TRUE(f.scene->calcOutdated);
    }
}

TEST(SlvFile, ReplacesTheFastenerInTheNamedHoleOnly)
{
    FastenScene f("slv-replace");
    // Holes 2 and 4 hold fasteners of one name; hole 6 a rivet, hole 8 a
    // fastener named like no default.
    f.install("F5", 2);
    f.install("F5", 4);
    f.install("R", 6);
    f.install("Wide", 8);
    // Marks on the installed fasteners tell the old ones from new copies.
    auto forceIn = [&f](int hole) {
        const auto* t = static_cast<const kyFixtureTerm*>(f.scene->holes[hole]->installedFixture);
        return t ? t->forceN : -1.0f;
    };
    static_cast<kyFixtureTerm*>(f.scene->holes[2]->installedFixture)->forceN = 22.0f;
    static_cast<kyFixtureTerm*>(f.scene->holes[4]->installedFixture)->forceN = 44.0f;
    ASSERT_TRUE(f.readSlv("4 6 8"));
    // Hole 2 keeps its own fastener; hole 4 got a new one.
    EXPECT_EQ(forceIn(2), 22.0f);
    EXPECT_EQ(forceIn(4), 0.0f);
    EXPECT_EQ(f.holeContents().mid(2, 7),
              QStringList({"F5", "-", "F5", "-", "R", "-", "F5"}));
    EXPECT_EQ(f.scene->stageTermCount(), 4);
    for (int i = 0; i < f.scene->stageTermCount(); ++i) {
        const auto* t = static_cast<const kyFixtureTerm*>(f.scene->stageTermAt(i));
        EXPECT_EQ(f.scene->holes[t->holeIndex]->installedFixture, t);
    }
    const QString log = f.log();
    EXPECT_TRUE(log.contains("Hole #4 already had FFE. It is replaced by slv file data.")) << log.toStdString();
    EXPECT_TRUE(log.contains("Hole #8 already had FFE. It is replaced by slv file data."));
    EXPECT_FALSE(log.contains("Hole #6 already had FFE"));
    EXPECT_FALSE(log.contains("Hole #2 "));
}

// A test runner for the default-fastener dialog: assigns the defaults or not
// and ends with the given result.
int dialogResult = 0;
bool dialogAssigns = false;
int testDialog(kyNetScene* scene)
{
    if (dialogAssigns) {
        for (kyDiameterGroup& g : scene->diameterGroups)
            g.defaultFastenerName = "F5";
        scene->applyDefaultFastenerNames();
    }
    return dialogResult;
}

TEST(SlvFile, MissingDefaultFastenersAskFirstAndChangeNothingWhenStillMissing)
{
    struct Case {
        const char* label;
        bool runner;
        int result;
        bool assigns;
        bool ok;
    };
    const Case cases[] = {
        {"unattended: the dialog's default answer is no finish", false, 0, false, false},
        {"dialog cancelled after assigning", true, 1, true, false},
        {"dialog finished without assigning", true, 0, false, false},
        {"dialog finished with every default assigned", true, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FastenScene f("slv-defaults");
        f.scene->diameterGroups[1].defaultFastenerName = "NotInLibrary";
        f.scene->applyDefaultFastenerNames();
        dialogResult = c.result;
        dialogAssigns = c.assigns;
        kyNetScene::setDefaultFastenerDialogRunner(c.runner ? testDialog : nullptr);
        const bool ok = f.readSlv("0 1");
        kyNetScene::setDefaultFastenerDialogRunner(nullptr);
        EXPECT_EQ(ok, c.ok);
        const QStringList transcript = unattendedPrompts().transcript();
        const bool warned = transcript.contains("Warning: Please assign default fasteners");
        EXPECT_EQ(warned, !c.ok) << transcript.join(" | ").toStdString();
        if (c.ok) {
            EXPECT_EQ(f.holeContents().mid(0, 2), QStringList({"F5", "F5"}));
        } else {
            EXPECT_EQ(f.holeContents(), emptyHoles(14));
            EXPECT_EQ(f.scene->stageTermCount(), 0);
        }
    }
}

TEST(SlvFile, UnreadableOrOversizedFilesAndUnknownDefaultsFail)
{
    FastenScene f("slv-fail");
    EXPECT_FALSE(f.scene->readSlvFile(f.slvPath + ".missing"));

    // A file far larger than any hole list is refused before it is read.
    {
        QFile big(f.slvPath);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(big.resize(qint64(65) * 1024 * 1024));
    }
    EXPECT_FALSE(f.scene->readSlvFile(f.slvPath));
    EXPECT_EQ(f.holeContents(), emptyHoles(14));

    // A hole whose own default is not in the library stops the read there;
    // the holes before it keep their new fasteners.
    f.scene->holes[5]->setDefaultFastenerName("Gone");
    EXPECT_FALSE(f.readSlv("1 5 2"));
    QStringList expected = emptyHoles(14);
    expected[1] = "F6";
    EXPECT_EQ(f.holeContents(), expected);
}

// ---- fastener commands ----

TEST(FastenerCommand, InstallsRemovesAndLogsPerHole)
{
    struct Case {
        const char* label;
        int part;
        QStringList names;
        const char* fixture;
        bool remove;
        int count;
        QStringList contents;   // holes 0..5 afterwards
        QStringList logLines;
    };
    // Before each case: hole 0 ("Twin", P0 P1) holds R, hole 2 ("Twin",
    // P0 P1) is empty, hole 1 ("Odd", P1 P2) holds F6, the rest are empty.
    const Case cases[] = {
        {"two holes of one name through the part, one refitted", 0, {"Twin"}, "F5", false, 2,
         {"F5", "F6", "F5", "-", "-", "-"},
         {"Some fixture is already installed in the hole Twin. This fixture is replaced by new one."}},
        {"a fixture wider than the hole empties it", 1, {"Odd"}, "Wide", false, 0,
         {"R", "-", "-", "-", "-", "-"},
         {"Some fixture is already installed in the hole Odd. This fixture is replaced by new one.",
          "Cannot install fixture because its diameter is larger than the diameter of the hole Odd"}},
        {"a hole not through the part is not found", 0, {"Odd", "Hole04"}, "F5", false, 1,
         {"R", "F6", "-", "-", "F5", "-"},
         {"Cannot find a hole with name Odd for the part P0"}},
        {"reaming counts only the holes that held a fixture", 1, {"Twin", "Odd", "Hole03"}, "", true, 2,
         {"-", "-", "-", "-", "-", "-"},
         {"The hole Twin is already empty.", "The hole Hole03 is already empty."}},
        {"an unknown fixture does nothing and says nothing", 0, {"Twin"}, "Nope", false, 0,
         {"R", "F6", "-", "-", "-", "-"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FastenScene f("command", 6);
        f.scene->holes[0]->name = "Twin";
        f.scene->holes[2]->name = "Twin";
        f.scene->holes[1]->name = "Odd";
        f.install("R", 0);
        f.install("F6", 1);
        bool warnings = c.logLines.isEmpty();  // the call must set it
        const int count = f.scene->runFastenerCommand(c.part, c.names, c.fixture, c.remove, warnings);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(f.holeContents(), c.contents);
        EXPECT_EQ(warnings, !c.logLines.isEmpty());
        const QString log = f.log();
        for (const QString& line : c.logLines)
            EXPECT_TRUE(log.contains(line + "\r\n")) << line.toStdString() << "\n" << log.toStdString();
        if (c.logLines.isEmpty()) {
            EXPECT_TRUE(log.isEmpty()) << log.toStdString();
        }
        for (int i = 0; i < f.scene->stageTermCount(); ++i) {
            const auto* t = static_cast<const kyFixtureTerm*>(f.scene->stageTermAt(i));
            EXPECT_EQ(f.scene->holes[t->holeIndex]->installedFixture, t);
        }
    }
}

// ---- texts written from the current stage ----

TEST(FasteningTexts, SlvListsOnlyFastenersAndReadsBack)
{
    FastenScene f("slv-text");
    EXPECT_EQ(f.scene->slvText(), QByteArray());
    f.install("F5", 12);
    f.install("F6", 3);
    f.install("F6", 7);
    f.install("R", 4);
    EXPECT_EQ(f.scene->slvText(), QByteArray("3 7 12 "));

    FastenScene g("slv-text-back");
    ASSERT_TRUE(g.readSlv(f.scene->slvText()));
    EXPECT_EQ(g.scene->slvText(), QByteArray("3 7 12 "));
}

TEST(FasteningTexts, SpreadsheetTableListsEachPartsFixturesAndEmptyHoles)
{
    FastenScene f("table", 5);
    // Holes 0, 2, 4 through P0 P1; 1, 3 through P1 P2.
    f.scene->holes[0]->name = "A";
    f.scene->holes[1]->name = "B";
    f.scene->holes[2]->name = QString::fromLatin1("C\xe9");  // 8-bit name written as one byte
    f.scene->holes[3]->name = "D";
    f.scene->holes[4]->name = "E";
    f.install("F5", 0);
    f.install("R", 2);
    f.install("F6", 3);
    f.install("F5", 4);
    const QByteArray expected =
        "Full number of installed fixtures;4\r\n"
        "Full number of holes;5\r\n"
        "\r\n"
        "Part:;P0\r\n"
        "Fixture name:;F5\r\n;A\r\n;E\r\n"
        "Fixture name:;R\r\n;C\xe9\r\n"
        "Num of fixtures:;3\r\n"
        "Empty holes:\r\n"
        "Num of empty holes:; 0\r\n"
        "\r\n"
        "Part:;P1\r\n"
        "Fixture name:;F5\r\n;A\r\n;E\r\n"
        "Fixture name:;R\r\n;C\xe9\r\n"
        "Fixture name:;F6\r\n;D\r\n"
        "Num of fixtures:;4\r\n"
        "Empty holes:\r\n;B\r\n"
        "Num of empty holes:; 1\r\n"
        "\r\n"
        "Part:;P2\r\n"
        "Fixture name:;F6\r\n;D\r\n"
        "Num of fixtures:;1\r\n"
        "Empty holes:\r\n;B\r\n"
        "Num of empty holes:; 1\r\n"
        "\r\n";
    EXPECT_EQ(f.scene->fastenerTableText(), expected);
}

} // namespace
