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
#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNetSet.h"
#include "workspace/kyToolBar.h"

#include <QStatusBar>
#include <QUndoStack>

#include <gtest/gtest.h>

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
