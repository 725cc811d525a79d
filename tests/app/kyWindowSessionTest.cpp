// Seeded random sessions in the main window over every action that changes
// the fixtures, holes, stages or the project: the edit commands, the edit
// dialogs of single terms and holes and the group edit dialogs answered as
// a user does (a part row chosen, OK with nothing typed, a value typed,
// Cancel, Remove), Load fastenings (a hole list, and
// an installed-fixtures file of the stage, which puts every clamp and probe
// in twice), Load fastenings for order (a file of the stage as opened or as
// it is, or a file that is refused), deletes of one of two equal terms, Run
// fastening command, the arrangement tools (called directly, or as the
// window runs them, which calculates afterwards), Calculate, saves, new /
// copy / switch / delete stage, close and reopen, and a script's OpenKvr,
// with undo and redo between them (the stack's, and the window's Undo and
// Redo); calculating sessions draw the edits, arrangement steps, Undo and
// Redo, Calculate and saves only, and some of them also a command's
// statement run as a script from the Script tab, a value of the fastening
// library changed and applied (then saved, and the project opened again:
// the library is no step of the history and no statement of the log) and
// a clamp and a probe loaded. After each session
// (a) undoing everything gives back the project as its history began (as
//     opened, or as the last action that starts a new history left it), and
//     each redo the project as it was after that step;
// (b) the session's script log, run on a copy of the project as the log's
//     opens read it, gives the project that the session saved, by value and
//     file by file, byte for byte, the results included: the replayed
//     project is calculated when the session's results were current at the
//     save (the log holds no calculation), and a save writes results only
//     when they are current.
// (c) at every save, the displacements and the clamps' results saved are
//     those of a fresh Calculate of the project saved, and a save while the
//     results are out of date writes none of them; the probes' results shown
//     while they are current are those of a fresh Calculate too.

#include "kyBatchTestSupport.h"
#include "kyGenProject.h"
#include "kySavedResults.h"
#include "kyOpenedProject.h"
#include "kyRandomEdits.h"
#include "kySceneInvariants.h"
#include "kySceneState.h"
#include "kyTestEnv.h"
#include "kyTestServices.h"

#include "app/kyPickEdits.h"
#include "app/kyWinMain.h"
#include "arrangement/kyArrangeByGap.h"
#include "arrangement/kyArrangeByNumber.h"
#include "arrangement/kyArrangeByNumberInstalled.h"
#include "assembly/kyClampTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kyRandom.h"
#include "dialogs/kyWinDialogClampUpdate.h"
#include "dialogs/kyWinDialogFFEUpdate.h"
#include "dialogs/kyLibraryTable.h"
#include "dialogs/kyWinDialogHoleUpdate.h"
#include "dialogs/kyWinDialogLibrary.h"
#include "dialogs/kyWinDialogProbeUpdate.h"
#include "common/kySessionLog.h"
#include "scripting/kyDialogScript.h"
#include "scripting/kyPXTScriptManager.h"
#include "scripting/kyScriptLog.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyWinTreeOperation.h"
#include "workspace/kyWinWork.h"

#include <QDir>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidgetItem>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace kybatchtest;

namespace {

int r(int n)
{
    return n > 0 ? kyRand() % n : 0;
}

// The scene's state without the results of the last calculation (a hole's
// gap, a clamp's or probe's result), which no undo takes back and no
// statement sets.
QString state(const kyNetScene& scene)
{
    static const QRegularExpression results(QStringLiteral(" (gap|result)=[^ ]+"));
    return kytest::sceneStateText(scene, false).remove(results);
}

// Copies every file below the folder to the same place below the copy, but
// for the calculation's caches.
bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = file.mid(from.size() + 1);
        if (name.startsWith(QStringLiteral("calc_tmp/")) || name.startsWith(QStringLiteral("calc_gap/")))
            continue;
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}

// The window's edit dialogs of single terms and holes answered at random as
// a user does: the real dialog built on the window's copy, a field typed or
// not, and a button pressed (or the dialog closed).
class DialogAnswers : public kyPickEdits
{
public:
    using kyPickEdits::kyPickEdits;

    // The next dialog answers Remove.
    bool remove = false;
    QString done;

    int execTermEdit(kyThroughConnectionTerm& term, kyThroughConnectionTerm* installed) override
    {
        const std::unique_ptr<kyFixtureEditDialog> dialog = termEditDialog(term);
        if (!dialog)
            return Cancel;
        dialog->setShownItem(installed);
        return answer(*dialog);
    }

    int execHoleEdit(kyHoleTerm& hole, int& mask) override
    {
        kyWinDialogHoleUpdate dialog(&hole, window);
        const int result = answer(dialog);
        mask = result == Ok ? dialog.fieldMaskChanged : 0;
        return result;
    }

    int execGroupEdit(const QVector<kyThroughConnectionTerm*>& terms, kyThroughConnectionTerm& edited,
                      int& mask) override
    {
        mask = 0;
        const std::unique_ptr<kyFixtureEditDialog> dialog = groupEditDialog(terms, edited.type);
        if (!dialog)
            return Cancel;
        const int result = answer(*dialog);
        if (result == Ok)
            takeGroupEdit(*dialog, edited, mask);
        return result;
    }

private:
    static void type(QDialog& dialog, const char* name, const QString& text)
    {
        if (auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(name)))
            if (field->isEnabled())
                field->setText(text);
    }

    int answer(kyFixtureEditDialog& dialog)
    {
        const int roll = remove ? 99 : r(8);
        remove = false;
        done += QString::number(roll);
        if (roll == 99 || roll == 7)
            return Remove;
        if (roll == 6)
            return Cancel;
        // A group's part row: one at random, or left as it opened.
        if (dialog.isGroup)
            for (const char* name : {"m_comboForce", "m_comboPartToDrill"})
                if (auto* rows = dialog.findChild<QComboBox*>(QString::fromLatin1(name)))
                    if (rows->count() > 0 && r(3) != 0)
                        rows->setCurrentIndex(r(rows->count()));
        // What is typed: nothing (rolls 0 to 2), a force, a name, a diameter.
        if (roll == 3) {
            type(dialog, "m_forceNormal", QString::number(r(900)));
            type(dialog, "m_force_Z", QString::number(r(900) - 450));
        } else if (roll == 4) {
            type(dialog, "m_name", hostile());
        } else if (roll == 5) {
            type(dialog, "m_D", QStringLiteral("%1").arg(2.5 + 0.5 * r(8)));
        }
        // OK: the hole's and the probe's Update closes them, the others'
        // OK updates and closes.
        auto ok = [&dialog]() {
            if (dialog.metaObject()->indexOfSlot("onPressedOK()") >= 0)
                QMetaObject::invokeMethod(&dialog, "onPressedOK");
            else
                QMetaObject::invokeMethod(&dialog, "onPressedUpdate");
        };
        // Update first (rolls 1 and 2), then OK, or the dialog closed (2).
        if (roll == 1 || roll == 2)
            QMetaObject::invokeMethod(&dialog, "onPressedUpdate");
        if (roll != 2 && dialog.result() != kyFixtureEditDialog::Apply)
            ok();
        return dialog.result() == kyFixtureEditDialog::Apply ? Ok : Cancel;
    }

    static QString hostile()
    {
        const QStringList& names = kytest::hostileNames();
        return r(3) == 0 ? QStringLiteral("Typed%1").arg(r(100)) : names.at(r(names.size()));
    }
};

// The files of the project folder `replayed` that differ from those of the
// same name in `session`, with the first place they differ. Left out: the
// caches the calculation writes (factors, the gap files of each run), which
// follow the runs made and not the project, and the files the session's
// steps read (which it rewrites as it goes).
QStringList differentFiles(const QString& replayed, const QString& session)
{
    static const QStringList inputs = {QStringLiteral("command.dat"), QStringLiteral("stage.dat"),
                                       QStringLiteral("list.slv"),    QStringLiteral("order.dat"),
                                       QStringLiteral("spoilt.dat"),  QStringLiteral("pair.dat"),
                                       QStringLiteral("open.js"),     QStringLiteral("statement.js")};
    QStringList out;
    QDirIterator it(replayed, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = file.mid(replayed.size() + 1);
        if (name.startsWith(QStringLiteral("calc_tmp/")) || name.startsWith(QStringLiteral("calc_gap/"))
            || name.endsWith(QStringLiteral(".log")) || inputs.contains(name))
            continue;
        const QByteArray a = readFile(file);
        const QByteArray b = readFile(session + QLatin1Char('/') + name);
        if (a == b)
            continue;
        int at = 0;
        while (at < a.size() && at < b.size() && a.at(at) == b.at(at))
            ++at;
        const int from = std::max(0, at - 8);
        out.append(QStringLiteral("%1 at byte %2 of %3/%4 (%5 / %6)")
                       .arg(name)
                       .arg(at)
                       .arg(a.size())
                       .arg(b.size())
                       .arg(QString::fromLatin1(a.mid(from, 24).toHex(' ')), QString::fromLatin1(b.mid(from, 24).toHex(' '))));
    }
    return out;
}

// The clamps and probes of every stage, in stage and term order: the view
// shows the value of the shown result field at each, which the stages file
// keeps for the clamps and no statement of the log carries.
QVector<kyThroughConnectionTerm*> shownTerms(kyNetScene& scene)
{
    QVector<kyThroughConnectionTerm*> out;
    for (kyStage* stage : scene.stages)
        for (int i = 0; i < stage->termCount(); ++i) {
            kyThroughConnectionTerm* t = stage->termAt(i);
            if (dynamic_cast<kyClampTerm*>(t) || dynamic_cast<kyProbeTerm*>(t))
                out.append(t);
        }
    return out;
}

float& shownValue(kyThroughConnectionTerm* t)
{
    if (auto* c = dynamic_cast<kyClampTerm*>(t))
        return c->result;
    return static_cast<kyProbeTerm*>(t)->result;
}

// An installed-fixtures file of a clamp, with forces across its normal,
// and a probe, both at the hole.
QByteArray clampAndProbe(const kyHoleTerm& hole)
{
    auto vec = [](const kyV3d& v) {
        return QByteArray::number(double(v.x)) + ", " + QByteArray::number(double(v.y)) + ", "
               + QByteArray::number(double(v.z));
    };
    auto block = [&](const char* kind, const char* name, const QByteArray& perPart, const QByteArray& tail) {
        QByteArray b = QByteArray("type=") + kind + "\r\nname=" + name + "\r\nnormal=0, 0, 1\r\npivotPosition="
                       + vec(hole.startPositions.value(0)) + "\r\nnumParts="
                       + QByteArray::number(hole.partIndices.size()) + "\r\n";
        for (int k = 0; k < hole.partIndices.size(); ++k)
            b += "partIndex=" + QByteArray::number(hole.partIndices.at(k)) + "\r\nposStart="
                 + vec(hole.startPositions.at(k)) + "\r\nposEnd=" + vec(hole.endPositions.value(k)) + "\r\n";
        for (int k = 0; k < hole.partIndices.size(); ++k)
            b += perPart;
        return b + tail;
    };
    return "numFixtures=2\r\n" + block("PROBE", "Probe06", QByteArray(), QByteArray())
           + block("CLAMP", "Clamp07", "force=1.23, -2.5, 250.12\r\n", "thickness=1\r\n");
}

class Session
{
public:
    Session(const QString& tag, const QStringList& args, unsigned seed, bool calculating, bool scripted)
        : m_seed(seed), m_calculating(calculating), m_scripted(scripted)
    {
        unattendedPrompts().clearAnswers();
        m_tag = tag;
        m_gen = generate(tag, args, m_dir);
        m_fresh = kytest::freshDir(tag + QStringLiteral("-fresh"));
        m_logOpens = QStringList{snapshot()};
        m_path = m_dir + QStringLiteral("/proj.kvr");
        sessionLog.setFolder(m_dir);
        m_window = new kyWinMain;
        m_window->setupWindow();
        m_window->tempFolder = kytest::freshDir(tag + QStringLiteral("-temp"));
        m_window->scriptLogEnabled = true;
        delete m_window->pickEdits;
        m_answers = new DialogAnswers(m_window);
        m_window->pickEdits = m_answers;
        m_window->onActionOpenProject(m_path);
        m_orderFile = m_dir + QStringLiteral("/order.dat");
        if (scene())
            scene()->writeInstalledFixtures(m_orderFile);
        // The same file with a value that is no number: refused.
        QByteArray spoilt = readFile(m_orderFile);
        const int pivot = spoilt.indexOf("pivotPosition=");
        if (pivot >= 0)
            spoilt.insert(spoilt.indexOf(',', pivot), 'x');
        m_spoiltFile = m_dir + QStringLiteral("/spoilt.dat");
        writeFile(m_spoiltFile, spoilt);
        m_pairFile = m_dir + QStringLiteral("/pair.dat");
        if (scene() && !scene()->holes.isEmpty())
            writeFile(m_pairFile, clampAndProbe(*scene()->holes.first()));
        newHistory();
    }
    ~Session()
    {
        unattendedPrompts().clearAnswers();
        delete m_window;
    }

    bool opened() const { return m_gen && scene(); }
    kyNetScene* scene() const { return m_window->currentScene(); }

    // One random action; its letter.
    char step()
    {
        kyNetScene* s = scene();
        const QString before = state(*s);
        const int index = m_window->undoStack->index();
        const int count = m_window->undoStack->count();
        const QString base = m_base;
        unattendedPrompts().clearAnswers();
        int roll = r(100);
        // A calculating session draws edits, arrangement steps, Undo and
        // Redo, Calculate and saves only, with more of the last four.
        if (m_calculating) {
            const int k = r(m_scripted ? 47 : 40);
            roll = k < 16 ? r(33) : k < 26 ? 33 + r(5) : k < 32 ? 38 + r(4) : k < 34 ? 42 + r(3) : k < 40 ? 74 + r(7)
                 : k < 43 ? scriptedStatement : k < 45 ? libraryApply : 56 + r(4);
        }
        char what = 'p';
        if (roll == scriptedStatement) {
            what = runStatement() ? 'x' : '-';
        } else if (roll == libraryApply) {
            what = 'L';
            applyLibraryValue();
        } else if (roll < 33) {
            what = kytest::randomStep(*s, *m_window->undoStack, s->holes.size() * 2 / 3);
        } else if (roll < 38) {
            // The window's Undo and Redo, as the tool bar runs them.
            what = r(2) == 0 ? 'u' : 'r';
            if (what == 'u')
                m_window->onActionUndo();
            else
                m_window->onActionRedo();
        } else if (roll < 42) {
            what = 'C';
            m_window->onActionCalculate();
        } else if (roll < 45) {
            what = 'S';
            saveAndCheck();
            newHistory();
        } else if (roll < 52) {
            what = 'l';
            loadHoleList();
        } else if (roll < 56) {
            what = 'o';
            loadForOrder();
        } else if (roll < 60) {
            // Every clamp and probe of the stage twice, or a file loaded
            // before once more (its terms then equal those it gave before):
            // the stage's or one of a clamp and a probe.
            what = 'D';
            QString file = m_dir + QStringLiteral("/stage.dat");
            const int which = r(3);
            if (which == 2)
                file = m_pairFile;
            else if (which == 0 || !QFileInfo::exists(file))
                s->writeInstalledFixtures(file);
            unattendedPrompts().queueAnswer(file);
            m_window->onActionLoadFastenings();
        } else if (roll < 66) {
            if (r(3) == 0)
                what = editGroupInDialog() ? 'g' : '-';
            else
                what = editInDialog() ? 'e' : '-';
        } else if (roll < 69) {
            what = deleteOneOfTwoEqual() ? 'x' : '-';
        } else if (roll < 74) {
            what = 'f';
            runFastenerCommand();
        } else if (roll < 81) {
            what = 'a';
            arrange();
        } else if (roll < 92) {
            what = 's';
            if (stageAction())
                newHistory();
        } else if (roll < 96) {
            what = 'c';
            unattendedPrompts().queueAnswer(int(kyPromptService::Close));
            m_window->onActionCloseProject();
            EXPECT_EQ(scene(), nullptr);
            // The open starts a new script log, which replays from the
            // project as this open reads it.
            m_logOpens = QStringList{snapshot()};
            m_window->onActionOpenProject(m_path);
            newHistory();
        } else {
            what = 'k';
            // The script's open is a statement of the log.
            m_logOpens.append(snapshot());
            scriptOpen();
            newHistory();
        }
        // An open seeds the generator from the clock: the session goes on
        // from a seed of its own.
        if (what == 'c' || what == 'k' || what == 'L')
            kySrand(m_seed * 7919u + unsigned(++m_opens));
        unattendedPrompts().clearAnswers();
        m_window->takeFailures();
        // What changed the project is an undo step, or a new history began.
        if (scene() && m_base == base && state(*scene()) != before) {
            EXPECT_TRUE(m_window->undoStack->index() != index || m_window->undoStack->count() != count)
                << "action " << what << " changed the project outside the undo history: "
                << kytest::sameSceneState(before, state(*scene())).message();
        }
        return what;
    }

    // (a): everything undone gives the project as its history began, and
    // each redo the project as that step left it.
    void undoAndRedoAll()
    {
        QUndoStack* stack = m_window->undoStack;
        const QString end = state(*scene());
        const int endIndex = stack->index();
        // The project before each undo, to meet again after the redo.
        QStringList done;
        while (stack->canUndo()) {
            done.prepend(state(*scene()));
            stack->undo();
            ASSERT_EQ(kytest::checkInvariants(*scene()), "");
        }
        EXPECT_TRUE(kytest::sameSceneState(m_base, state(*scene())));
        while (stack->index() < endIndex) {
            stack->redo();
            EXPECT_TRUE(kytest::sameSceneState(done.value(stack->index() - 1), state(*scene())))
                << "redo of " << stack->text(stack->index() - 1).toStdString();
        }
        EXPECT_TRUE(kytest::sameSceneState(end, state(*scene())));
    }

    // (c) at a save: the displacements saved are those of a Calculate of
    // the state saved, and there are none when the results were out of date.
    bool resultsCurrent() const
    {
        return scene() && scene()->resultsCurrent();
    }
    // The probes' results the window shows now: those of the results held
    // when they are current, else none to compare.
    QVector<float> heldProbes(bool current) const
    {
        if (!current)
            return {};
        scene()->refreshTermValues();
        return heldTermValues(*scene(), kyTERM_PROBE);
    }
    void checkSavedResults(bool current, const QVector<float>& probes)
    {
        const SavedResults saved = compareSavedResults(*scene(), m_dir);
        ++(current ? m_savesWithResults : m_savesWithout);
        ASSERT_TRUE(saved.failure.isEmpty()) << qPrintable(saved.failure);
        EXPECT_EQ(saved.withResults, current ? saved.rows : 0);
        EXPECT_EQ(saved.differing, 0) << saved.differing << " of " << saved.withResults
                                      << " saved rows differ from a Calculate of the saved state";
        // Out of date: no clamp's result written. Current: every clamp's
        // result and the probes' compared with a fresh Calculate (which
        // makes the results current: only where there is one to compare).
        const QVector<float> clamps = savedClampResults(m_dir + QStringLiteral("/proj_stages.bin"));
        if (!current) {
            EXPECT_EQ(std::count_if(clamps.begin(), clamps.end(),
                                    [](float v) { return v != kyThroughConnectionTerm::notComputed; }),
                      0)
                << "clamps' results saved out of date";
            return;
        }
        if (clamps.isEmpty() && probes.isEmpty())
            return;
        const SavedTermResults terms =
            compareSavedTermResults(*scene(), m_dir + QStringLiteral("/proj_stages.bin"), probes);
        ASSERT_TRUE(terms.failure.isEmpty()) << qPrintable(terms.failure);
        EXPECT_EQ(terms.written, terms.clamps) << "clamps' results not written while current";
        EXPECT_EQ(terms.differing, 0) << terms.differing << " of " << terms.written
                                      << " clamps' results saved differ from a Calculate of the saved state";
        EXPECT_EQ(terms.probesDiffering, 0) << terms.probesDiffering << " of " << terms.probes
                                            << " probes' results shown differ from a Calculate";
        m_termChecks += terms.written + terms.probes;
    }
    // A save (c), when it succeeds.
    void saveAndCheck()
    {
        const bool current = resultsCurrent();
        const QVector<float> probes = heldProbes(current);
        m_window->onActionSaveProject();
        if (m_window->takeFailures().isEmpty())
            checkSavedResults(current, probes);
    }

    // (b): saved, and the log run on the fresh copy.
    void saveAndReplay()
    {
        const QString end = state(*scene());
        const bool calculated = resultsCurrent();
        const QVector<float> probes = heldProbes(calculated);
        QVector<float> shown;
        for (kyThroughConnectionTerm* t : shownTerms(*scene()))
            shown.append(shownValue(t));
        unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
        m_window->onActionSaveProject();
        ASSERT_TRUE(m_window->takeFailures().isEmpty());
        checkSavedResults(calculated, probes);
        // Results out of date are not saved: the file of the default net
        // carries no displacements then.
        if (!calculated) {
            const QByteArray gaps = readFile(m_dir + QStringLiteral("/proj_initgap0.dat"));
            for (const QByteArray& line : gaps.split('\n')) {
                if (line.contains("SubAreaId") || line.contains("PartId"))
                    continue;
                EXPECT_LT(line.simplified().split(' ').size(), 5) << "saved displacements out of date: "
                                                                  << line.toStdString();
            }
        }
        const QString logPath = m_window->scriptLog.filePath();
        delete m_window;
        m_window = nullptr;

        const QStringList lines =
            QString::fromLatin1(readFile(logPath)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("// Log was created at ")));
        EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("OpenKvr(")));
        kytest::kyTestServices services;
        kyPXTScriptManager manager;
        std::unique_ptr<kyNetScene> replayed;
        // Each open of the log reads the project as the session's open read
        // it.
        int opens = 0;
        services.openForScript = [&](const QString&) {
            services.setCurrentScene(static_cast<kyNetScene*>(nullptr));
            manager.scene = nullptr;
            replayed.reset();
            QDir(m_fresh).removeRecursively();
            QDir().mkpath(m_fresh);
            copyFolder(m_logOpens.value(opens, m_logOpens.last()), m_fresh);
            ++opens;
            replayed = kytest::openProject(m_fresh + QStringLiteral("/proj.kvr"));
            services.setCurrentScene(replayed.get());
            manager.scene = replayed.get();
        };
        services.setDataPath(kytest::freshDir(m_tag + QStringLiteral("-replay-data")));
        for (int k = 0; k < lines.size(); ++k)
            ASSERT_EQ(manager.evaluate(lines.at(k), logPath).toStdString(), "")
                << "line " << k << ": " << lines.at(k).left(400).toStdString();
        ASSERT_TRUE(replayed);
        EXPECT_EQ(opens, m_logOpens.size());
        // The session's results were those of the project it saved: so are
        // those of the replayed project, calculated.
        if (calculated) {
            ASSERT_TRUE(replayed->getCalcNetSet()->computeNets()) << replayed->getCalcNetSet()->lastMessage.toStdString();
            replayed->updateHoleGaps();
        }
        // The values the window's view showed at the clamps and probes (no
        // view shows the replayed project): taken over as values of its own
        // results, all else compared.
        const QVector<kyThroughConnectionTerm*> replayedShown = shownTerms(*replayed);
        ASSERT_EQ(replayedShown.size(), shown.size());
        for (int i = 0; i < shown.size(); ++i) {
            shownValue(replayedShown[i]) = shown.at(i);
            replayedShown[i]->valueStamp = replayed->getCalcNetSet()->resultsStamp();
        }
        EXPECT_EQ(kytest::checkInvariants(*replayed), "");
        EXPECT_TRUE(kytest::sameSceneState(end, state(*replayed)));
        // Both saved and read again: the same project.
        ASSERT_EQ(replayed->saveProject(m_fresh + QStringLiteral("/proj.kvr"), 0), 0);
        services.setCurrentScene(static_cast<kyNetScene*>(nullptr));
        manager.scene = nullptr;
        replayed.reset();
        std::unique_ptr<kyNetScene> saved = kytest::openProject(m_path);
        std::unique_ptr<kyNetScene> replayedSaved = kytest::openProject(m_fresh + QStringLiteral("/proj.kvr"));
        ASSERT_TRUE(saved && replayedSaved);
        EXPECT_TRUE(kytest::sameSceneState(state(*saved), state(*replayedSaved)));
        saved.reset();
        replayedSaved.reset();
        EXPECT_EQ(differentFiles(m_fresh, m_dir).join(QStringLiteral("; ")).toStdString(), "");
    }

    kyWinMain* window() const { return m_window; }

private:
    // A copy of the project's folder as it is now.
    QString snapshot()
    {
        const QString folder = kytest::freshDir(m_tag + QStringLiteral("-open%1").arg(++m_snapshots));
        copyFolder(m_dir, folder);
        return folder;
    }

    void newHistory()
    {
        if (!scene())
            return;
        EXPECT_FALSE(m_window->undoStack->canUndo());
        m_base = state(*scene());
    }

    // Holes of the project, some of them (repeats and full holes among
    // them).
    QVector<int> someHoles()
    {
        QVector<int> out;
        const int n = 1 + r(3);
        for (int i = 0; i < n; ++i)
            out.append(r(scene()->holes.size()));
        return out;
    }

    void loadHoleList()
    {
        QByteArray text;
        for (int h : someHoles())
            text += QByteArray::number(h) + ' ';
        const QString file = m_dir + QStringLiteral("/list.slv");
        writeFile(file, text);
        unattendedPrompts().queueAnswer(file);
        m_window->onActionLoadFastenings();
    }

    // Load fastenings for order: the stage as opened, the stage as it is,
    // or a file that is refused (and changes nothing).
    void loadForOrder()
    {
        QString file = m_orderFile;
        const int which = r(3);
        if (which == 1) {
            file = m_dir + QStringLiteral("/stage.dat");
            scene()->writeInstalledFixtures(file);
        } else if (which == 2) {
            file = m_spoiltFile;
        }
        unattendedPrompts().queueAnswer(file);
        // The refused file by either load.
        if (which == 2 && r(2) == 0)
            m_window->onActionLoadFastenings();
        else
            m_window->onActionLoadFasteningsForOrder();
    }

    // The single mode without a tool, as a click on a term edits it.
    void pickMode()
    {
        kyToolBar* bar = m_window->toolBar;
        if (scene()->selectionMode != 0)
            bar->onActionSelectionMode(0);
        if (bar->checkedModeIndex() != -1)
            bar->modeAction(bar->checkedModeIndex())->trigger();
    }

    // A term (clicked, or chosen in the workspace's tree) or an empty hole
    // edited in its dialog; false when there is none to edit.
    bool editInDialog()
    {
        kyNetScene* s = scene();
        pickMode();
        if (r(4) == 0) {
            QVector<int> empty;
            for (int h = 0; h < s->holes.size(); ++h)
                if (!s->holes.at(h)->installedFixture)
                    empty.append(h);
            if (empty.isEmpty() || !s->termsVisible[kyTERM_HOLE])
                return false;
            m_window->editTermByTreeIndex(empty.at(r(empty.size())));
            return true;
        }
        const int terms = s->stageTermCount();
        if (terms == 0)
            return false;
        const int t = r(terms);
        if (!s->termsVisible[s->stageTermAt(t)->type])
            return false;
        if (r(2) == 0)
            m_window->onSelectHole(10000 + t);
        else
            m_window->editTermByTreeIndex(10000 + t);
        return true;
    }

    // A group of a group selection mode (holes, fixtures, probes or clamps)
    // grown by a few items with the select tool's edit and edited in its
    // dialog through a click on one of them; false when the mode has no
    // item.
    bool editGroupInDialog()
    {
        kyNetScene* s = scene();
        const int mode = 1 + r(4);
        QVector<int> items;
        if (mode == 1) {
            for (int h = 0; h < s->holes.size(); ++h)
                items.append(h);
        } else {
            for (int t = 0; t < s->stageTermCount(); ++t) {
                const int kind = s->stageTermAt(t)->type;
                if (mode == 2 ? (kind == kyTERM_RIVET || kind == kyTERM_FASTENER || kind == kyTERM_DRILL)
                              : kind == (mode == 3 ? kyTERM_PROBE : kyTERM_CLAMP))
                    items.append(t);
            }
        }
        if (items.isEmpty())
            return false;
        QVector<int> chosen;
        for (int k = 1 + r(3); k > 0; --k)
            chosen.append(items.at(r(items.size())));
        kyToolBar* bar = m_window->toolBar;
        bar->onActionSelectionMode(mode);
        if (bar->checkedModeIndex() != -1)
            bar->modeAction(bar->checkedModeIndex())->trigger();
        m_window->pickEdits->selectSet(chosen, mode, true);
        const int clicked = chosen.at(r(chosen.size()));
        m_window->onSelectHole(mode == 1 ? clicked : 10000 + clicked);
        return true;
    }

    // A term that a statement cannot tell from one before it (the same
    // values) removed through its dialog; where there is none, the file of a
    // clamp and a probe is loaded twice first. False when nothing was
    // removed.
    bool deleteOneOfTwoEqual()
    {
        kyNetScene* s = scene();
        auto equalToOneBefore = [s]() {
            QVector<int> later;
            for (int t = 0; t < s->stageTermCount(); ++t)
                for (int u = 0; u < t; ++u)
                    if (s->stageTermAt(u)->sameValues(*s->stageTermAt(t))) {
                        later.append(t);
                        break;
                    }
            return later;
        };
        QVector<int> later = equalToOneBefore();
        if (later.isEmpty()) {
            for (int k = 0; k < 2; ++k) {
                unattendedPrompts().queueAnswer(m_pairFile);
                m_window->onActionLoadFastenings();
            }
            later = equalToOneBefore();
        }
        if (later.isEmpty())
            return false;
        const int t = later.at(r(later.size()));
        if (!s->termsVisible[s->stageTermAt(t)->type])
            return false;
        pickMode();
        m_answers->remove = true;
        m_window->editTermByTreeIndex(10000 + t);
        return true;
    }

    void runFastenerCommand()
    {
        kyNetScene* s = scene();
        QString fixture = QStringLiteral("reaming");
        if (r(3) != 0)
            for (const kyThroughConnectionTerm* p : s->fixtureLibrary.prototypes)
                if (p->type == kyTERM_FASTENER) {
                    fixture = p->name;
                    break;
                }
        QByteArray text = "partName=" + s->getPartName(r(s->project.partCount)).toLatin1() + "\r\nfixtName="
                          + fixture.toLatin1() + "\r\n";
        for (int h : someHoles())
            text += s->holes.at(h)->name.toLatin1() + "\r\n";
        const QString file = m_dir + QStringLiteral("/command.dat");
        writeFile(file, text);
        unattendedPrompts().queueAnswer(QStringList{file});
        m_window->onActionRunFastCommand();
    }

    void arrange()
    {
        // As the window runs the arrangement dialogs (calculated afterwards)
        // or called directly.
        if (r(2) == 0)
            arrangeNow();
        else
            mainServices().runTrials([this] { arrangeNow(); });
    }

    void arrangeNow()
    {
        kyNetScene& s = *scene();
        if (!s.allHolesHaveDefaultFasteners())
            return;
        int code = 0;
        switch (r(4)) {
        case 0: code = kyArrangeByNumber::arrangeByNumber(false, s, 1 + r(2), 60.0f, 0, 1, -1.0f, false, QString()); break;
        case 1:
            code = kyArrangeByNumberInstalled::arrangeByNumberWithInstalled(false, s, 1, 60.0f, 2, 1, -1.0f, false,
                                                                            QString());
            break;
        case 2: code = kyArrangeByGap::arrangeByGap(false, s, 0.5f, 60.0f, 0, 1, false, QString()); break;
        default:
            code = kyArrangeByGap::arrangeByGapWithInstalled(false, s, 0.5f, 60.0f, 1, 1, false, QString());
            break;
        }
        ++m_arrangeCodes[code >= 0 && code < 32 ? code : 31];
    }

    // False when the action drawn changes nothing.
    bool stageAction()
    {
        kyNetScene* s = scene();
        kyWinTreeOperation* tree = m_window->workPanel->stageTree();
        const int stages = s->stages.size();
        switch (r(5)) {
        case 0: m_window->onActionCreateNewStage(); return true;
        case 1:
            tree->menuStageIndex = r(stages);
            tree->onActionCopyStage();
            return true;
        case 2:
            if (stages < 2)
                return false;
            tree->menuStageIndex = r(stages);
            unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
            tree->onActionDeleteStage();
            return true;
        default: {
            const int index = r(stages);
            if (index == s->currentStage)
                return false;
            QTreeWidgetItem* item = tree->topLevelItem(index);
            item->setSelected(true);
            m_window->workPanel->onItemClickOperations(item, 0);
            return true;
        }
        }
    }

    // The lines of the session's script log, as written.
    QList<QByteArray> logLines() const
    {
        QList<QByteArray> lines = readFile(m_window->scriptLog.filePath()).split('\n');
        for (QByteArray& l : lines)
            l = l.trimmed();
        lines.removeAll(QByteArray());
        return lines;
    }

    // A random command's statement, as a replayed log holds it, run from the
    // Script tab: the command pushed and undone, then its statement run.
    // The script's change is no step of the history: a new one begins.
    // False when the command wrote no statement.
    bool runStatement()
    {
        QUndoCommand* c = kytest::randomCommand(*scene(), r(kytest::randomCommandKinds));
        if (!c)
            return false;
        const int before = logLines().size();
        m_window->undoStack->push(c);
        const QList<QByteArray> lines = logLines();
        if (lines.size() <= before) {
            m_window->undoStack->undo();
            return false;
        }
        QByteArray text = "// a statement of the log\r\n";
        for (int i = before; i < lines.size(); ++i)
            text += lines.at(i) + "\r\n";
        m_window->undoStack->undo();
        const QString file = m_dir + QStringLiteral("/statement.js");
        writeFile(file, text);
        kyDialogScript runner;
        unattendedPrompts().queueAnswer(file);
        runner.onButtonOpen();
        runner.onButtonRun();
        if (m_window->undoStack->count() == 0)
            newHistory();
        return true;
    }

    // A value of a fastener of the library (its force or its diameter)
    // typed and applied, then saved (c) and the project opened again: the
    // library is no step of the history and no statement of the log.
    void applyLibraryValue()
    {
        {
            kyWinDialogLibrary dialog(m_window);
            QTableWidget* table = dialog.tableOfKind(kyTERM_FASTENER);
            if (!table || table->rowCount() == 0)
                return;
            const int row = r(table->rowCount());
            const int column = r(2) == 0 ? 1 : 3;
            table->setCurrentCell(row, column);
            emit table->cellClicked(row, column);
            table->item(row, column)->setText(column == 3 ? QString::number(50 + r(400))
                                                          : QString::number(2.5 + 0.5 * r(8)));
            dialog.m_buttonApply->click();
        }
        saveAndCheck();
        unattendedPrompts().queueAnswer(int(kyPromptService::Close));
        m_window->onActionCloseProject();
        m_logOpens = QStringList{snapshot()};
        m_window->onActionOpenProject(m_path);
        newHistory();
    }

    void scriptOpen()
    {
        const QString file = m_dir + QStringLiteral("/open.js");
        writeFile(file, ("// a script\r\nOpenKvr(" + kyScriptLog::quoted(m_path) + ");\r\n").toLatin1());
        kyDialogScript runner;
        unattendedPrompts().queueAnswer(file);
        runner.onButtonOpen();
        // The changes are dropped.
        if (m_window->projectModified())
            unattendedPrompts().queueAnswer(int(kyPromptService::No));
        runner.onButtonRun();
        EXPECT_EQ(runner.m_lineStatus->text().toStdString(), "Script executed successfully");
    }

public:
    // Roll values of the scripted sessions' own actions.
    static constexpr int scriptedStatement = 200;
    static constexpr int libraryApply = 201;
    int m_arrangeCodes[32] = {};
    // Clamps' results written and probes' results compared at the saves.
    int m_termChecks = 0;
    // The saves checked by (c), with results current and without.
    int m_savesWithResults = 0;
    int m_savesWithout = 0;

private:
    std::unique_ptr<kyGenProject> m_gen;
    QString m_tag;
    // The copies of the project that the opens of the current script log
    // read, in order.
    QStringList m_logOpens;
    int m_snapshots = 0;
    unsigned m_seed;
    bool m_calculating = false;
    bool m_scripted = false;
    int m_opens = 0;
    QString m_dir;
    QString m_fresh;
    QString m_path;
    QString m_orderFile;
    QString m_spoiltFile;
    QString m_pairFile;
    QString m_base;
    DialogAnswers* m_answers = nullptr;
    kyWinMain* m_window = nullptr;
};

// The failures the running test has recorded so far.
int failuresSoFar()
{
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        n += result->GetTestPartResult(i).failed() ? 1 : 0;
    return n;
}

void runSession(const QString& tag, const QStringList& args, unsigned seed, int steps, bool calculating = false,
                bool scripted = false)
{
    const int failuresBefore = failuresSoFar();
    struct Outcome {
        unsigned seed;
        int before;
        ~Outcome()
        {
            std::fprintf(stderr, "sequence %u: %s\n", seed,
                         failuresSoFar() == before ? "project given back" : "FAILED");
        }
    } outcome{seed, failuresBefore};
    SCOPED_TRACE(QStringLiteral("%1 seed %2").arg(args.join(' ')).arg(seed).toStdString());
    Session session(tag, args, seed, calculating, scripted);
    ASSERT_TRUE(session.opened());
    kySrand(seed);
    QString done;
    for (int k = 0; k < steps; ++k) {
        done += QLatin1Char(session.step());
        ASSERT_NE(session.scene(), nullptr) << done.toStdString();
        ASSERT_EQ(kytest::checkInvariants(*session.scene()), "") << done.toStdString();
    }
    std::fprintf(stderr, "session %u: %s\n", seed, done.toLatin1().constData());
    session.undoAndRedoAll();
    session.saveAndReplay();
    std::fprintf(stderr, "saves checked: %d with results, %d without; %d clamp and probe results\n",
                 session.m_savesWithResults, session.m_savesWithout, session.m_termChecks);
}

} // namespace

TEST(WindowSession, UndoAndTheLogAgreeWithTheProject)
{
    const struct {
        const char* tag;
        QStringList args;
        unsigned seed;
        int steps;
        bool calculating;
        bool scripted;
    } sessions[] = {
        {"session-grid", {QStringLiteral("--grid=7x5")}, 1, 60, false, false},
        {"session-grid", {QStringLiteral("--grid=7x5")}, 2, 60, false, false},
        {"session-plates", {QStringLiteral("--plates=3"), QStringLiteral("--nets=2")}, 3, 40, false, false},
        // Sessions that once saved results of another state as current.
        {"session-calc-grid", {QStringLiteral("--grid=10x8"), QStringLiteral("--nets=2")}, 126, 150, true, false},
        {"session-calc-plates", {QStringLiteral("--plates=3"), QStringLiteral("--fixed=0")}, 127, 150, true, false},
        // With statements run as scripts, the library applied, clamps and
        // probes.
        {"session-script-grid", {QStringLiteral("--grid=10x8"), QStringLiteral("--nets=2")}, 128, 150, true, true},
        {"session-script-plates", {QStringLiteral("--plates=3"), QStringLiteral("--fixed=0")}, 129, 150, true, true},
    };
    for (const auto& s : sessions)
        runSession(QString::fromLatin1(s.tag), s.args, s.seed, s.steps, s.calculating, s.scripted);
}

namespace {

// Rounds of the six long sessions from the seed given on (each round takes
// six seeds).
void longSessions(unsigned seed, int rounds)
{
    for (int k = 0; k < rounds; ++k) {
        runSession(QStringLiteral("session-slow-grid"), {QStringLiteral("--grid=9x5")}, seed++, 200);
        runSession(QStringLiteral("session-slow-plates"), {QStringLiteral("--plates=3"), QStringLiteral("--nets=2")},
                   seed++, 150);
        runSession(QStringLiteral("session-slow-calc-grid"), {QStringLiteral("--grid=10x8"), QStringLiteral("--nets=2")},
                   seed++, 150, true);
        runSession(QStringLiteral("session-slow-calc-plates"), {QStringLiteral("--plates=3"), QStringLiteral("--fixed=0")},
                   seed++, 150, true);
        runSession(QStringLiteral("session-slow-script-grid"), {QStringLiteral("--grid=10x8"), QStringLiteral("--nets=2")},
                   seed++, 150, true, true);
        runSession(QStringLiteral("session-slow-script-plates"),
                   {QStringLiteral("--plates=3"), QStringLiteral("--fixed=0")}, seed++, 150, true, true);
    }
}

} // namespace

// The long run (CTest entries "app_slow_WindowSession" and
// "app_slow_WindowSessionLater", label slow): four rounds, two to an entry.
// KYLN_SESSION_COUNT rounds from the seed KYLN_SESSION_SEED on, when asked
// for, run in the first entry alone.
TEST(WindowSessionSlow, LongSessions)
{
    const int count = qEnvironmentVariableIntValue("KYLN_SESSION_COUNT");
    const int first = qEnvironmentVariableIntValue("KYLN_SESSION_SEED");
    longSessions(first > 0 ? unsigned(first) : 100u, count > 0 ? count : 2);
}

TEST(WindowSessionLaterSlow, LongSessions)
{
    if (qEnvironmentVariableIntValue("KYLN_SESSION_COUNT") > 0 || qEnvironmentVariableIntValue("KYLN_SESSION_SEED") > 0)
        GTEST_SKIP() << "the sessions asked for run in WindowSessionSlow";
    longSessions(112u, 2);
}
