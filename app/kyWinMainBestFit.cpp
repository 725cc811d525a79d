// The best-fit actions of the main window: a pattern read with its
// measurements and fitted, the measurement import from the project's
// "BestFit" folder, and the reset of the initial gap from a best-fit gap file.

#include "kyWinMain.h"

#include "assembly/kyNetScene.h"
#include "common/kyCounted.h"
#include "common/kyErrorTexts.h"
#include "common/kyPromptService.h"
#include "gaps/kyBestFitFile.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyWinWork.h"

#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

namespace {

// Only a forward slash counts as a separator. For "/w/BestFit/P.bfp" the last one is at index 10,
// so the text from index 11, "P.bfp", is returned. Without a slash lastIndexOf gives -1, mid
// starts at 0 and the whole text comes back.
QString shortName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The folder comes back without its closing slash, so callers add their own before a file name.
// The lower limit 0 matters for a path without a slash: left(-1) would return the whole text,
// whereas left(0) gives an empty one.
QString folderOf(const QString& path)
{
    return path.left(std::max(path.lastIndexOf(QLatin1Char('/')), 0));
}

// Why the last read of a best-fit file failed (the error detail the read
// set, cleared before it), on a line of its own.
QString reasonLine()
{
    return errorDetail.isEmpty() ? QString() : QStringLiteral("\n") + errorDetail;
}

// What the line where a best-fit file was refused should hold (the error
// detail the parse set), as a sentence of its own; empty without one.
QString expectedAt(int line)
{
    // The line number goes in first and the detail last, so a percent sign followed by a digit
    // inside the detail is not taken for a place marker.
    return errorDetail.isEmpty() ? QString()
                                 : QStringLiteral("Line %1 should hold %2.").arg(line).arg(errorDetail);
}

} // namespace

// The measurement file is put beside the project, under the project's name, with the side marks
// taken from the chosen template. For "/w/wing.prj" and "/w/BestFit/P_lower_left.bfm" the result
// is "/w/wing_lower_left.bfm". The marks are looked for in the chosen path with case respected; a
// path without "lower" gives "_upper", and one without "_left" gives "_right".
QString kyWinMain::bestFitOutputName(const QString& projectPath, const QString& chosen)
{
    const int slash = projectPath.lastIndexOf(QLatin1Char('/'));
    const QString name = projectPath.mid(slash + 1);
    // The dot is looked for in the file name alone, so a dot in a folder name cuts nothing. Only
    // the last suffix goes ("a.b.prj" leaves "a.b"), and a name whose only dot is its first
    // character is kept whole.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = projectPath.left(slash + 1) + (dot > 0 ? name.left(dot) : name);
    return base + (chosen.contains(QStringLiteral("lower")) ? QStringLiteral("_lower") : QStringLiteral("_upper"))
           + (chosen.contains(QStringLiteral("_left")) ? QStringLiteral("_left.bfm") : QStringLiteral("_right.bfm"));
}

// Cuts the template's path at its last underscore, so "/t/P_lower_left.bfm" belongs to the pattern
// "/t/P_lower.bfp". An empty result means the name does not have that form, and the caller has to
// check for it.
QString kyWinMain::bestFitPatternOfTemplate(const QString& chosen)
{
    const int underscore = chosen.lastIndexOf(QLatin1Char('_'));
    const int slash = chosen.lastIndexOf(QLatin1Char('/'));
    // This covers both a path without an underscore (-1 against a slash at -1 or later) and one
    // that has it only in a folder: in "/my_dir/P.bfm" the underscore is at 3 and the last slash
    // at 7.
    if (underscore <= slash)
        return QString();
    return chosen.left(underscore) + QStringLiteral(".bfp");
}

// Returns true only when the file was read and gave at least one measurement; each other way out
// has shown its box already, so callers add no message. The scene must exist, as it is not checked
// here. On failure the best-fit data are left as they are: clearing them is up to the caller.
bool kyWinMain::readBestFitMeasurementsReported(const QString& title, const QString& file, bool lineBreak)
{
    kyNetScene* scene = currentScene();
    int line = 0;
    // The helpers that build the message read this shared text after the call, so a detail left
    // from an earlier failure would otherwise turn up as the reason for this one.
    setErrorDetail(QString());
    const int m = scene->readBestFitMeasurements(file, &line);
    if (m == kyBestFitFile::FormatError) {
        // A line break comes before the expected text whenever there is one; lineBreak matters
        // only when there is none, and then merely ends the message with an empty line.
        const QString expected = expectedAt(line);
        prompts().critical(this, title, QStringLiteral("Can't read Best Fit Data in file : ") + shortName(file)
                                            + QStringLiteral("   at line : ") + QString::number(line)
                                            + (lineBreak || !expected.isEmpty() ? QStringLiteral("\n") : QString())
                                            + expected);
        return false;
    }
    if (m != kyBestFitFile::Ok) {
        prompts().critical(this, title, QStringLiteral(" Can't open Best Fit Data file") + reasonLine());
        return false;
    }
    // A file can be read without an error and still hold no measurements. That counts as a failure
    // here, so the callers do not go on to generate a gap from it.
    if (scene->bestFitMeasurements.isEmpty()) {
        prompts().critical(this, title, QStringLiteral("Cannot read Best Fit Data"));
        return false;
    }
    return true;
}

// Last step of both the direct load and the import, called once readBestFitMeasurementsReported
// has succeeded. The argument also determines the name of the gap file, through gapFileName. The
// tree is rebuilt only on success.
void kyWinMain::generateBestFitGapReported(const QString& measurementFile)
{
    kyNetScene* scene = currentScene();
    if (scene->generateBestFitGap(measurementFile)) {
        workPanel->rebuildBestFitTree();
        reportDone(tr("Best Fit gap written to %1").arg(shownPath(kyBestFitFile::gapFileName(measurementFile))));
    } else
        prompts().critical(this, QStringLiteral("Error load BestFit"),
                           QStringLiteral(" Can't generate Gap with Best Fit Data.")
                               + QStringLiteral("  Use another Best Fit Data or FEM model"));
}

// Has to come before the measurements are read. Success sets bestFitPatternLoaded, which later
// decides how onActionResetGapWithBestFitData reads its file; both kinds of failure show a box and
// then clear the scene's best-fit data.
bool kyWinMain::readBestFitPatternReported(const QString& title, const QString& pattern)
{
    kyNetScene* scene = currentScene();
    int line = 0;
    setErrorDetail(QString());
    const int r = scene->readBestFitPattern(pattern, &line);
    if (r == kyBestFitFile::Ok) {
        scene->copyBestFitPatternNodes();
        scene->bestFitPatternLoaded = true;
        return true;
    }
    if (r == kyBestFitFile::FormatError)
        prompts().critical(this, title, QStringLiteral("Can't read Best Fit Pattern in file : ") + shortName(pattern)
                                            + QStringLiteral("   at line : ") + QString::number(line)
                                            + QStringLiteral("\n") + expectedAt(line));
    else
        prompts().critical(this, title, QStringLiteral("Can't open Best Fit Pattern file\n") + reasonLine());
    scene->clearBestFitData();
    return false;
}

// Pattern, measurements and gap follow in that order, and each step runs only if the one before
// succeeded. The second chooser opens in the pattern's folder.
void kyWinMain::onActionReadBestFitPattern()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString pattern = prompts().openFileName(this, QStringLiteral("Open Best Fit Pattern File..."), dataPath(),
                                                   QStringLiteral("Best Fit pattern files (*.bfp);;All Files (*)"));
    // The boxes of a file that cannot be read name the action.
    const QString title = tr("Load Best Fit pattern");
    // A cancelled chooser gives an empty path and ends the action silently; the order of the test
    // keeps that empty path from being read and reported as an error.
    if (pattern.isEmpty() || !readBestFitPatternReported(title, pattern))
        return;
    const QString data =
        prompts().openFileName(this, QStringLiteral("Open Best Fit Measurement File..."), folderOf(pattern),
                               QStringLiteral("Best Fit data files (*.bfm);;All Files (*)"));
    // Cancelling here is no failure: the pattern just read stays loaded. Unreadable measurements,
    // by contrast, clear the best-fit data below.
    if (data.isEmpty())
        return;
    if (!readBestFitMeasurementsReported(title, data, false)) {
        scene->clearBestFitData();
        return;
    }
    generateBestFitGapReported(data);
}

// Fills a chosen template from the two exports, saves the result under the project's name, then
// reads that file back and generates the gap from it. The pattern comes from the template's name,
// not from a chooser of its own.
void kyWinMain::onActionFillBestFitData()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString project = scene->projectPath();
    // The templates are looked for in the project's BestFit folder; without
    // one the chooser starts in the project's folder, and the status bar says
    // why (no error: the template may lie anywhere).
    QString folder = project.left(project.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("BestFit");
    if (!QDir(folder).exists()) {
        folder = QFileInfo(project).absolutePath();
        sayInStatusBar(tr("The project has no BestFit folder: choose the measurement template where it is"),
                       StatusTie::Project, 15000);
    }
    // The import asks for a measurement template; its pattern is found by
    // its name.
    const QString chosen =
        prompts().openFileName(this, QStringLiteral("Open Best Fit Measurement Template..."), folder,
                               QStringLiteral("Best Fit measurement templates (*.bfm);;All Files (*)"));
    if (chosen.isEmpty())
        return;
    const QString pattern = bestFitPatternOfTemplate(chosen);
    // The suffix may be in either case, but the name also needs an underscore, or no pattern can
    // be derived from it.
    if (!chosen.endsWith(QLatin1String(".bfm"), Qt::CaseInsensitive) || pattern.isEmpty()) {
        prompts().critical(this, QStringLiteral("Error reading file"),
                           QStringLiteral("%1 is no Best Fit measurement template: the import reads a template "
                                          "PATTERN_left.bfm or PATTERN_right.bfm beside its pattern PATTERN.bfp.")
                               .arg(shownPath(chosen)));
        return;
    }
    const QString title = tr("Import Best Fit measurements");
    if (!readBestFitPatternReported(title, pattern))
        return;
    const QString output = bestFitOutputName(project, chosen);

    // The two exports beside the pattern; one that cannot be read gives an
    // empty text, and then the import reports the rows it cannot fill.
    QByteArray exports[2];
    bool failed = false;
    // The index ties each export to its place: exports[0] is the .cwb file and exports[1] the .owb
    // file, the order in which fillBestFitData receives them.
    for (int k = 0; k < 2; ++k) {
        const QString path = folderOf(pattern) + (k == 0 ? QStringLiteral("/bfLeftRight.cwb")
                                                         : QStringLiteral("/bfLeftRight.owb"));
        QString why;
        if (failed || !kyBestFitFile::readWhole(path, exports[k], &why)) {
            prompts().critical(this, QStringLiteral("Error reading file"),
                               QStringLiteral(" Can't open file :\n") + shownPath(path)
                                   + (why.isEmpty() ? QString() : QStringLiteral("\n") + why));
            scene->clearBestFitData();
            failed = true;
        }
    }
    int line = 0;
    const int f = scene->fillBestFitData(chosen, output, exports[0], exports[1], &line);
    if (f == kyBestFitFile::FormatError) {
        prompts().critical(this, QStringLiteral("Error reading file"),
                           QStringLiteral("Can't read Best Fit Data for pattern ") + shortName(chosen)
                               + QStringLiteral("  error in line : ") + QString::number(line) + QStringLiteral("\n"));
        return;
    }
    if (f != kyBestFitFile::Ok) {
        prompts().critical(this, QStringLiteral("Error reading file"), QStringLiteral(" Can't open Best Fit Data files"));
        return;
    }
    prompts().information(this, title, QStringLiteral("Best Fit Data are saved in file: ") + shownPath(output));
    // The saved file goes through the same reading and checks as one chosen by hand, so the gap is
    // generated only if it gives at least one measurement.
    if (!readBestFitMeasurementsReported(title, output, true))
        return;
    generateBestFitGapReported(output);
}

// Works in two stages: the gap file is read into the scene, and only if that returns Ok is the
// initial gap reset from it. A failed read shows one box and leaves the initial gap alone.
void kyWinMain::onActionResetGapWithBestFitData()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString file = prompts().openFileName(this, QStringLiteral("Open Created Gap with Best Fit File..."),
                                                dataPath(), QStringLiteral("Best Fit Gap files (*.bfg);;All Files (*)"));
    if (file.isEmpty())
        return;
    int line = 0;
    int r = 0;
    setErrorDetail(QString());
    // With a pattern loaded only the gap values are read from the file; without one the scene
    // reads the gap file by itself. The view is cleared before that second read, so it stays
    // cleared even if the file turns out to be unreadable.
    if (scene->bestFitPatternLoaded) {
        r = scene->readBestFitGapValues(file, &line);
    } else {
        scene->clearTestView();
        r = scene->readBestFitGap(file, &line);
    }
    const QString title = tr("Reset Init gap with Best Fit gap");
    if (r == kyBestFitFile::FormatError) {
        prompts().critical(this, title, QStringLiteral("Can't read Best Fit Gap file :\n") + shortName(file)
                                            + QStringLiteral("   at line : ") + QString::number(line)
                                            + QStringLiteral("\n") + expectedAt(line));
    } else if (r == kyBestFitFile::CannotOpen) {
        prompts().critical(this, title,
                           QStringLiteral("Can't open file :") + shortName(file) + QStringLiteral("\n") + reasonLine());
    } else if (r != kyBestFitFile::Ok) {
        prompts().critical(this, title, QStringLiteral("Can't reset gap :  There are no Best Fit Data."));
    } else {
        int changed = 0;
        QStringList written;
        QString notWritten;
        // The return value counts the layer pairs that kept their gap, while changed counts those
        // that were reset; the two file results come back through the other arguments.
        const int unchanged = scene->resetGapWithBestFit(&changed, &written, &notWritten);
        toolBar->action(kyToolBar::SaveInitGapToTxt)->setEnabled(true);
        // The loaded pattern serves one reset. Unless a pattern is read again, the next reset
        // takes the other branch and reads its file with readBestFitGap.
        scene->bestFitPatternLoaded = false;
        workPanel->rebuildBestFitTree();
        QString text =
            tr("Initial gap of %1 reset from %2").arg(counted(changed, QStringLiteral("layer pair")), shownPath(file));
        // Collects what was left undone and so decides how the result is told. With 5 pairs reset,
        // 2 kept and the files written, it holds one entry, and a warning box shows the summary
        // followed by that entry; with none kept it stays empty and the summary goes to
        // reportDone.
        QStringList less;
        if (unchanged > 0)
            less << tr("%1 their initial gap: no best-fit quadrangle with known gaps gives a value there")
                        .arg(unchanged == 1 ? QStringLiteral("1 layer pair keeps")
                                            : QStringLiteral("%1 layer pairs keep").arg(unchanged));
        if (!notWritten.isEmpty())
            less << tr("The initial-gap files were not written: %1").arg(notWritten);
        else
            text += tr("; written: %1").arg(shownFileCount(written));
        // What was not done is said in a box; a whole reset in the status bar.
        if (less.isEmpty())
            reportDone(text);
        else
            prompts().warning(this, tr("Reset Init gap with Best Fit gap"), text + ".\n" + less.join(".\n") + ".");
    }
}
