// The results are current only while what the solve reads is what it read
// when they were calculated, whichever way the project changed: every
// editing script statement, every command, the edit dialogs' OK and
// Update, the library's Apply, the settings pages, the stage tree and the
// loads. Each case calculates, makes its change, and saves: the saved
// displacements of the default net and the saved clamps' results are those
// of a fresh Calculate of the state saved, or are not written; the probes'
// results shown are those of the results held. Whether the window calls the
// results current is decided from what they were calculated for, so it is
// checked once more with the requests for a calculation that the change
// itself made dropped: a path that forgot to make them is covered too.

#include "kyDialogTestSupport.h"
#include "kyGeneratedWindow.h"
#include "kySavedResults.h"
#include "kyTestEnv.h"

#include "app/kyPickEdits.h"
#include "assembly/kyClampTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "commands/kyCommandAddClampProbe.h"
#include "commands/kyCommandAddFFE.h"
#include "commands/kyCommandAddFFEToSelected.h"
#include "commands/kyCommandAddFFEToSet.h"
#include "commands/kyCommandClearHolesSet.h"
#include "commands/kyCommandDelAllFixtures.h"
#include "commands/kyCommandDelFixture.h"
#include "commands/kyCommandDelFixtureSet.h"
#include "commands/kyCommandDelHolesSet.h"
#include "commands/kyCommandModFixture.h"
#include "commands/kyCommandModiFixtureSet.h"
#include "commands/kyCommandReplaceHoleFixtures.h"
#include "commands/kyCommandSelectSet.h"
#include "dialogs/kyCustomizeMultinet.h"
#include "dialogs/kyCustomizeSolver.h"
#include "dialogs/kyFixtureEditDialog.h"
#include "dialogs/kyLibraryTable.h"
#include "dialogs/kyWinDialogHoleUpdate.h"
#include "dialogs/kyWinDialogLibrary.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyDialogScript.h"
#include "scripting/kyPXTScriptManager.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyTreeItemRoles.h"
#include "workspace/kyWinTreeOperation.h"
#include "workspace/kyWinWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidgetItem>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using namespace kybatchtest;

namespace {

// The edit dialogs of single terms and holes answered by the case: the real
// dialog on the window's copy, driven by the case's function (a field
// typed, a button pressed).
class DrivenEdits : public kyPickEdits
{
public:
    using kyPickEdits::kyPickEdits;
    std::function<void(QDialog&)> drive;

    int execTermEdit(kyThroughConnectionTerm& term, kyThroughConnectionTerm* installed) override
    {
        const std::unique_ptr<kyFixtureEditDialog> dialog = termEditDialog(term);
        if (dialog)
            dialog->setShownItem(installed);
        return dialog ? answer(*dialog) : Cancel;
    }
    int execHoleEdit(kyHoleTerm& hole, int& mask) override
    {
        kyWinDialogHoleUpdate dialog(&hole, window);
        const int result = answer(dialog);
        mask = result == Ok ? dialog.fieldMaskChanged : 0;
        return result;
    }

private:
    int answer(kyFixtureEditDialog& dialog)
    {
        if (drive)
            drive(dialog);
        return dialog.result() == kyFixtureEditDialog::Apply ? Ok : Cancel;
    }
};

void type(QDialog& dialog, const char* field, const QString& text)
{
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(field));
    ASSERT_NE(edit, nullptr) << field;
    edit->setText(text);
}

void press(QDialog& dialog, const char* slot)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, slot)) << slot;
}

// What a user's click leaves behind: the window looks at the results again
// once the click is done.
void clickDone(kyWinMain* window)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    QCoreApplication::processEvents();
}

// A window with a generated project of two nets opened and a clamp (with a
// force) and a probe added on net 0; a script log is kept.
struct Bench {
    explicit Bench(const QString& tag, const QStringList& args = {QStringLiteral("--grid=7x5"), QStringLiteral("--nets=2"),
                                                                  QStringLiteral("--gap-files=1")})
    {
        unattendedPrompts().clearAnswers();
        gen = generate(tag, args, dir);
        window = new kyWinMain;
        window->setupWindow();
        window->tempFolder = kytest::freshDir(tag + QStringLiteral("-temp"));
        window->scriptLogEnabled = true;
        delete window->pickEdits;
        edits = new DrivenEdits(window);
        window->pickEdits = edits;
        if (!gen)
            return;
        window->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
        kyNetScene* scene = window->currentScene();
        if (!scene || !scene->getCalcNetSet() || !scene->getCalcNetSet()->defaultNet())
            return;
        // Some holes empty, the others fastened.
        if (holes(false).size() < 3)
            window->undoStack->push(new kyCommandClearHolesSet(holes(true).mid(0, 3)));
        const QVector<int>& nodes = scene->getCalcNetSet()->defaultNet()->nodes;
        window->undoStack->push(new kyCommandAddClampProbe(kyTERM_CLAMP, 0, nodes.at(nodes.size() / 3), kyV3d(0, 0, 1)));
        window->undoStack->push(
            new kyCommandAddClampProbe(kyTERM_PROBE, 0, nodes.at(2 * nodes.size() / 3), kyV3d(0, 0, 1)));
        window->undoStack->push(new kyCommandModiFixtureSet({clampAt()}, 0x200, clampForce(120.0f)));
        window->undoStack->clear();
    }
    ~Bench()
    {
        unattendedPrompts().clearAnswers();
        delete window;
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    kyNetScene& s() const { return *window->currentScene(); }
    // A clamp template with a force along the normal on the first part of
    // the bench's clamp.
    kyClampTerm clampForce(float force) const
    {
        kyClampTerm t;
        const kyThroughConnectionTerm* clamp = s().stageTermAt(clampAt());
        t.partIndices = clamp->partIndices.mid(0, 1);
        t.forces = {kyV3d(0, 0, force)};
        return t;
    }
    bool ready() const
    {
        return window->currentScene() && clampAt() >= 0 && holes(false).size() >= 3 && holes(true).size() >= 3;
    }
    int clampAt() const { return positionOf(kyTERM_CLAMP, 0); }
    // The stage position of the n-th term of a kind, -1 when there is none.
    int positionOf(int kind, int n = 0) const
    {
        const kyNetScene& scene = *window->currentScene();
        for (int t = 0; t < scene.stageTermCount(); ++t)
            if (scene.stageTermAt(t)->type == kind && n-- == 0)
                return t;
        return -1;
    }
    // Holes with a fixture installed, or without one, in hole order.
    QVector<int> holes(bool fastened) const
    {
        QVector<int> out;
        for (int h = 0; h < s().holes.size(); ++h)
            if ((s().holes.at(h)->installedFixture != nullptr) == fastened)
                out.append(h);
        return out;
    }
    void push(QUndoCommand* command) { window->undoStack->push(command); }
    // The statements of the script log so far, without the empty lines.
    QStringList log() const
    {
        return QString::fromLatin1(readFile(window->scriptLog.filePath())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    void run(const QString& statement)
    {
        ASSERT_EQ(window->scriptManager->evaluate(statement, QStringLiteral("case.js")).toStdString(), "")
            << statement.left(300).toStdString();
    }

    std::unique_ptr<kyGenProject> gen;
    QString dir;
    kyWinMain* window = nullptr;
    DrivenEdits* edits = nullptr;
};

// Saves, and checks the save against a fresh Calculate of the state saved:
// the default net's displacements and the current stage's clamps' results
// are written only while the results are current, and then equal the
// fresh ones; the probes' results shown while they are current equal the
// fresh ones too.
void checkSave(Bench& b, bool current)
{
    kyNetScene& s = b.s();
    QVector<float> heldProbes;
    if (current) {
        s.refreshTermValues();
        heldProbes = heldTermValues(s, kyTERM_PROBE);
    }
    b.window->onActionSaveProject();
    ASSERT_TRUE(b.window->takeFailures().isEmpty());
    const QString stages = b.dir + QStringLiteral("/proj_stages.bin");
    const SavedResults saved = compareSavedResults(s, b.dir);
    ASSERT_TRUE(saved.failure.isEmpty()) << qPrintable(saved.failure);
    ASSERT_GT(saved.rows, 0);
    EXPECT_EQ(saved.withResults, current ? saved.rows : 0) << "displacements written";
    EXPECT_EQ(saved.differing, 0) << saved.differing << " of " << saved.withResults
                                  << " saved rows differ from a Calculate of the saved state";
    const SavedTermResults terms = compareSavedTermResults(s, stages, heldProbes);
    ASSERT_TRUE(terms.failure.isEmpty()) << qPrintable(terms.failure);
    EXPECT_EQ(terms.written, current ? terms.clamps : 0) << "clamps' results written";
    EXPECT_EQ(terms.differing, 0) << "clamps' results saved that a fresh Calculate does not give";
    EXPECT_EQ(terms.probes, heldProbes.size());
    EXPECT_EQ(terms.probesDiffering, 0) << "probes' results shown that a fresh Calculate does not give";
}

using Step = std::function<void(Bench&)>;

struct Case {
    QString name;
    Step prepare; // before the Calculate
    Step change;
    bool current; // the results are current after the change
};

// The commands that change the project, each made for the bench's scene.
struct Edit {
    const char* name;
    std::function<QUndoCommand*(Bench&)> make;
    bool changes; // changes what the solve reads
    Step before;  // made ready first (a selection)
};

QVector<Edit> edits()
{
    auto edited = [](Bench& b, int position, float force) {
        std::unique_ptr<kyThroughConnectionTerm> e(b.s().stageTermAt(position)->clone());
        auto* f = static_cast<kyFixtureTerm*>(e.get());
        f->forceN = force;
        f->force = f->normal * force;
        return e;
    };
    return {
        {"AddClampProbe (clamp)",
         [](Bench& b) {
             const QVector<int>& nodes = b.s().getCalcNetSet()->defaultNet()->nodes;
             return new kyCommandAddClampProbe(kyTERM_CLAMP, 0, nodes.at(nodes.size() / 2), kyV3d(0, 0, 1));
         },
         true, nullptr},
        {"AddClampProbe (probe)",
         [](Bench& b) {
             const QVector<int>& nodes = b.s().getCalcNetSet()->defaultNet()->nodes;
             return new kyCommandAddClampProbe(kyTERM_PROBE, 0, nodes.at(nodes.size() / 2), kyV3d(0, 0, 1));
         },
         false, nullptr},
        {"SelectSet", [](Bench& b) { return new kyCommandSelectSet(b.holes(false).mid(0, 2), 1, true); }, false,
         nullptr},
        {"AddFFE",
         [](Bench& b) { return new kyCommandAddFFE(*b.s().fixtureLibrary.termAt(0), b.holes(false).first(), 0); },
         true, nullptr},
        {"AddFFEToSelected", [](Bench&) { return new kyCommandAddFFEToSelected(nullptr); }, true,
         [](Bench& b) {
             for (int h : b.holes(false).mid(0, 2))
                 b.s().holes[h]->selected = true;
         }},
        {"AddFFEToSet", [](Bench& b) { return new kyCommandAddFFEToSet(b.holes(false).mid(0, 2)); }, true, nullptr},
        {"DelFixture",
         [](Bench& b) { return new kyCommandDelFixture(b.s().stageTermAt(b.positionOf(kyTERM_FASTENER))); }, true,
         nullptr},
        {"ModFixture",
         [edited](Bench& b) {
             const int t = b.positionOf(kyTERM_FASTENER);
             return new kyCommandModFixture(t, *edited(b, t, 300.0f));
         },
         true, nullptr},
        {"DelFixtureSet",
         [](Bench& b) {
             return new kyCommandDelFixtureSet({b.positionOf(kyTERM_FASTENER), b.positionOf(kyTERM_FASTENER, 1)});
         },
         true, nullptr},
        {"DelHolesSet", [](Bench& b) { return new kyCommandDelHolesSet({b.holes(false).last()}); }, true, nullptr},
        {"ClearHolesSet", [](Bench& b) { return new kyCommandClearHolesSet(b.holes(true).mid(0, 2)); }, true,
         nullptr},
        {"DelAllFixtures", [](Bench&) { return new kyCommandDelAllFixtures; }, true, nullptr},
        {"ModiFixtureSet",
         [edited](Bench& b) {
             const int t = b.positionOf(kyTERM_FASTENER);
             std::unique_ptr<kyThroughConnectionTerm> e = edited(b, t, 410.0f);
             return new kyCommandModiFixtureSet({t, b.positionOf(kyTERM_FASTENER, 1)}, 0x200,
                                                *static_cast<kyFixtureTerm*>(e.get()));
         },
         true, nullptr},
        {"ModiFixtureSet (clamps)",
         [](Bench& b) { return new kyCommandModiFixtureSet({b.clampAt()}, 0x200, b.clampForce(300.0f)); }, true,
         nullptr},
        {"ReplaceHoleFixtures",
         [](Bench& b) { return new kyCommandReplaceHoleFixtures({b.holes(true).first()}, {b.holes(false).first()}); },
         true, nullptr},
    };
}

// Every command pushed, and the statement it writes run as a script, and
// the statement its undo writes: each as a case.
QVector<Case> commandCases()
{
    QVector<Case> out;
    for (const Edit& e : edits()) {
        const QString name = QString::fromLatin1(e.name);
        out.append({QStringLiteral("command ") + name, e.before,
                    [e](Bench& b) { b.push(e.make(b)); }, !e.changes});
        // The statement a redo writes, run after its undo and a Calculate.
        auto statement = std::make_shared<QString>();
        out.append({QStringLiteral("statement of ") + name,
                    [e, statement](Bench& b) {
                        if (e.before)
                            e.before(b);
                        const int lines = b.log().size();
                        b.push(e.make(b));
                        const QStringList log = b.log();
                        ASSERT_GT(log.size(), lines);
                        *statement = log.mid(lines).join(QStringLiteral("\r\n"));
                        b.window->undoStack->undo();
                    },
                    [statement](Bench& b) { b.run(*statement); }, !e.changes});
        // The statement an undo writes, run after the redo and a Calculate.
        auto reverse = std::make_shared<QString>();
        out.append({QStringLiteral("statement of the undo of ") + name,
                    [e, reverse](Bench& b) {
                        if (e.before)
                            e.before(b);
                        b.push(e.make(b));
                        const int lines = b.log().size();
                        b.window->undoStack->undo();
                        const QStringList log = b.log();
                        ASSERT_GT(log.size(), lines);
                        *reverse = log.mid(lines).join(QStringLiteral("\r\n"));
                        b.window->undoStack->redo();
                    },
                    [reverse](Bench& b) { b.run(*reverse); }, !e.changes});
    }
    return out;
}

// The dialogs' OK and Update, the library's Apply, the settings, the stage
// tree and the loads.
QVector<Case> otherCases()
{
    // The current stage's external load switched on or off in the stage
    // tree.
    const Step switchLoad = [](Bench& b) {
        kyWinTreeOperation* tree = b.window->workPanel->stageTree();
        QTreeWidgetItem* stage = tree->topLevelItem(b.s().currentStage);
        ASSERT_NE(stage, nullptr);
        for (int i = 0; i < stage->childCount(); ++i)
            if (treeItemKind(stage->child(i)) == kyITEM_STAGE_LOAD)
                b.window->workPanel->onItemClickOperations(stage->child(i), 0);
    };
    auto editTerm = [](Bench& b, int position, std::function<void(QDialog&)> drive) {
        b.edits->drive = std::move(drive);
        b.window->editTermByTreeIndex(10000 + position);
        b.edits->drive = nullptr;
    };
    auto libraryCell = [](Bench& b, int column, const QString& text) {
        kyWinDialogLibrary dialog(b.window);
        QTableWidget* table = dialog.tableOfKind(kyTERM_FASTENER);
        // The prototype the first installed fastener is made from.
        const QString name = b.s().stageTermAt(b.positionOf(kyTERM_FASTENER))->name;
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text().trimmed() == name)
                row = r;
        ASSERT_GE(row, 0) << qPrintable(name);
        table->setCurrentCell(row, column);
        emit table->cellClicked(row, column);
        table->item(row, column)->setText(text);
        dialog.m_buttonApply->click();
    };
    // An empty stage added after the calculated one, which stays current.
    const Step addStage = [](Bench& b) {
        const int calculated = b.s().currentStage;
        b.run(QStringLiteral("NewStage(\"Other\");"));
        b.run(QStringLiteral("SetCurrentStage(%1);").arg(calculated));
    };
    return {
        {"fastener dialog: force typed, OK", nullptr,
         [editTerm](Bench& b) {
             editTerm(b, b.positionOf(kyTERM_FASTENER), [](QDialog& d) {
                 type(d, "m_forceNormal", QStringLiteral("333"));
                 press(d, "onPressedOK");
             });
         },
         false},
        {"fastener dialog: diameter typed, Update and OK", nullptr,
         [editTerm](Bench& b) {
             editTerm(b, b.positionOf(kyTERM_FASTENER), [](QDialog& d) {
                 type(d, "m_D", QStringLiteral("4.1"));
                 press(d, "onPressedUpdate");
                 press(d, "onPressedOK");
             });
         },
         false},
        {"clamp dialog: force typed, OK", nullptr,
         [editTerm](Bench& b) {
             editTerm(b, b.clampAt(), [](QDialog& d) {
                 type(d, "m_forceNormal", QStringLiteral("260"));
                 press(d, "onPressedOK");
             });
         },
         false},
        {"probe dialog: name typed, OK", nullptr,
         [editTerm](Bench& b) {
             editTerm(b, b.positionOf(kyTERM_PROBE), [](QDialog& d) {
                 type(d, "m_name", QStringLiteral("Renamed"));
                 press(d, "onPressedUpdate");
             });
         },
         true},
        {"hole dialog: size typed, Update", nullptr,
         [](Bench& b) {
             b.edits->drive = [](QDialog& d) {
                 type(d, "m_D", QStringLiteral("3.9"));
                 press(d, "onPressedUpdate");
             };
             b.window->editTermByTreeIndex(b.holes(false).first());
             b.edits->drive = nullptr;
         },
         false},
        {"library: fastener force, Apply", nullptr, [libraryCell](Bench& b) { libraryCell(b, 3, "171"); }, false},
        {"library: fastener diameter, Apply", nullptr, [libraryCell](Bench& b) { libraryCell(b, 1, "3.1"); },
         false},
        {"solver page: dual formulation", nullptr,
         [](Bench& b) {
             kyCustomizeSolver page;
             page.m_radioDual->click();
         },
         false},
        {"solver page: gradient projection", nullptr,
         [](Bench& b) {
             (void)b;
             kyCustomizeSolver page;
             page.m_radio_GPM->click();
         },
         false},
        {"multinet page: the further net active", nullptr,
         [](Bench& b) {
             kyCalcNet* net = b.s().getCalcNetSet()->netAt(0);
             ASSERT_NE(net, nullptr);
             kyCustomizeMultinet page;
             ASSERT_GE(page.m_tableWidget->rowCount(), 1);
             QTableWidgetItem* item = page.m_tableWidget->item(0, 0);
             item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
         },
         false},
        {"multinet page: every net computed", nullptr,
         [](Bench&) {
             kyCustomizeMultinet page;
             page.m_radioPrecise->click();
         },
         false},
        {"stage tree: the external load switched", nullptr, switchLoad, false},
        {"Load gravity: other gravity matrices", switchLoad,
         [](Bench& b) {
             // The project's list and matrices in a folder of their own,
             // every value doubled.
             const QString heavy = b.dir + QStringLiteral("/heavy");
             QDir().mkpath(heavy);
             const QByteArray list = readFile(b.dir + QStringLiteral("/proj_gravity.dat"));
             for (QByteArray line : list.split('\n')) {
                 line = line.trimmed();
                 if (!line.startsWith("GravityMatrix"))
                     continue;
                 const QString name = QString::fromLatin1(line.mid(line.indexOf('=') + 1).trimmed());
                 QByteArray bytes = readFile(b.dir + QLatin1Char('/') + name);
                 // A name (int32 length, its characters, a NUL), the count
                 // and two int32; then per node int32 1, int32 id, float32.
                 qint32 length = 0, count = 0;
                 memcpy(&length, bytes.constData(), 4);
                 int at = 4 + length + 1;
                 memcpy(&count, bytes.constData() + at, 4);
                 at += 12;
                 for (int i = 0; i < count && at + 12 <= bytes.size(); ++i, at += 12) {
                     float v = 0.0f;
                     memcpy(&v, bytes.constData() + at + 8, 4);
                     v *= 2.0f;
                     memcpy(bytes.data() + at + 8, &v, 4);
                 }
                 writeFile(heavy + QLatin1Char('/') + name, bytes);
             }
             writeFile(heavy + QStringLiteral("/gravity.dat"), list);
             unattendedPrompts().queueAnswer(heavy + QStringLiteral("/gravity.dat"));
             b.window->onActionGravityLoad();
             ASSERT_TRUE(b.window->takeFailures().isEmpty());
         },
         false},
        {"stage: a new stage", nullptr, [](Bench& b) { b.window->onActionCreateNewStage(); }, false},
        {"Load fastenings: a hole list (calculates)", nullptr,
         [](Bench& b) {
             const QString file = b.dir + QStringLiteral("/list.slv");
             writeFile(file, QByteArray::number(b.holes(false).first()) + "\r\n");
             b.window->onActionLoadFastenings(file);
         },
         true},
        {"Load fastenings: an installed-fixtures file", nullptr,
         [](Bench& b) {
             const QString file = b.dir + QStringLiteral("/stage.dat");
             // The stage as it is but one fastener's force.
             auto* f = static_cast<kyFixtureTerm*>(b.s().stageTermAt(b.positionOf(kyTERM_FASTENER)));
             const float was = f->forceN;
             f->forceN = was + 90.0f;
             f->force = f->normal * f->forceN;
             b.s().writeInstalledFixtures(file);
             f->forceN = was;
             f->force = f->normal * was;
             b.window->onActionLoadFastenings(file);
         },
         false},
        {"Run fastening command", nullptr,
         [](Bench& b) {
             const QString file = b.dir + QStringLiteral("/command.dat");
             const kyHoleTerm* hole = b.s().holes.at(b.holes(false).first());
             writeFile(file, "partName=" + b.s().getPartName(hole->partIndices.first()).toLatin1() + "\r\nfixtName="
                                 + b.s().fixtureLibrary.termAt(0)->name.toLatin1() + "\r\n" + hole->name.toLatin1()
                                 + "\r\n");
             unattendedPrompts().queueAnswer(QStringList{file});
             b.window->onActionRunFastCommand();
         },
         false},
        {"Remove fastenings", nullptr,
         [](Bench& b) {
             unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
             b.window->onActionRemoveFastenings();
         },
         false},
        {"Load Init gap from bin file (calculates)", nullptr,
         [](Bench& b) {
             const QStringList clouds = QDir(b.dir + QStringLiteral("/gapcloud")).entryList({QStringLiteral("*.bin")});
             ASSERT_FALSE(clouds.isEmpty());
             unattendedPrompts().queueAnswer(b.dir + QStringLiteral("/gapcloud/") + clouds.first());
             b.window->onActionLoadGapFromBin();
         },
         true},
        // The stage statements: another stage's loads are other inputs; a
        // stage left and taken again, a name, a copy or another stage
        // deleted leave the calculated stage's inputs as they were.
        {"statements NewStage and SetCurrentStage: another stage", nullptr,
         [](Bench& b) {
             b.run(QStringLiteral("NewStage(\"Other\");"));
             b.run(QStringLiteral("SetCurrentStage(%1);").arg(b.s().stages.size() - 1));
         },
         false},
        {"statements SetCurrentStage: another stage and back", addStage,
         [](Bench& b) {
             const int calculated = b.s().currentStage;
             b.run(QStringLiteral("SetCurrentStage(%1);").arg(b.s().stages.size() - 1));
             b.run(QStringLiteral("SetCurrentStage(%1);").arg(calculated));
         },
         true},
        {"statement RenameStage", nullptr,
         [](Bench& b) { b.run(QStringLiteral("RenameStage(%1, \"Renamed\");").arg(b.s().currentStage)); }, true},
        {"statement CopyStage", nullptr,
         [](Bench& b) { b.run(QStringLiteral("CopyStage(%1);").arg(b.s().currentStage)); }, true},
        {"statements DeleteStage of another stage, SetCurrentStage back", addStage,
         [](Bench& b) {
             // The deletion makes the first stage current.
             const QString calculated = b.s().currentStagePtr()->name;
             b.run(QStringLiteral("DeleteStage(%1);").arg(b.s().stages.size() - 1));
             int k = 0;
             while (k < b.s().stages.size() && b.s().stages.at(k)->name != calculated)
                 ++k;
             ASSERT_LT(k, b.s().stages.size());
             b.run(QStringLiteral("SetCurrentStage(%1);").arg(k));
         },
         true},
        {"initial gaps changed in place", nullptr,
         [](Bench& b) {
             for (kySubArea& s : b.s().subAreas)
                 for (kyLayerGap& g : s.gaps)
                     g.initialGap += 0.01f;
         },
         false},
        // Only the 3-D problem reads a hole's shift.
        {"hole shifted in place, which the 2-D solve does not read", nullptr,
         [](Bench& b) { b.s().holes[b.holes(true).first()]->shift = kyV3d(0.01f, 0.02f, 0.0f); }, true},
    };
}

} // namespace

TEST(CurrentResults, EveryWayOfChangingTheInputsLeavesNoStaleResultSaved)
{
    QVector<Case> cases = commandCases();
    cases += otherCases();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Bench b(QStringLiteral("current-%1").arg(++n));
        ASSERT_TRUE(b.ready());
        if (c.prepare)
            c.prepare(b);
        b.window->onActionCalculate();
        ASSERT_TRUE(b.s().resultsCurrent());
        ASSERT_EQ(b.window->toolBar->calcState(), 0);
        c.change(b);
        // The window decides from what the results were calculated for,
        // whatever the change asked for: the asks dropped, as a path that
        // forgot them would leave it.
        b.s().dropCalculationAsks();
        EXPECT_EQ(b.s().resultsCurrent(), c.current) << "the results called current";
        clickDone(b.window);
        EXPECT_EQ(b.window->toolBar->calcState(), c.current ? 0 : 1) << "the Calculate button";
        checkSave(b, c.current);
    }
}

// Three cases as a user meets them, with the window's own
// actions only.

// A script's ModifyFixture after Calculate: the results are out of date,
// Calculate calculates, and the save before it writes no displacements.
TEST(CurrentResults, AScriptsModifyFixtureOutdatesTheResults)
{
    GeneratedWindow w(QStringLiteral("current-script"),
                      {QStringLiteral("--plates=3"), QStringLiteral("--fixed=0"), QStringLiteral("--seed=3850")});
    ASSERT_TRUE(w.scene());
    kyNetScene& s = *w.scene();
    w.window->onActionCalculate();
    ASSERT_EQ(w.window->toolBar->calcState(), 0);
    int t = 0;
    while (t < s.stageTermCount() && s.stageTermAt(t)->type != kyTERM_FASTENER)
        ++t;
    ASSERT_LT(t, s.stageTermCount());
    // The fastener with its force along the normal and its force vector
    // set to 300, as a statement of a replayed log gives them.
    std::unique_ptr<kyThroughConnectionTerm> copy(s.stageTermAt(t)->clone());
    auto* f = static_cast<kyFixtureTerm*>(copy.get());
    f->forceN = 300.0f;
    f->force = f->normal * 300.0f;
    const QString file = w.dir + QStringLiteral("/modify.js");
    writeFile(file, QStringLiteral("ModifyFixture(%1, \"FIXTURE_FASTENER\", %2);\r\n")
                        .arg(t)
                        .arg(formatFixtureDescription(argumentSeparator, f, QStringLiteral("Fixture"), true))
                        .toLatin1());
    kyDialogScript runner;
    unattendedPrompts().queueAnswer(file);
    runner.onButtonOpen();
    runner.onButtonRun();
    ASSERT_EQ(runner.m_lineStatus->text().toStdString(), "Script executed successfully");
    ASSERT_FLOAT_EQ(static_cast<const kyFixtureTerm*>(s.stageTermAt(t))->forceN, 300.0f);
    clickDone(w.window);
    EXPECT_EQ(w.window->toolBar->calcState(), 1) << "the Calculate button after the script";
    // Saved now: no displacements, or those of the changed project.
    w.window->onActionSaveProject();
    const SavedResults saved = compareSavedResults(s, w.dir);
    ASSERT_TRUE(saved.failure.isEmpty()) << qPrintable(saved.failure);
    EXPECT_EQ(saved.differing, 0) << saved.differing << " of " << saved.withResults << " saved rows are stale";
    EXPECT_EQ(saved.withResults, 0);
}

// The library's Apply after Calculate, then Ctrl+S.
TEST(CurrentResults, TheLibrarysApplyOutdatesTheResults)
{
    GeneratedWindow w(QStringLiteral("current-library"),
                      {QStringLiteral("--plates=3"), QStringLiteral("--fixed=0"), QStringLiteral("--seed=3850")});
    ASSERT_TRUE(w.scene());
    kyNetScene& s = *w.scene();
    w.window->onActionCalculate();
    ASSERT_EQ(w.window->toolBar->calcState(), 0);
    {
        kyWinDialogLibrary dialog(w.window);
        QTableWidget* table = dialog.tableOfKind(kyTERM_FASTENER);
        // The row of the fastener whose force is 150.
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r) {
            const int k = s.fixtureLibrary.indexOfName(table->item(r, 0)->text().trimmed());
            const auto* f = k >= 0 ? dynamic_cast<const kyFixtureTerm*>(s.fixtureLibrary.termAt(k)) : nullptr;
            if (f && f->forceN == 150.0f)
                row = r;
        }
        ASSERT_GE(row, 0);
        table->setCurrentCell(row, 3);
        emit table->cellClicked(row, 3);
        table->item(row, 3)->setText(QStringLiteral("160"));
        dialog.m_buttonApply->click();
    }
    clickDone(w.window);
    EXPECT_EQ(w.window->toolBar->calcState(), 1) << "the Calculate button after Apply";
    w.window->onActionSaveProject();
    const SavedResults saved = compareSavedResults(s, w.dir);
    ASSERT_TRUE(saved.failure.isEmpty()) << qPrintable(saved.failure);
    EXPECT_EQ(saved.differing, 0) << saved.differing << " of " << saved.withResults << " saved rows are stale";
    EXPECT_EQ(saved.withResults, 0);
}

// A clamp added, Calculate, Undo, Redo: the window calls the results
// current, and the clamp's result saved is the one a fresh Calculate gives.
TEST(CurrentResults, AClampsResultComesBackWithTheResultsItBelongsTo)
{
    GeneratedWindow w(QStringLiteral("current-clamp"),
                      {QStringLiteral("--plates=3"), QStringLiteral("--fixed=0"), QStringLiteral("--seed=3850")});
    ASSERT_TRUE(w.scene());
    kyNetScene& s = *w.scene();
    const QVector<int>& nodes = s.getCalcNetSet()->defaultNet()->nodes;
    w.window->undoStack->push(new kyCommandAddClampProbe(kyTERM_CLAMP, 0, nodes.at(nodes.size() / 2), kyV3d(0, 0, 1)));
    w.window->onActionCalculate();
    const QVector<float> calculated = heldTermValues(s, kyTERM_CLAMP);
    ASSERT_EQ(calculated.size(), 1);
    ASSERT_NE(calculated.first(), kyThroughConnectionTerm::notComputed);
    w.window->onActionUndo();
    w.window->onActionRedo();
    EXPECT_TRUE(w.window->statusBar()->currentMessage().endsWith(QStringLiteral("; the results shown are current")))
        << qPrintable(w.window->statusBar()->currentMessage());
    EXPECT_EQ(w.window->toolBar->calcState(), 0);
    w.window->onActionSaveProject();
    const QVector<float> saved = savedClampResults(w.dir + QStringLiteral("/proj_stages.bin"));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(sameResult(saved.first(), calculated.first()))
        << saved.first() << " saved, " << calculated.first() << " calculated";
    // And a fresh Calculate gives that value.
    s.setCalcOutdated(true);
    w.window->onActionCalculate();
    EXPECT_TRUE(sameResult(heldTermValues(s, kyTERM_CLAMP).first(), calculated.first()));
}
