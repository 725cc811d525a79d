// The stencil actions of the main window: loading measured gaps of the stg
// points, saving the stencils as ".stg" templates, and resetting the initial
// gap from ".stg" files.

#include "kyWinMain.h"

#include "assembly/kyNetScene.h"
#include "common/kyCounted.h"
#include "common/kyPromptService.h"
#include "gaps/kyStencil.h"
#include "gaps/kyStgFile.h"
#include "workspace/kyWinWork.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <cstring>
#include <memory>

namespace {

// Works on the stencils of the current scene: fills their points with measured gaps from a text
// file, writes them out as templates, and resets them from template files. Loading first scans the
// master point names for A and C, which decides the modes on offer. The chosen button text is
// turned back into its position in this table, and that position is the mode number given to
// readStgData. The order of the names is therefore part of the contract with the scene. Message
// texts are built here from what the scene reports.
const char* const modeNames[5] = {"Standard loading", "Auto A/B", "Auto C/D", "Auto A/B/C/D", "Mix A/B and C/D"};

// Lists the labels on offer in table order, standard loading first. The position in the list is
// not the mode number: with only C points it holds "Standard loading" and "Auto C/D", and the
// second of these is mode 2. That is why askStgLoadingMode compares texts and not positions.
QStringList modeButtons(bool ab, bool cd)
{
    QStringList names{QString::fromLatin1(modeNames[0])};
    if (ab)
        names << QString::fromLatin1(modeNames[1]);
    if (cd)
        names << QString::fromLatin1(modeNames[2]);
    if (ab && cd)
        names << QString::fromLatin1(modeNames[3]) << QString::fromLatin1(modeNames[4]);
    return names;
}

QString modeText(bool cd)
{
    return cd ? QStringLiteral("There are A, B, C and D points in stg template.")
              : QStringLiteral("There are A and B points in stg template.");
}

} // namespace

// Builds the box without showing it, and the caller runs and deletes it. The labels come from
// modeButtons, so the attended and the unattended question offer the same choices.
QMessageBox* kyWinMain::createStgLoadingModeBox(QWidget* parent, bool abPoints, bool cdPoints)
{
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("Loading gap to stg points"));
    box->setText(modeText(cdPoints));
    box->setInformativeText(QStringLiteral("Please, choose the loading mode:"));
    const QStringList details = {
        QStringLiteral("Information about the required file format:"),
        QStringLiteral("Standard mode: each line contains one gap; the order of values should match the order of "
                       "all STG master points"),
        QStringLiteral("Auto A/B: every two lines contain one gap; the first line corresponds to \"A\" points, "
                       "second - to \"B\" points"),
        QStringLiteral("Auto C/D: every two lines contain one gap; the first line corresponds to \"C\" points, "
                       "second - to \"D\" points"),
        QStringLiteral("Auto A/B/C/D: every four lines contain one gap; the first line corresponds to \"A\" "
                       "points, second - to \"B\" points,"),
        QStringLiteral("third and fourth - to \"C\" and \"D\" (reminder: number of master D points should match "
                       "to the points in stg template)"),
        QStringLiteral("Mix A/B and C/D: two files required, one in \"Auto A/B loading\" format and other in "
                       "\"Auto C/D loading\" format, the numbers of gaps should be the same"),
        QString(),
        QStringLiteral("Reminder: outside the designated area the initial gap values will NOT change")};
    box->setDetailedText(details.join(QStringLiteral("\r\n")));
    // All mode buttons share one role, so neither the role nor a standard button code tells them
    // apart. The caller has to read the text of the clicked button.
    for (const QString& name : modeButtons(abPoints, cdPoints))
        box->addButton(name, QMessageBox::YesRole);
    // Escape and closing the window count as this button. Its text matches no mode name, so
    // askStgLoadingMode turns it into -1.
    box->setEscapeButton(box->addButton(QStringLiteral("Cancel"), QMessageBox::NoRole));
    return box;
}

// Returns a mode from 0 to 4, or -1 when nothing valid was chosen. Both branches only produce a
// label; the loop at the end turns it into the number.
int kyWinMain::askStgLoadingMode(bool abPoints, bool cdPoints)
{
    QString chosen;
    // Without a user the question goes through the prompt service as a list of texts, with Cancel
    // added by hand because the message box is not built here.
    if (kyPromptService::isUnattended()) {
        QStringList items = modeButtons(abPoints, cdPoints);
        items << QStringLiteral("Cancel");
        bool ok = false;
        chosen = prompts().item(this, QStringLiteral("Loading gap to stg points"), modeText(cdPoints), items, 0, &ok);
        if (!ok)
            return -1;
    } else {
        // The box has the window as parent, which would keep it until the window goes. The
        // unique_ptr deletes it at the end of this branch, after the label has been copied.
        std::unique_ptr<QMessageBox> box(createStgLoadingModeBox(this, abPoints, cdPoints));
        box->exec();
        if (box->clickedButton())
            chosen = box->clickedButton()->text();
    }
    // The label must be a known name and also one that was offered. With A points only, the answer
    // "Auto C/D" matches index 2, but modeButtons(true, false) does not hold it, so the result is
    // -1.
    for (int mode = 0; mode < 5; ++mode)
        if (chosen == QLatin1String(modeNames[mode]) && modeButtons(abPoints, cdPoints).contains(chosen))
            return mode;
    return -1;
}

void kyWinMain::onActionReadStgData()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    if (scene->stencils.isEmpty()) {
        prompts().warning(this, QStringLiteral("Error"), QStringLiteral("There is no stg template"));
        return;
    }
    // The test is for a capital letter anywhere in the name of a master point. The C points only
    // set a flag, while for the A points the stencil's index is kept too. A later stencil
    // overwrites an earlier one: if stencils 0 and 2 both have A points, abStencil ends as 2. It
    // stays 0 when there are none.
    bool ab = false, cd = false;
    int abStencil = 0;
    for (int i = 0; i < scene->stencils.size(); ++i) {
        const kyStencil* s = scene->stencils.at(i);
        for (int m = 0; m < s->masterIndices.size(); ++m) {
            const QString name = s->masterPoint(m).name;
            if (name.contains(QLatin1Char('A'))) {
                ab = true;
                abStencil = i;
            }
            if (name.contains(QLatin1Char('C')))
                cd = true;
        }
    }
    // With neither A nor C points there is nothing to choose, so standard loading is taken without
    // a question.
    int mode = 0;
    if (ab || cd) {
        mode = askStgLoadingMode(ab, cd);
        if (mode < 0)
            return;
    }
    const QString file = prompts().openFileName(this, QStringLiteral("Open file with gaps for stg Points..."),
                                                dataPath(), QStringLiteral("Txt files ( *.txt);;All Files (*)"));
    if (file.isEmpty())
        return;
    // The run ends by interpolating the stencils' own values again, which
    // gives the project that initial gap: the box says what it changed.
    QVector<float> before;
    // One flat list, sub-area by sub-area and gap by gap. The comparison after the read walks the
    // scene in the same order, so the running index k pairs old with new.
    for (const kySubArea& area : scene->subAreas)
        for (const kyLayerGap& g : area.gaps)
            before.append(g.initialGap);
    // Code 0 opens the progress display and code 1 closes it. The closing call comes before the
    // result is looked at, so a failed read closes it as well.
    loadingProgressWithRepaint(0, 0);
    const int result = scene->readStgData(file, loadingProgressWithRepaint, mode, abStencil);
    loadingProgressWithRepaint(1, 0);
    int changed = 0, k = 0;
    for (const kySubArea& area : scene->subAreas)
        for (const kyLayerGap& g : area.gaps) {
            // A value and the same value again (NaN included) is no change.
            const float was = before.value(k++);
            // The bytes are compared, not the numbers: with != a NaN would differ from itself and
            // count as changed. The reverse also holds, so going from 0.0 to -0.0 counts as a
            // change.
            changed += std::memcmp(&was, &g.initialGap, sizeof was) != 0 ? 1 : 0;
        }
    // Prepared before the result is tested because both messages end with it: a read that failed
    // may still have changed the project's initial gap.
    const QString projectChanged =
        changed == 0 ? QString()
                     : QStringLiteral("\r\nAt the end the stencils' own values were interpolated again, and the "
                                      "project's initial gap is now that interpolation (%1 changed): the project is "
                                      "modified; save it to keep the change, or close it without saving to drop it.")
                           .arg(counted(changed, QStringLiteral("layer pair")));
    if (result != 0) {
        QString text = QStringLiteral("Gaps were not loaded. Check file or stg template");
        if (!scene->lastReadError.isEmpty())
            text += QStringLiteral("\r\n") + scene->lastReadError;
        prompts().warning(this, QStringLiteral("Error"), text + projectChanged);
        return;
    }
    // All three texts go into one arg() call, so a percent sign and digit inside a path are not
    // taken for a place marker.
    prompts().information(this, QStringLiteral("Loading gap to stg points"),
                          QStringLiteral("%1 interpolated from %2 written to %3")
                                  .arg(counted(scene->lastStgDataSamples, QStringLiteral("initial gap")), shownPath(file),
                                       shownPath(scene->lastStgDataFolder))
                              + projectChanged);
}

void kyWinMain::onActionSaveGapStencil()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    if (scene->stencils.isEmpty()) {
        prompts().warning(this, QStringLiteral("Error"), QStringLiteral("There is no stg template"));
        return;
    }
    const QString name = prompts().saveFileName(this, QStringLiteral("Save Current stencil..."), dataPath(),
                                                QStringLiteral("Stencil gap files ( *.stg);;All Files (*)"));
    if (name.isEmpty())
        return;
    QString error;
    QStringList written;
    // The scene fills the error text on failure and the list of files on success. The list is
    // needed because the names on disk differ from the one chosen.
    if (!scene->writeStencilTemplates(name, &error, &written)) {
        prompts().critical(this, QStringLiteral("Error writing stg file"), error);
        return;
    }
    // One file per stencil, named after the chosen name and its parts.
    prompts().information(this, QStringLiteral("Save Current stencil..."),
                          QStringLiteral("Stencil templates written:") + QStringLiteral("\r\n")
                              + shownFiles(written, QStringLiteral("\r\n")));
}

// Takes the chosen files one after the other. A refused file gets its own message and does not
// stop those after it. Cancelling gives an empty list, so the loop and the closing message are
// both skipped.
void kyWinMain::onActionResetGapWithStencil()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QStringList files = prompts().openFileNames(this, QStringLiteral("Open stg template file..."), dataPath(),
                                                      QStringLiteral("Stencil gap files ( *.stg);;All Files (*)"));
    QString text = dataPath();
    QStringList done;
    for (const QString& file : files) {
        // Done ahead of the read, so the test view is cleared even when the file is then refused.
        scene->clearTestView();
        int line = 0;
        QStringList said;
        const int result = scene->resetGapWithStencil(file, &line, &said);
        if (!said.isEmpty())
            done << shownPath(file) + QStringLiteral(": ") + said.join(QStringLiteral("; "));
        // The part after the last slash: for "/a/b.stg" the slash is at 2 and the name starts at
        // 3. Without a slash lastIndexOf gives -1, and the whole text is kept.
        const QString shortName = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
        if (result == kyStgFile::FormatError) {
            text = QStringLiteral("Can't read file :\n") + shortName + QStringLiteral("   at line : ")
                   + QString::number(line) + QStringLiteral("\n");
            prompts().critical(this, QStringLiteral("Error reading gap file"), text);
        } else if (result == kyStgFile::CannotOpen) {
            text += QStringLiteral("\nCan't open file : \n") + shortName + QStringLiteral("\n");
            prompts().critical(this, QStringLiteral("Error reading stg file"), text);
        } else if (result != kyStgFile::Ok) {
            text = QStringLiteral("No master points in stencil template");
            prompts().critical(this, QStringLiteral("Error reading stg file"), text);
        } else {
            // The workspace's stencil tree shows the stencils as read.
            workPanel->rebuildInitGapTree();
        }
    }
    // What the files that were read did (the refused ones said so above).
    if (!done.isEmpty())
        prompts().information(this, QStringLiteral("Reset stg template"), done.join(QStringLiteral("\n")));
}
