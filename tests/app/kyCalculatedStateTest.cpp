// The window calls the shown results current only in the state they were
// calculated for, whatever step of the undo stack leads there: another
// state at the index the calculation was made at is out of date, a return
// to the calculated state by Undo or Redo (through another step with the
// same effect too) is current again. Undo and Redo solve nothing, and a
// save writes the displacements of a Calculate of the state it saves, or
// none.

#include "kyGeneratedWindow.h"
#include "kySavedResults.h"

#include "arrangement/kyArrangeInstaller.h"
#include "assembly/kyFixtureLibrary.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "commands/kyCommandAddFFE.h"
#include "commands/kyCommandDelAllFixtures.h"
#include "dialogs/kyCustomizeMultinet.h"
#include "dialogs/kyCustomizeSolver.h"
#include "workspace/kyToolBar.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QStatusBar>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kybatchtest;

namespace {

// The holes with a fixture installed, in hole order.
QVector<int> fastenedHoles(const kyNetScene& s)
{
    QVector<int> out;
    for (int i = 0; i < s.holes.size(); ++i)
        if (s.holes.at(i)->installedFixture)
            out.append(i);
    return out;
}

// Every displacement component of the default net's nodes.
std::vector<double> displacements(const kyNetScene& s)
{
    std::vector<double> out;
    for (int node : s.getCalcNetSet()->defaultNet()->nodes) {
        const kyV3d& u = s.complexNodes.at(node).displacement;
        out.insert(out.end(), {double(u.x), double(u.y), double(u.z)});
    }
    return out;
}

// The first empty hole of this size.
int emptyHole(const kyNetScene& s, float size)
{
    for (int h = 0; h < s.holes.size(); ++h)
        if (!s.holes.at(h)->installedFixture && s.holes.at(h)->size == size)
            return h;
    return -1;
}

} // namespace

TEST(CalculatedState, ResultsAreCurrentOnlyInTheStateTheyWereCalculatedFor)
{
    const struct {
        const char* tag;
        QStringList args;
    } projects[] = {
        {"calcstate-grid", {QStringLiteral("--grid=10x8"), QStringLiteral("--nets=2"), QStringLiteral("--seed=3800")}},
        {"calcstate-plates",
         {QStringLiteral("--plates=3"), QStringLiteral("--fixed=0"), QStringLiteral("--seed=3801")}},
    };
    // The steps: 1 an arrangement step that empties the first half of the
    // holes fastened at the open, 2 one that empties the second half, C
    // Calculate, U and R the window's Undo and Redo.
    const struct {
        const char* steps;
        bool current; // the results afterwards
    } rows[] = {
        // The calculated index holds another state.
        {"1CU21U", false},
        {"1CU21UUR", false},
        {"1CU21URU", false},
        // Back to the calculated state.
        {"1CUR", true},
        {"1C2U", true},
        {"C12UU", true},
        {"1CU21UUR1", false},
        // The same state through another step at the index.
        {"1CU1UR", true},
        {"1CU21UU1UR", true},
        // Calculated again elsewhere: the first state no longer is.
        {"1CU2CUR", true},
        {"1CU2CU", false},
        {"1CU2CUR1U", true},
    };
    for (const auto& p : projects) {
        int n = 0;
        for (const auto& row : rows) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(p.args.join(' '), QLatin1String(row.steps)).toStdString());
            GeneratedWindow w(QStringLiteral("%1-%2").arg(QLatin1String(p.tag)).arg(++n), p.args);
            ASSERT_TRUE(w.scene());
            kyWinMain* win = w.window;
            kyNetScene& s = *w.scene();
            const QVector<int> fastened = fastenedHoles(s);
            ASSERT_GE(fastened.size(), 4);
            const QVector<int> first = fastened.mid(0, fastened.size() / 2);
            const QVector<int> second = fastened.mid(fastened.size() / 2);
            const kyCalcNetSet* nets = s.getCalcNetSet();
            ASSERT_NE(nets, nullptr);
            for (const char* c = row.steps; *c; ++c) {
                const int solves = nets->solveCounter;
                switch (*c) {
                case '1': kyArrangeInstaller::replace(s, first, {}); break;
                case '2': kyArrangeInstaller::replace(s, second, {}); break;
                case 'C':
                    win->onActionCalculate();
                    ASSERT_EQ(win->toolBar->calcState(), 0);
                    break;
                case 'U':
                case 'R':
                    if (*c == 'U')
                        win->onActionUndo();
                    else
                        win->onActionRedo();
                    EXPECT_EQ(nets->solveCounter, solves) << "Undo and Redo solve nothing";
                    break;
                }
            }
            EXPECT_EQ(s.calcOutdated, !row.current);
            EXPECT_EQ(win->toolBar->calcState(), row.current ? 0 : 1) << "the Calculate button";
            if (row.steps[qstrlen(row.steps) - 1] == 'U' || row.steps[qstrlen(row.steps) - 1] == 'R') {
                const QString said = win->statusBar()->currentMessage();
                EXPECT_TRUE(said.endsWith(row.current ? QStringLiteral("; the results shown are current")
                                                      : QStringLiteral("; the results are out of date (Calculate)")))
                    << qPrintable(said);
            }
            // A save writes the displacements of the state it saves, or
            // none while they are out of date.
            win->onActionSaveProject();
            const SavedResults saved = compareSavedResults(s, w.dir);
            ASSERT_TRUE(saved.failure.isEmpty()) << qPrintable(saved.failure);
            ASSERT_GT(saved.rows, 0);
            EXPECT_EQ(saved.withResults, row.current ? saved.rows : 0);
            EXPECT_EQ(saved.differing, 0) << saved.differing << " of " << saved.withResults
                                          << " saved rows differ from a Calculate of the saved state";
        }
    }
}

// A Calculate of an unchanged state gives the same answer, in two and three
// dimensions, with and without friction: every fixture deleted, then a
// fastener wider than its hole (a 4.8 mm one in a 3.2 mm hole: no
// clearance) and one narrower (3.2 in 4.8: 1.6 mm of clearance) added.
// The second Calculate solves again (a calculation asked for, the state
// unchanged) from the friction state the first one settled on, and gives
// the first one's displacements and friction state; both are current.
TEST(CalculatedState, ACalculateOfTheSameStateGivesTheSameAnswer)
{
    const struct {
        bool threeD;
        bool friction;
        int nets; // 2: a further net solved after the default one
    } rows[] = {{false, false, 1}, {true, false, 1}, {true, true, 1}, {true, true, 2}};
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(QStringLiteral("3D %1, friction %2, nets %3").arg(row.threeD).arg(row.friction).arg(row.nets)
                         .toStdString());
        GeneratedWindow w(QStringLiteral("same-state-%1").arg(++n),
                          {QStringLiteral("--plates=3"), QStringLiteral("--gap-files=0"),
                           QStringLiteral("--no-reference"), QStringLiteral("--3d"),
                           QStringLiteral("--nets=%1").arg(row.nets), QStringLiteral("--seed=7262")});
        ASSERT_TRUE(w.scene());
        kyNetScene& s = *w.scene();
        {
            kyCustomizeSolver page;
            if (row.threeD)
                page.m_chk3D->click();
            if (row.friction)
                page.m_chkFriction->click();
        }
        if (row.nets > 1) {
            kyCustomizeMultinet page;
            page.m_radioPrecise->click();
        }
        ASSERT_EQ(s.solveSettings.solve3d, row.threeD);
        ASSERT_EQ(s.solveSettings.friction, row.friction);
        w.window->undoStack->push(new kyCommandDelAllFixtures);
        const int wide = s.fixtureLibrary.indexOfName(QStringLiteral("PG-48-25-"));
        const int narrow = s.fixtureLibrary.indexOfName(QStringLiteral("PG-32-15-"));
        ASSERT_GE(wide, 0);
        ASSERT_GE(narrow, 0);
        const int small = emptyHole(s, 3.2f);
        const int large = emptyHole(s, 4.8f);
        ASSERT_GE(small, 0);
        ASSERT_GE(large, 0);
        w.window->undoStack->push(new kyCommandAddFFE(*s.fixtureLibrary.termAt(wide), small, wide));
        w.window->undoStack->push(new kyCommandAddFFE(*s.fixtureLibrary.termAt(narrow), large, narrow));
        ASSERT_EQ(s.stageTermCount(), 2);

        const kyCalcNetSet* nets = s.getCalcNetSet();
        w.window->onActionCalculate();
        ASSERT_TRUE(w.window->takeFailures().isEmpty());
        ASSERT_TRUE(s.resultsCurrent()) << nets->lastMessage.toStdString();
        EXPECT_EQ(nets->lastStatus, kyCalcNetSet::Solved) << "the friction passes settle: "
                                                          << nets->lastMessage.toStdString();
        EXPECT_EQ(w.window->toolBar->calcState(), 0);
        const std::vector<double> first = displacements(s);
        const QVector<kyFrictionRecord> records = s.currentStagePtr()->frictionStates;
        double scale = 0.0;
        for (double v : first)
            scale = std::max(scale, std::fabs(v));
        ASSERT_GT(scale, 0.0);

        s.setCalcOutdated(true);
        ASSERT_FALSE(s.resultsCurrent()) << "a calculation asked for";
        const int solves = nets->solveCounter;
        w.window->onActionCalculate();
        ASSERT_TRUE(w.window->takeFailures().isEmpty());
        EXPECT_GT(nets->solveCounter, solves) << "solved again";
        EXPECT_TRUE(s.resultsCurrent());
        EXPECT_EQ(nets->lastStatus, kyCalcNetSet::Solved) << nets->lastMessage.toStdString();
        const std::vector<double> second = displacements(s);
        ASSERT_EQ(second.size(), first.size());
        double worst = 0.0;
        for (size_t i = 0; i < first.size(); ++i)
            worst = std::max(worst, std::fabs(second[i] - first[i]));
        EXPECT_LE(worst, 1e-9 * scale) << "of the largest displacement " << scale;
        const QVector<kyFrictionRecord> again = s.currentStagePtr()->frictionStates;
        ASSERT_EQ(again.size(), records.size());
        for (int k = 0; k < records.size(); ++k) {
            EXPECT_EQ(again.at(k).componentU, records.at(k).componentU) << k;
            EXPECT_EQ(again.at(k).componentV, records.at(k).componentV) << k;
            EXPECT_EQ(again.at(k).clearance, records.at(k).clearance) << k;
            EXPECT_EQ(again.at(k).active, records.at(k).active) << k;
        }
    }
}
