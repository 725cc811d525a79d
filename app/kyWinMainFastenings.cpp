// Fastening-file actions: installing a ".slv" hole list or an
// installed-fixtures file, running fastener command files, and writing the
// current fastenings as an installed-fixtures file, a ".slv" list and a table
// for spreadsheets.

#include "kyWinMain.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "common/kyErrorTexts.h"
#include "common/kyInputFile.h"
#include "common/kyPromptService.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "commands/kyCommandDelAllFixtures.h"
#include "commands/kyCommandReplaceStageTerms.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUndoStack>

#include <new>

// The command must be made before change() runs and asked for the difference after it, so that it
// has both sides of the step. change() runs before this method returns, which is why callers may
// hand over lambdas that capture their locals by reference.
void kyWinMain::changeFastenings(const QString& text, const std::function<void()>& change)
{
    // The change as one undo step, so that the steps before it still find
    // the stage they were recorded on.
    auto* command = new kyCommandReplaceStageTerms(text);
    change();
    // takeChange() saying no means there is nothing to undo. The command was never given to the
    // stack then and has to be deleted here.
    if (!currentScene() || !command->takeChange()) {
        delete command;
        return;
    }
    // The stack takes ownership and calls redo() at once, so the command's first redo() meets a
    // stage that already holds the change.
    undoStack->push(command);
}

// Called from within the change given to changeFastenings(), so the holes are linked again before
// the undo command looks at the stage.
void kyWinMain::afterFasteningChange()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    scene->relinkHolesToStage();
    scene->setCalcOutdated(true);
}

// Turns running out of memory into a noted failure. Left to escape, the exception would pass
// through changeFastenings() between making the command and pushing it. Nothing is returned:
// callers learn of a failure by comparing the size of m_failures before and after.
void kyWinMain::readFasteningFile(const QString& path, bool replaceStage)
{
    try {
        readFasteningFileOrThrow(path, replaceStage);
    } catch (const std::bad_alloc&) {
        noteFailure(tr("Cannot install the fastening file ") + shownPath(path) + tr(": not enough memory"));
    }
}

// Chooses the reader by the file's name and notes a refusal. The load actions return early without
// a project, so the scene is used here untested.
void kyWinMain::readFasteningFileOrThrow(const QString& path, bool replaceStage)
{
    kyNetScene* scene = currentScene();
    // Cleared at the start, so a refusal of an earlier file cannot be shown for this one. It stays
    // empty when the stage is missing, and the noted failure is shown instead.
    m_fasteningRefusal.clear();
    if (!scene->currentStagePtr()) {
        noteFailure(tr("Cannot install ") + shownPath(path) + tr(": the project has no current stage"));
        return;
    }
    // The reader's own message says why, naming the file.
    scene->lastReadError.clear();
    // Evaluated when called, after the reader has run, and so picks up the message of this very
    // file.
    auto reason = [scene]() {
        return scene->lastReadError.isEmpty() ? QString() : QStringLiteral(" (") + scene->lastReadError + QLatin1Char(')');
    };
    // A file that is refused changes nothing; the menu entries say why in
    // one box (reportFasteningLoad), with the reader's own message where it
    // gave one, a batch run on standard error.
    auto refused = [&](const QString& what) {
        // The noted text carries the path and the reason in brackets; the member below keeps the
        // reader's bare message for the box.
        noteFailure(what + shownPath(path) + reason());
        m_fasteningRefusal = scene->lastReadError;
    };
    // fasteningLoadText() makes the same test to choose its wording, so the two must be changed
    // together. replaceStage has no effect on this branch.
    if (path.contains(QLatin1String(".slv"))) {
        if (!scene->readSlvFile(path))
            refused(tr("Cannot install the fastening file "));
        return;
    }
    if (!scene->readInstalledFixtures(path, replaceStage))
        refused(tr("Cannot install the installed-fixtures file "));
}

QString kyWinMain::askFasteningFile()
{
    return prompts().openFileName(this, tr("Load fastenings"), dataPath(),
                                  tr("fixture format(*.dat *.slv);;All Files (*)"));
}

// The form for a path already known: it asks for no file and shows no box for a refusal, which is
// just noted.
void kyWinMain::onActionLoadFastenings(QString path)
{
    if (!currentScene())
        return;
    // The holes are linked and the calculation marked outdated before a
    // ".slv" file's calculation runs, so that the results shown afterwards
    // are current (and the indicator says so).
    const int failures = m_failures.size();
    // The calculation for a ".slv" file stays outside this step and runs once the step is on the
    // undo stack.
    changeFastenings(tr("Load fastenings"), [&] {
        readFasteningFile(path, false);
        afterFasteningChange();
    });
    // What a list passed over is said (a batch run writes it on standard
    // error).
    const QString passed = currentScene()->lastFasteningLoad.passedOverText;
    // A grown failure list means this file was refused, and then there is no outcome of a load to
    // comment on.
    if (m_failures.size() == failures && !passed.isEmpty())
        prompts().warning(this, tr("Load fastenings"), passed);
    if (path.contains(QLatin1String(".slv")))
        onActionCalculate();
}

void kyWinMain::onActionLoadFastenings()
{
    if (!currentScene())
        return;
    const QString path = askFasteningFile();
    if (path.isEmpty())
        return;
    // The number of failures before the load is the mark by which reportFasteningLoad() recognises
    // a refusal.
    const int failures = m_failures.size();
    changeFastenings(tr("Load fastenings"), [&] {
        readFasteningFile(path, false);
        afterFasteningChange();
    });
    reportFasteningLoad(tr("Load fastenings"), path, failures);
}

// Ends a load with one message out of three: the refusal, the outcome with the entries passed
// over, or the plain outcome. failuresBefore must be taken before the file is read.
void kyWinMain::reportFasteningLoad(const QString& title, const QString& path, int failuresBefore)
{
    // A refusal is said where the user looks, not only in the log: one box.
    if (m_failures.size() > failuresBefore) {
        // With 3 failures before and 4 after, mid(3) gives just the new one. It serves when the
        // reader left no message of its own, as after a lack of memory.
        const QString why = m_fasteningRefusal.isEmpty() ? m_failures.mid(failuresBefore).join(QStringLiteral("\n"))
                                                         : m_fasteningRefusal;
        prompts().warning(this, title,
                          tr("The fastening file was not installed; nothing was changed.") + QStringLiteral("\n\n")
                              + why);
        return;
    }
    // Entries of a list passed over: the outcome and what was passed over,
    // with their lines, in one box.
    const QString passed = currentScene() ? currentScene()->lastFasteningLoad.passedOverText : QString();
    if (!passed.isEmpty()) {
        const QString text = fasteningLoadText(path) + QStringLiteral(".\n") + passed;
        // This way out does not reach reportDone(), so the outcome is written to the log here.
        sessionLog.writeLine(fasteningLoadText(path));
        prompts().warning(this, title, text);
        return;
    }
    reportDone(fasteningLoadText(path));
}

// Puts the counts of the last load into one sentence. For a ".dat" file with 12 installed, 2
// replaced and 1 dropped it reads "12 fixtures installed from" the path, then "; 2 replaced a
// fastener, 1 named no hole (see the log)".
QString kyWinMain::fasteningLoadText(const QString& path) const
{
    const kyNetScene* scene = currentScene();
    if (!scene)
        return QString();
    // A reference to the scene's record of the latest load, so the text is right only until
    // another file is loaded.
    const kyNetScene::FasteningLoad& load = scene->lastFasteningLoad;
    const bool slv = path.contains(QLatin1String(".slv"));
    QString text = (slv ? tr("%1 default fasteners installed from %2") : tr("%1 fixtures installed from %2"))
                       .arg(load.installed)
                       .arg(shownPath(path));
    // What took another's place or was left, counted; the log names them.
    QStringList less;
    // Each count enters the list only when it is above zero, so a load without incidents gives the
    // bare first sentence and no pointer to the log.
    if (load.replaced > 0)
        less << tr("%1 replaced a fastener").arg(load.replaced);
    if (load.kept > 0)
        less << tr("%1 holes kept another fixture").arg(load.kept);
    if (load.dropped > 0)
        less << tr("%1 named no hole").arg(load.dropped);
    if (load.gone > 0)
        less << tr("%1 sat in a hole that is gone").arg(load.gone);
    if (load.moved > 0)
        less << tr("%1 found their hole under a new number").arg(load.moved);
    if (load.misnamed > 0)
        less << tr("%1 without a position named a hole now called otherwise").arg(load.misnamed);
    if (load.superseded > 0)
        less << tr("%1 gave way to a later block for the same hole").arg(load.superseded);
    // (A list's entries passed over are said with their lines instead.)
    if (load.passedOver > 0 && load.passedOverText.isEmpty())
        less << tr("%1 entries passed over").arg(load.passedOver);
    if (!less.isEmpty())
        text += QStringLiteral("; ") + less.join(QStringLiteral(", ")) + tr(" (see the log)");
    return text;
}

// Differs from the plain load in passing true for replaceStage, which reaches the reader of
// installed-fixtures files.
void kyWinMain::onActionLoadFasteningsForOrder()
{
    if (!currentScene())
        return;
    const QString path = askFasteningFile();
    if (path.isEmpty())
        return;
    const int failures = m_failures.size();
    changeFastenings(tr("Load fastenings for order"), [&] {
        readFasteningFile(path, true);
        afterFasteningChange();
    });
    reportFasteningLoad(tr("Load fastenings for order"), path, failures);
}

void kyWinMain::onActionRunFastCommand()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    // A cancelled dialog gives an empty list: the run then does nothing and the undo step is left
    // to takeChange() to drop.
    const QStringList files = prompts().openFileNames(this, tr("Open files with commands"), dataPath(),
                                                      tr("command format(*.dat);;All Files (*)"));
    // The whole run is one undo step; a file that stops the run keeps the
    // changes of the files before it.
    changeFastenings(tr("Run fastening command"), [&] { runFastenerCommandFiles(files); });
}

// Runs the files in order. Each is cut into pieces: the part entry and its value, a third piece
// that may announce a fixture, then the holes. A refused file ends the whole run, because later
// files may build on its fasteners.
void kyWinMain::runFastenerCommandFiles(const QStringList& files)
{
    kyNetScene* scene = currentScene();
    for (const QString& name : files) {
        QByteArray bytes;
        if (kyInputFile::readAll(name, kyInputFile::commandFileBytes, bytes) != kyInputFile::Ok)
            return;
        // The text ends at the first zero byte; what follows it is ignored.
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        // Equals signs and line ends cut alike, and empty pieces are dropped, so "partName=Skin",
        // "fixtName=Bolt", "A1" and "A2" on four lines give six pieces: partName, Skin, fixtName,
        // Bolt, A1, A2.
        QStringList pieces;
        for (const QString& piece :
             QString::fromLatin1(bytes).split(QRegularExpression(QStringLiteral("[=\r\n]")), Qt::SkipEmptyParts))
            pieces.append(piece.trimmed());

        // Only reports; each use must be followed by a return.
        auto refuse = [&](const char* text) {
            prompts().warning(this, tr("Error"), tr(text), kyPromptService::Ok);
            noteFailure(shownPath(name) + QStringLiteral(": ") + tr(text));
        };
        // Five pieces are the least a file with a fixture needs: two names, two values and one
        // hole.
        if (pieces.size() < 5) {
            refuse("Wrong file format");
            return;
        }
        // Stays -1 both when the first piece is not the part entry and when no part has the name.
        // The entry is matched without regard to case, the part's name exactly; of several parts
        // with that name the last one is taken.
        int part = -1;
        if (pieces.at(0).contains(QLatin1String("partName"), Qt::CaseInsensitive))
            for (int i = 0; i < scene->project.partCount; ++i)
                if (scene->getPartName(i) == pieces.at(1))
                    part = i;
        if (part < 0) {
            refuse("Wrong part name");
            return;
        }
        QString fixture;
        bool reaming = false;
        // Without a fixture entry the holes begin at piece 3 and the fixture name stays empty.
        // With one they begin at 4, which in the six pieces above leaves A1 and A2.
        int first = 3;
        if (pieces.at(2).contains(QLatin1String("fixtName"), Qt::CaseInsensitive)
            || pieces.at(2).contains(QLatin1String("fixName"), Qt::CaseInsensitive)) {
            first = 4;
            // Tested before the library, so a value containing this word asks for reaming even if
            // a fixture bears such a name.
            if (pieces.at(3).contains(QLatin1String("reaming"), Qt::CaseInsensitive)) {
                reaming = true;
            } else if (scene->fixtureLibrary.findByName(pieces.at(3))) {
                fixture = pieces.at(3);
            } else {
                refuse("Wrong fixture element name");
                return;
            }
        }
        QStringList holes;
        // Blanks inside a hole's name are taken out, so "A 12" is looked for as "A12".
        for (int i = first; i < pieces.size(); ++i)
            holes.append(QString(pieces.at(i)).remove(QLatin1Char(' ')));
        bool warnings = false;
        const int n = scene->runFastenerCommand(part, holes, fixture, reaming, warnings);
        // A command that changed nothing is passed over without a box and the run goes on.
        if (n > 0) {
            QString text = QString::number(n) + tr(" fixture elements are ") + (reaming ? tr("reamed") : tr("installed"));
            if (warnings)
                text += QStringLiteral("\r\n") + tr("Check some warnings in log file");
            prompts().information(this, tr("Run fastening command"), text, kyPromptService::Ok);
            // Done after each file and not once at the end, so the next file works on holes
            // already linked to the new fasteners.
            afterFasteningChange();
        }
    }
}

void kyWinMain::onActionSaveCurrentFixinst()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    QString name = prompts().saveFileName(this, tr("Save fixinst file as ..."), dataPath(),
                                          tr("hole indices (*.dat);;All Files (*)"));
    if (name.isEmpty())
        return;
    // The ending is added only when the name does not hold it yet: "plan" becomes "plan.dat" and
    // "plan.dat" stays.
    if (!name.contains(QLatin1String(".dat")))
        name += QStringLiteral(".dat");
    QString error;
    // The scene writes this file itself, so a failure is reported directly here and not through
    // writeWholeFile().
    if (!scene->writeInstalledFixtures(name, &error)) {
        reportWriteFailure(tr("Save current fastenings"), name, error);
        return;
    }
    reportDone(tr("%1 fixtures of the current stage written to %2").arg(scene->stageTermCount()).arg(shownPath(name)));
}

// A false return means the failure has already been shown and noted; callers have just the success
// left to report.
bool kyWinMain::writeWholeFile(const QString& title, const QString& path, const QByteArray& bytes)
{
    QString error;
    if (kySafeFileWriter::writeFile(path, bytes, &error))
        return true;
    reportWriteFailure(title, path, error);
    return false;
}

// The common ending of failed writes. A message from the writer is used as it is, and an empty one
// is replaced by a sentence naming the path.
void kyWinMain::reportWriteFailure(const QString& title, const QString& path, const QString& error)
{
    const QString text = error.isEmpty() ? tr("Cannot write the file ") + shownPath(path) : error;
    noteFailure(text);
    prompts().warning(this, title, text);
}

void kyWinMain::onActionSaveCurrentSLV()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    QString name = prompts().saveFileName(this, tr("Save slv file as ..."), dataPath(),
                                          tr("hole indices (*.slv);;All Files (*)"));
    if (name.isEmpty())
        return;
    if (!name.contains(QLatin1String(".slv")))
        name += QStringLiteral(".slv");
    const QByteArray text = scene->slvText();
    // The number of holes is the number of blanks in the text, which relies on slvText() writing
    // one blank for each fastened hole. A change of that format has to change this count too.
    if (writeWholeFile(tr("Save SLV file"), name, text))
        reportDone(tr("%1 fastened holes written to %2").arg(text.count(' ')).arg(shownPath(name)));
}

void kyWinMain::onActionSaveFastInExcel()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    QString name = prompts().saveFileName(this, tr("Save export file as ..."), dataPath(),
                                          tr("Excel (*.csv);;Text file (*.txt);;All Files (*)"));
    if (name.isEmpty())
        return;
    // A name typed without an extension gets the table's own.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".csv");
    // The extension does not affect the contents: a ".txt" file gets the same table text as a
    // ".csv" one.
    if (writeWholeFile(tr("Export fast data in Excel"), name, scene->fastenerTableText()))
        reportDone(tr("Fastening table of %1 fixtures and %2 holes written to %3")
                       .arg(scene->stageTermCount())
                       .arg(scene->holes.size())
                       .arg(shownPath(name)));
}

void kyWinMain::onActionRemoveFastenings()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    // Counted before the removal, as the message at the end needs the number. Terms that are bare
    // holes are no fastenings and are left out.
    int count = 0;
    for (int i = 0; i < scene->stageTermCount(); ++i)
        if (scene->stageTermAt(i)->type != kyTERM_HOLE)
            ++count;
    if (count == 0) {
        // Nothing to remove: no step that changes nothing.
        reportDone(tr("Remove fastenings: the current stage holds no fastening"));
        return;
    }
    // push() carries out the removal at once, so the history below is cleared on a stage already
    // emptied.
    undoStack->push(new kyCommandDelAllFixtures);
    // The per-fixture history goes for good: the undo does not bring it back.
    if (kyStage* stage = scene->currentStagePtr())
        stage->clearHistory();
    // Singular and plural are separate whole sentences, so each can be translated by itself.
    reportDone(count == 1 ? tr("Remove fastenings: 1 fastening removed from the current stage")
                          : tr("Remove fastenings: %1 fastenings removed from the current stage").arg(count));
}
