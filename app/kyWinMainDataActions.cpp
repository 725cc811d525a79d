// Force files (force results, forces per hole and per diameter) and the gap
// files of the project (initial gap from and to text and binary files, gap
// statistics, tangential hole gaps).
//
// Every reader checks its whole file before anything is applied: a refused
// file changes nothing. Forces written into fixtures go through one undo
// step per load.

#include "kyWinMain.h"

#include "assembly/kyForceFileReader.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "commands/kyCommandModiFixtureSet.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "common/kyCounted.h"
#include "common/kyErrorTexts.h"
#include "common/kyInputFile.h"
#include "common/kyNumberText.h"
#include "common/kyPassedOver.h"
#include "common/kyOwnFile.h"
#include "common/kyPromptService.h"
#include "common/kySaveTransaction.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUndoStack>

#include <cmath>

namespace {

// Kept untranslated: each use passes it through tr(), so the language in force when the box opens
// is the one shown.
const char* const kForceTitle = "Load forces from file";

// The start folder of the force dialogs. It is asked for before the dialog opens so that the
// dialog has a folder to start in; the three force actions call this even before they test for a
// project.
QString forcesFolder(const QString& data)
{
    const QString folder = data + QStringLiteral("/gaps_TEST/Forces_results/");
    kyOwnFile::makeFolder(folder);
    return folder;
}

// The net set's nets: the default net, then the others in order.
QVector<kyCalcNet*> allNets(const kyCalcNetSet* set)
{
    QVector<kyCalcNet*> nets;
    // Without a set the list is empty, so callers can loop over the result without a test of their
    // own.
    if (!set)
        return nets;
    if (set->defaultNet())
        nets.append(set->defaultNet());
    // Null entries are passed over, and so is a net already listed: a default net that netAt()
    // also returns appears once, at the front. Without this a save would queue the same net's file
    // twice.
    for (int i = 0; i < set->netCount(); ++i)
        if (kyCalcNet* n = set->netAt(i))
            if (!nets.contains(n))
                nets.append(n);
    return nets;
}

// The force edit of the listed stage terms: only the force changes.
kyCommandModiFixtureSet* forceCommand(const QVector<int>& terms, float force)
{
    kyDrillTerm templ;
    // The reader's own rounding is applied here, in the one place both force edits go through, so
    // forces loaded per hole and per diameter are stored alike.
    templ.forceN = float(kyForceFileReader::roundedForce(force));
    // The caller owns the command until it is pushed on an undo stack.
    return new kyCommandModiFixtureSet(terms, 512, templ);
}

// The file of a force edit, read whole; false when cancelled or refused
// (the box shown, naming the file).
bool readForceFile(QWidget* parent, const QString& folder, kyForceFileReader& reader)
{
    // The reader belongs to the caller, which goes on to take holes, values or diameters from it;
    // this step only fills it and reports a file that cannot be read.
    const QString file = prompts().openFileName(parent, kyWinMain::tr("Load forces from file..."), folder,
                                                kyWinMain::tr("Txt files(*.txt);;All Files (*)"));
    if (file.isEmpty())
        return false;
    if (!reader.read(file)) {
        prompts().warning(parent, kyWinMain::tr(kForceTitle),
                          kyWinMain::tr("Can't read forces from this file") + "\n" + reader.error);
        return false;
    }
    return true;
}

// The confirmation of a force edit, asked once the file was read and
// checked.
bool confirmForceEdit(QWidget* parent)
{
    // Anything but Yes, a closed box included, counts as a refusal.
    return prompts().question(parent, kyWinMain::tr(kForceTitle),
                              kyWinMain::tr("Are you sure that you want to change forces in fasteners? \n All "
                                            "current forces will be lost."),
                              kyPromptService::Yes | kyPromptService::No)
           == kyPromptService::Yes;
}

} // namespace

QString kyWinMain::chooseGapFolder()
{
    return prompts().existingDirectory(this, tr("Choose Directory with initial gaps"), dataPath());
}

// Stores the forces as results of the current net, not as fastener forces: the fixtures stay as
// they are, which is why there is neither a confirmation nor an undo step, unlike in the two force
// edits below.
void kyWinMain::onActionLoadForces()
{
    const QString folder = forcesFolder(dataPath());
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString file = prompts().openFileName(this, tr("Load forces from file..."), folder,
                                                tr("Txt files(*.txt);;All Files (*)"));
    if (file.isEmpty())
        return;
    kyForceFileReader reader;
    if (!reader.read(file)) {
        prompts().warning(this, tr(kForceTitle), tr("Can't read forces from this file") + "\n" + reader.error);
        return;
    }
    // The net is looked up before the values are parsed, since without one there is nowhere to put
    // them.
    kyCalcNet* net = scene->netSet ? scene->netSet->currentNet() : nullptr;
    if (!net) {
        prompts().warning(this, tr("Load force from file"), tr("The project has no calculation net."));
        return;
    }
    // The values go into local lists first, so a refusal by forceResults() leaves the net with its
    // former forces.
    QVector<float> mean, max;
    const int holeCount = scene->holes.size();
    // Collects the lines that name unknown holes. They do not make the file fail; they are
    // reported together once the forces are stored.
    kyPassedOver skipped(file, tr("line for a hole the project does not have"),
                         tr("lines for holes the project does not have"));
    if (!reader.forceResults(holeCount, mean, max, &skipped)) {
        // A known line number means one line is at fault and gives the plain error title;
        // otherwise the file as a whole did not fit.
        prompts().warning(this, reader.badLine >= 0 ? tr("Error") : tr("Load force from file"),
                          tr("Can't read force results from this file") + "\n" + reader.error);
        return;
    }
    // Mean and maximum are replaced together, so the net never pairs the means of one file with
    // the maxima of another.
    net->meanHoleForces = mean;
    net->maxHoleForces = max;
    skipped.report();
    // Two lines that a hand-written table of two holes could be too: said,
    // with how they were taken.
    const QString twoReadings = reader.twoReadings(holeCount);
    if (!twoReadings.isEmpty())
        prompts().information(this, tr("Load force from file"), twoReadings);
    // What the file held and what of it the project took.
    reportDone(tr("Force results loaded from %1: %2 read, %3 matched")
                   .arg(shownPath(file))
                   .arg(reader.layout() == kyForceFileReader::TwoLines
                            ? tr("2 rows (the mean and the maximum force of each hole)")
                            : counted(reader.resultRows, QStringLiteral("row")))
                   .arg(counted(reader.resultHoles, QStringLiteral("hole"))));
    // Without a tool bar or its box the index is -1 and no calculation starts. Otherwise the view
    // is calculated anew just for entries 12 and 13; with another entry chosen the forces are
    // stored and the view is left alone.
    const int field = toolBar && toolBar->resultTypeBox() ? toolBar->resultTypeBox()->currentIndex() : -1;
    if (field == 12 || field == 13)
        onActionCalculate();
}

// Sets the force of each rivet or fastener whose hole the file lists. The order matters: read,
// check, confirm, choose the column, build the commands, push them; up to the push a return leaves
// the project unchanged.
void kyWinMain::onActionLoadForcesFromFile()
{
    const QString folder = forcesFolder(dataPath());
    kyNetScene* scene = currentScene();
    kyForceFileReader reader;
    // The project is tested first, so no file dialog opens without one.
    if (!scene || !readForceFile(this, folder, reader))
        return;
    // Both columns are checked before anything is asked.
    QVector<int> holes[2];
    QVector<float> values[2];
    // A one-line file carries a single value per hole. The other layouts carry two, column 0 the
    // mean and column 1 the maximum.
    const int columns = reader.layout() == kyForceFileReader::OneLine ? 1 : 2;
    // The second column is checked even though the user may pick the first, so a bad file is
    // refused before the questions and not after them.
    for (int column = 0; column < columns; ++column)
        if (!reader.holeValues(column, holes[column], values[column])) {
            prompts().warning(this, tr(kForceTitle), tr("Can't read forces from this file") + "\n" + reader.error);
            return;
        }
    if (!confirmForceEdit(this))
        return;
    // Stays 0 for a one-column file, where there is nothing to choose.
    int column = 0;
    if (columns == 2) {
        const QStringList kinds{tr("Mean values"), tr("Max values")};
        bool ok = false;
        // Two lines that read as a table of two holes too: the choice says
        // how they are taken.
        const QString twoReadings = reader.twoReadings(scene->holes.size());
        const QString kind = prompts().item(this, tr(kForceTitle),
                                            tr("You can load mean or max forces") + "\n"
                                                + tr("Please, choose what type of values do you want")
                                                + (twoReadings.isEmpty() ? QString() : "\n" + twoReadings),
                                            kinds, 0, &ok);
        // An answer outside the list would give index -1 and read before the start of the two
        // arrays, so it ends the action like a cancel.
        if (!ok || !kinds.contains(kind))
            return;
        // The order of the names in kinds is the order of the columns; changing one without the
        // other would load the wrong values.
        column = kinds.indexOf(kind);
    }
    QVector<kyCommandModiFixtureSet*> commands;
    for (int i = 0; i < scene->stageTermCount(); ++i) {
        // The type is tested before the cast below, because holeIndex is read through
        // kyFixtureTerm. Terms of other types keep out of the edit.
        const kyThroughConnectionTerm* t = scene->stageTermAt(i);
        if (!t || (t->type != kyTERM_RIVET && t->type != kyTERM_FASTENER))
            continue;
        // Finds the fixture's hole in the file's list. With holes 4, 9, 12 and values 100, 250,
        // 80, a fixture in hole 9 gives k = 1 and the value 250; a fixture in hole 7 gives -1 and
        // keeps its force. For a hole listed twice the first entry counts.
        const int k = holes[column].indexOf(static_cast<const kyFixtureTerm*>(t)->holeIndex);
        // One command per fixture, as each may get a different force.
        if (k >= 0)
            commands.append(forceCommand({i}, values[column].at(k)));
    }
    // With no matching fixture no macro is opened, which would leave an empty step on the undo
    // stack.
    if (!commands.isEmpty() && undoStack) {
        undoStack->beginMacro(tr("Load forces from file"));
        // push() applies the command at once and takes ownership, so from here on the list is good
        // for its size only and its pointers must not be used.
        for (kyCommandModiFixtureSet* c : commands)
            undoStack->push(c);
        undoStack->endMacro();
    } else {
        // Commands that were never pushed still belong to this method. For an empty list this does
        // nothing.
        qDeleteAll(commands);
    }
    // Reached only past the refusals and cancels above, so these leave the state of the results as
    // it was.
    scene->setCalcOutdated(true);
    reportDone(tr("Forces of %1 fasteners loaded from %2").arg(commands.size()).arg(shownPath(reader.fileName())));
}

// Takes two lists of equal order from the file, diameters and forces, and gives each fastener in a
// hole of diameter k the force k. It shares the reading and the confirmation with the load by
// holes.
void kyWinMain::onActionLoadForcesForDiam()
{
    const QString folder = forcesFolder(dataPath());
    kyNetScene* scene = currentScene();
    kyForceFileReader reader;
    if (!scene || !readForceFile(this, folder, reader))
        return;
    QVector<float> diameters, forces;
    // Code 0 means both lists are filled. The other codes choose the first sentence of the
    // refusal, and the reader's own message follows it in each case.
    switch (reader.diameterForces(diameters, forces)) {
    case 0:
        break;
    case 1:
        prompts().warning(this, tr(kForceTitle),
                          tr("File should have two lines (with hole diameters and corresponding fastener forces)")
                              + "\n" + reader.error);
        return;
    case 2:
        prompts().warning(this, tr(kForceTitle), tr("Wrong number of diameters or forces") + "\n" + reader.error);
        return;
    case 3:
        prompts().warning(this, tr(kForceTitle), tr("Can't read values from file") + "\n" + reader.error);
        return;
    default:
        prompts().warning(this, tr(kForceTitle), tr("Can't load forces") + "\n" + reader.error);
        return;
    }
    // Every diameter must hold fasteners before any force changes.
    QVector<QVector<int>> terms;
    for (int k = 0; k < diameters.size(); ++k) {
        // terms.at(k) stays paired with diameters.at(k) and forces.at(k). Lists are only collected
        // here: if the first diameter has three fasteners and the second none, the return below
        // comes before the first three are touched.
        terms.append(scene->fastenersOfHoleDiameter(diameters.at(k)));
        if (terms.last().isEmpty()) {
            prompts().warning(this, tr(kForceTitle),
                              tr("No fastener is installed in holes of diameter %1: no force was changed.")
                                      .arg(kyShownNumber(double(diameters.at(k))))
                                  + "\n" + reader.where(0));
            return;
        }
    }
    if (!confirmForceEdit(this))
        return;
    if (undoStack) {
        // The macro joins the commands of the diameters, so one undo brings back the forces of the
        // whole file.
        undoStack->beginMacro(tr("Load force by diameters"));
        // One command serves a whole diameter, since its fasteners share the force. The indices
        // collected above stay valid through the loop because these commands change forces and not
        // the list of terms.
        for (int k = 0; k < terms.size(); ++k)
            undoStack->push(forceCommand(terms.at(k), forces.at(k)));
        undoStack->endMacro();
    }
    scene->setCalcOutdated(true);
    // Counts stage terms, not diameters: two diameters with 3 and 5 fasteners are reported as 8
    // fasteners in 2 hole diameters.
    int fasteners = 0;
    for (const QVector<int>& t : terms)
        fasteners += t.size();
    reportDone(tr("Forces of %1 fasteners in %2 hole diameters loaded from %3")
                   .arg(fasteners)
                   .arg(terms.size())
                   .arg(shownPath(reader.fileName())));
}

// ---- Gap files.

namespace {

// The data path, or its "gaps_TEST" folder when that exists; with lastFolder
// the last gap-binary folder while it exists.
QString gapStartFolder(const QString& data, const QString& last, bool lastFolder)
{
    // The remembered folder may have been removed or renamed since, so it is tested each time and
    // given up for the project's folders when it is gone.
    if (lastFolder && !last.isEmpty() && QFileInfo(last).isDir())
        return last;
    // Unlike the forces folder this one is not created: a project without it starts in its data
    // path.
    const QString test = data + QStringLiteral("/gaps_TEST/");
    return QFileInfo(test).isDir() ? test : data;
}

} // namespace

// With several nets the user picks a folder holding their files, with a single net one file. Both
// ways leave the outcome in code, detail and source for the common ending below.
void kyWinMain::onActionLoadGapFromTxt()
{
    kyNetScene* scene = currentScene();
    if (!scene || !scene->netSet)
        return;
    const QString start = gapStartFolder(dataPath(), gapFolder, false);
    // 0 stands for success; the other values are refusals.
    int code = 0;
    QString detail, source;
    // Nets are counted without repeats: the default net plus one other makes 2 and asks for a
    // folder, the default net alone makes 1 and asks for a file.
    if (scene->netSet->netCount() > 0 && allNets(scene->netSet).size() > 1) {
        const QString folder = prompts().existingDirectory(this, tr("Open Directory with txt gaps..."), start);
        if (folder.isEmpty())
            return;
        code = scene->loadGapFromTxt(folder);
        detail = scene->lastReadError;
        source = folder;
        // Codes 5 and 6 concern the set of files and get their own sentences here; the common
        // ending must then stay silent for them, or the user would see two boxes.
        if (code == 5)
            prompts().warning(this, tr("Can't read gap from txt"),
                              tr("Number of input files is less than number of multinets") + "\n" + detail);
        else if (code == 6)
            prompts().warning(this, tr("Can't read gap from txt"),
                              tr("Initial gap for one of multinets doesn't exist") + "\n" + detail);
    } else {
        const QString file = prompts().openFileName(this, tr("Load init gap from ..."), start,
                                                    tr("Text files (*.txt *.dat);;All Files (*)"));
        if (file.isEmpty())
            return;
        kyCalcNet* net = scene->netSet->currentNet();
        // A missing current net is given the refusal code 1, so it ends in the common warning.
        code = net ? net->readInitialGap(file) : 1;
        source = file;
        // The net's own message is preferred; without one the path at least tells which file was
        // refused.
        detail = net && !net->lastReadError.isEmpty() ? net->lastReadError : shownPath(file);
        // A refused file changes nothing, the results' state included.
        if (code == 0)
            scene->setCalcOutdated(true);
    }
    if (code != 0) {
        // The refusal says which file (and line) and why.
        if (code == 5 || code == 6)
            return;
        // The range test guards the lookup in readerResultTexts: a code outside 0 to 7 gives an
        // empty first line, and the detail still says what is known.
        QString text = (code >= 0 && code < 8) ? QString::fromLatin1(readerResultTexts[code]) : QString();
        prompts().warning(this, tr("Can't read gap from txt"), text + "\n" + detail);
        return;
    }
    // Reached only after a load that succeeded, so a refused file does not enable the save entry.
    if (toolBar)
        toolBar->action(kyToolBar::SaveInitGapToTxt)->setEnabled(true);
    prompts().information(this, tr("Read gap from txt"), tr("Initial gap is loaded successfully") + "\n" + shownPath(source));
}

// The gap text files of every net, written together: all or none.
static void saveGapTexts(kyWinMain* w, kyNetScene* scene, const QString& start, bool initial)
{
    const QString chosen = prompts().saveFileName(w, kyWinMain::tr("Save gap to txt ..."), start,
                                                  kyWinMain::tr("Txt files (*.txt);;All Files (*)"));
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // The last extension is cut off, as gapFileName() builds each net's name from the base:
    // "wing.a.txt" gives "wing.a". A name such as ".txt" has nothing before its extension and is
    // kept whole, so the base is never just the folder.
    const QString base = info.dir().filePath(info.completeBaseName().isEmpty() ? info.fileName()
                                                                                 : info.completeBaseName());
    // The names and contents of the nets are collected first and nothing is reported as written
    // until commit() has succeeded.
    kySaveTransaction save(base + QStringLiteral(".gaps"));
    for (kyCalcNet* net : allNets(scene->netSet))
        save.addFile(net->gapFileName(base, initial, true), net->gapFileContent(initial));
    if (!save.commit()) {
        prompts().critical(w, kyWinMain::tr("Error while saving to file"),
                           kyWinMain::tr("Can't save gap file") + "\n" + save.errorText());
        return;
    }
    // The chosen name is a base: say which files it gave.
    QStringList written;
    // Built by the same call with the same arguments as above, so the names shown are those the
    // files were saved under.
    for (kyCalcNet* net : allNets(scene->netSet))
        written << net->gapFileName(base, initial, true);
    prompts().information(w, kyWinMain::tr("Save gap to txt"),
                          kyWinMain::tr("Gap files written:") + "\n" + shownFiles(written, QStringLiteral("\n")));
}

// The flag selects the initial gap for both the file names and their contents.
void kyWinMain::onActionSaveInitGapToFile()
{
    if (kyNetScene* scene = currentScene())
        saveGapTexts(this, scene, gapStartFolder(dataPath(), gapFolder, false), true);
}

// Same path as the save of the initial gap, with the flag turned round: names and contents are
// those of the current gap.
void kyWinMain::onActionSaveCurrentGapToFile()
{
    if (kyNetScene* scene = currentScene())
        saveGapTexts(this, scene, gapStartFolder(dataPath(), gapFolder, false), false);
}

// Loads the initial gap and calculates straight away. The two outcomes are kept apart: a refused
// file changes nothing, while a failed calculation leaves the new gap in place.
void kyWinMain::onActionLoadGapFromBin()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString file = prompts().openFileName(this, tr("Load gap from bin..."),
                                                gapStartFolder(dataPath(), gapFolder, true),
                                                tr("bin files (*.bin);;All Files (*)"));
    if (file.isEmpty())
        return;
    // Remembered before the load, so that after a refusal the next dialog opens where the user was
    // looking.
    gapFolder = QFileInfo(file).absolutePath();
    QString why;
    if (!scene->loadGapFromBin(file, false, &why)) {
        const QString text = tr("The initial gap was not loaded; nothing was changed.") + QStringLiteral("\n") + why;
        prompts().warning(this, tr("Load gap from bin"), text);
        // The text of the box is also noted as a failure, so it outlasts the closing of the box.
        noteFailure(tr("Load gap from bin") + QStringLiteral(": ") + text);
        return;
    }
    if (toolBar)
        toolBar->action(kyToolBar::SaveInitGapToTxt)->setEnabled(true);
    // Set before the calculation is tried, because the failing way out below relies on the mark
    // being there.
    scene->setCalcOutdated(true);
    const QString loaded =
        tr("Initial gap of %1 sub-areas loaded from %2").arg(scene->subAreas.size()).arg(shownPath(file));
    // A missing net set is treated like a calculation that failed.
    if (scene->netSet && scene->netSet->computeNets()) {
        onActionCalculate();
        reportDone(loaded + tr("; calculated"));
        return;
    }
    // The gap stays loaded; the results are out of date.
    const QString failure = scene->netSet ? scene->netSet->lastMessage : QString();
    // When no reason is known, as with no net set, the sentence simply ends after the comma clause
    // instead of trailing a colon.
    prompts().warning(this, tr("Load gap from bin"),
                      loaded + tr(", but it could not be calculated")
                          + (failure.isEmpty() ? QString() : QStringLiteral(": ") + failure));
}

// The statistics take the place of the initial gap, so a load ends with a fresh calculation and a
// box saying what the view now shows.
void kyWinMain::onActionLoadStatisticFromBin()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString file = prompts().openFileName(this, tr("Load statistics from bin..."),
                                                gapStartFolder(dataPath(), gapFolder, true),
                                                tr("bin files (*.bin);;All Files (*)"));
    if (file.isEmpty())
        return;
    gapFolder = QFileInfo(file).absolutePath();
    QString why;
    if (!scene->loadGapStatisticsFromBin(file, &why)) {
        const QString text = tr("The gap statistics were not loaded; nothing was changed.") + QStringLiteral("\n") + why;
        prompts().warning(this, tr("Load statistics"), text);
        noteFailure(tr("Load statistics") + QStringLiteral(": ") + text);
        return;
    }
    // Index 1 needs at least two entries, hence the count. It is chosen before the calculation so
    // that the box already stands on it when the view is worked out.
    if (toolBar && toolBar->resultTypeBox() && toolBar->resultTypeBox()->count() > 1)
        toolBar->resultTypeBox()->setCurrentIndex(1);
    onActionCalculate();
    // The statistics replace the initial gap, which the view now shows.
    prompts().information(this, tr("Load statistics"),
                          tr("The gap statistics of %1 are loaded as the initial gap; the view shows the initial gap.")
                              .arg(shownPath(file)));
}

void kyWinMain::onActionSaveGapToBin()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString file = prompts().saveFileName(this, tr("Save gap to bin..."),
                                                gapStartFolder(dataPath(), gapFolder, true),
                                                tr("Bin Files (*.bin);;All Files (*)"));
    if (file.isEmpty())
        return;
    QString written, why;
    // written receives the name the values went to and why the reason for a failure; the two
    // together tell the failures apart below.
    const bool saved = scene->saveGapToBin(file, true, &written, &why);
    // Remembered whether or not the save succeeded.
    gapFolder = QFileInfo(file).absolutePath();
    // Two cases end here. A failed write brings its own reason; an empty reason with a name other
    // than the chosen one means the values were diverted, and the text is made up here.
    if (!saved) {
        // Values that are not numbers go to the ".bad" name, the chosen file
        // left as it was.
        if (why.isEmpty() && written != file)
            why = tr("The initial gap holds values that are not numbers: it was written to %1, and %2 was left as it "
                     "was (the session log names the values).")
                      .arg(shownPath(written), shownPath(file));
        prompts().critical(this, tr("Error while saving to file"), tr("Can't save gap file") + "\n" + why);
        return;
    }
    reportDone(tr("Initial gap of %1 sub-areas written to %2").arg(scene->subAreas.size()).arg(shownPath(file)));
}

// Only counts what the file holds: lines that look like shift records and lines that do not. The
// open project is a condition for the action but is not changed.
void kyWinMain::onActionReadTangGap()
{
    if (!currentScene())
        return;
    const QString file = prompts().openFileName(this, tr("Open file with hole shifts..."), dataPath(),
                                                tr("Text files (*.txt *.dat);;All Files (*)"));
    if (file.isEmpty())
        return;
    // The values are read and checked but not applied.
    QByteArray bytes;
    QString why;
    // The reader's reason is shown when it gave one, otherwise the path alone.
    if (kyInputFile::readAll(file, kyInputFile::reportFileBytes, bytes, &why) != kyInputFile::Ok) {
        prompts().warning(this, tr("Load tangential gaps from file"),
                          tr("Can't read gaps from this file") + "\n" + (why.isEmpty() ? shownPath(file) : why));
        return;
    }
    // A line of eight or more fields (tabs and blanks between) whose first
    // eight are finite numbers is one hole's shift record.
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    // The pair comes first in the pattern, so a Windows line end is one break and not two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    int records = 0, others = 0;
    // Latin-1 turns each byte into one character, so stray bytes cannot make the decoding fail;
    // they merely stop a field from being a number.
    for (const QString& line : QString::fromLatin1(bytes).split(breaks)) {
        // Leading blanks make no empty first field, and a blank line gives no fields at all and
        // enters neither count.
        const QStringList fields = line.split(blanks, Qt::SkipEmptyParts);
        if (fields.isEmpty())
            continue;
        // "1 2 3 4 5 6 7 8 note" counts as a record, since fields after the eighth are not looked
        // at. "1 2 3" is too short and goes to the others.
        bool numbers = fields.size() >= 8;
        for (int i = 0; numbers && i < 8; ++i) {
            bool ok = false;
            numbers = std::isfinite(fields.at(i).toDouble(&ok)) && ok;
        }
        // The condition picks which of the two counters goes up.
        ++(numbers ? records : others);
    }
    QString text = tr("%1 of eight numbers read from %2").arg(counted(records, QStringLiteral("line")), shownPath(file));
    if (others > 0)
        text += tr("; %1 passed over").arg(counted(others, QStringLiteral("other line")));
    prompts().information(this, tr("Load tangential gaps from file"),
                          text + ".\n" + tr("Hole shifts read from a file are not applied: the holes keep their shifts "
                                            "(Generate tangential gap in holes sets them)."));
}
