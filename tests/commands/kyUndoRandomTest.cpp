// Seeded random sessions of every edit command, with undo and redo
// interleaved, on generated projects: after every step the scene's
// invariants hold; after every undo the scene is what it was before that
// command's redo, and after every redo what the first redo made; undoing
// everything gives back the scene as it was opened.

#ifdef KYLN_HAVE_PROJGEN

#include "kyOpenedProject.h"
#include "kyRandomEdits.h"
#include "kySceneEquality.h"
#include "kySceneInvariants.h"
#include "kySceneState.h"

#include "common/kyRandom.h"

#include <QSet>
#include <QUndoStack>

#include <cstdio>

#include <gtest/gtest.h>

using namespace kytest;

namespace {

void runSession(const QString& tag, const QStringList& args, unsigned seed, int steps)
{
    SCOPED_TRACE(QStringLiteral("%1 seed %2").arg(args.join(' ')).arg(seed).toStdString());
    OpenedProject p;
    ASSERT_TRUE(p.open(tag, args));
    QuietPrompts quiet;
    kyNetScene& s = *p.scene;
    const QString opened = sceneStateText(s);
    const int floor = s.holes.size() * 2 / 3;
    QUndoStack stack;
    // The scene before and after the first redo of the command at each
    // index of the stack.
    QVector<QString> before, after;
    kySrand(seed);
    int counts[4] = {0, 0, 0, 0};
    double termSum = 0, holeSum = 0;
    for (int step = 0; step < steps; ++step) {
        const int index = stack.index();
        const QString now = sceneStateText(s);
        const char what = randomStep(s, stack, floor);
        termSum += s.stageTermCount();
        holeSum += s.holes.size();
        const std::string invariants = checkInvariants(s);
        ASSERT_EQ(invariants, "") << "step " << step << " " << what;
        switch (what) {
        case 'p':
            ++counts[0];
            before.resize(index);
            after.resize(index);
            before.append(now);
            after.append(sceneStateText(s));
            break;
        case 'u':
            ++counts[1];
            ASSERT_TRUE(sameSceneState(before.at(stack.index()), sceneStateText(s))) << "undo at step " << step;
            break;
        case 'r':
            ++counts[2];
            ASSERT_TRUE(sameSceneState(after.at(stack.index() - 1), sceneStateText(s))) << "redo at step " << step;
            break;
        default:
            ++counts[3];
            break;
        }
    }
    EXPECT_GT(counts[0], steps / 5);
    EXPECT_GT(counts[1], steps / 10);
    EXPECT_GT(counts[2], steps / 20);
    // Every kind of statement was written.
    QSet<QString> kinds;
    for (const QString& st : p.services.statements)
        kinds.insert(st.left(st.indexOf(QLatin1Char('('))));
    EXPECT_GE(kinds.size(), 22) << QStringList(kinds.values()).join(' ').toStdString();
    std::fprintf(stderr, "%d pushes, %d undos, %d redos, %d statements, %.1f terms, %.1f holes\n", counts[0],
                 counts[1], counts[2], int(p.services.statements.size()), termSum / steps, holeSum / steps);
    while (stack.canUndo()) {
        stack.undo();
        ASSERT_EQ(checkInvariants(s), "");
    }
    EXPECT_TRUE(sameSceneState(opened, sceneStateText(s)));
    // And by the project's own comparison, against the project opened again.
    std::unique_ptr<kyNetScene> again = openProject(p.path);
    ASSERT_TRUE(again);
    EXPECT_TRUE(scenesEqual(*again, s));
}

} // namespace

TEST(UndoRandom, EveryCommandUndoneAndRedoneKeepsTheScene)
{
    runSession(QStringLiteral("undo-random"), {QStringLiteral("--grid=13x7")}, 1, 600);
    runSession(QStringLiteral("undo-random3"), {QStringLiteral("--plates=3"), QStringLiteral("--nets=2")}, 7, 400);
}

// The long run (CTest entry "commands_slow", label slow).
TEST(UndoRandomSlow, ThousandsOfStepsOnSeveralProjects)
{
    const QStringList variants[] = {{QStringLiteral("--grid=17x9")},
                                    {QStringLiteral("--plates=3"), QStringLiteral("--nets=2")},
                                    {QStringLiteral("--grid=9x9"), QStringLiteral("--nets=3")}};
    unsigned seed = 100;
    for (const QStringList& args : variants)
        for (int k = 0; k < 2; ++k)
            runSession(QStringLiteral("undo-slow"), args, seed++, 5000);
}

#endif // KYLN_HAVE_PROJGEN
