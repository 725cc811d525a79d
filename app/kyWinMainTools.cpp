// Camera files, screenshots, the force histogram of a hole, the fastening
// library, help, and the launchers of the tool dialogs.

#include "kyWinMain.h"

#include "arrangement/kyGapFolderScreenshots.h"
#include "dialogs/kyWinDialogPlot.h"
#include "assembly/kyNetScene.h"
#include "common/kyInputFile.h"
#include "common/kyLongRun.h"
#include "common/kyPromptService.h"
#include "common/kySafeFileWriter.h"
#include "dialogs/kyCustomizeBalls.h"
#include "dialogs/kyDlgAbout.h"
#include "dialogs/kyWinDialogArrangeGap.h"
#include "dialogs/kyWinDialogArrangeNumber.h"
#include "dialogs/kyWinDialogArrangeProb.h"
#include "dialogs/kyRigidMotion.h"
#include "dialogs/kyWinDialogLibrary.h"
#include "view3d/kyCamera.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyLeftToolBar.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QRegularExpression>
#include <QStatusBar>
#include <QUrl>

#include <cmath>

namespace {

// Serves the smaller tools of the window: camera files, pictures, force histograms, the manual and
// the tool dialogs. A camera passes through memory both ways: it is written as one finished block,
// and on loading it is checked on a copy that replaces the view's camera only at the end. Pictures
// and arrangements are left to other classes, with this code supplying folders, callbacks and
// messages. The arrangement dialogs open only after each hole has a default fastener. The manual
// is opened by a separate process whose answer arrives later through signals.
const char* const cameraFilter = "Camera orientation files (*.cam);;All Files (*.*)";

// Camera files written before this date come from an older version.
const QDate cameraDateLimit(2018, 3, 13);

// True only when all three components are ordinary numbers; one NaN or infinity is enough to fail.
bool finite(const kyV3dDouble& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// ---------------------------------------------------------------------------
// Camera files.

QString kyWinMain::cameraFileName(const QString& name)
{
    // Adds the extension only when the last three letters differ, ignoring case: "view" becomes
    // "view.cam" and "VIEW.CAM" stays as typed.
    if (name.right(3).compare(QLatin1String("cam"), Qt::CaseInsensitive) != 0)
        return name + QStringLiteral(".cam");
    return name;
}

// The camera is first written to memory, so the file writer receives the complete record in one
// call. Failure is both shown in a box and noted, and the caller gets false.
bool kyWinMain::saveCameraFile(const QString& path)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    glWidget->camera().save(buffer);
    QString why;
    if (!kySafeFileWriter::writeFile(path, buffer.data(), &why)) {
        // The writer's own reason is preferred; the general sentence with the path stands in only
        // when it gave none.
        const QString text = tr("The camera was not saved: ")
                             + (why.isEmpty() ? tr("cannot write the camera file ") + shownPath(path) : why);
        prompts().warning(this, tr("Save camera"), text);
        noteFailure(text);
        return false;
    }
    reportDone(tr("Camera written to %1").arg(shownPath(path)));
    return true;
}

// Returns the reason a record is refused, or an empty text when it passes. It needs the raw bytes
// for the length and the flag, and the camera already filled from them for the rest.
QString kyWinMain::cameraRecordFault(const QByteArray& bytes, const kyCamera& camera)
{
    // Must stay the first test, as the flag is read at a fixed offset that a shorter record would
    // not have.
    if (bytes.size() != kyCamera::fileSize)
        return tr("it holds %1 bytes, a camera file %2").arg(bytes.size()).arg(kyCamera::fileSize);
    // The projection flag is a byte 0 or 1; the positions and extents are
    // finite and within any model's reach; the eye stands off the centre and
    // the up direction is not the line of sight.
    if (bytes.at(72) != 0 && bytes.at(72) != 1)
        return tr("its projection flag is neither 0 nor 1");
    const double reach = 1e12;
    const double values[] = {camera.eye.x,    camera.eye.y,       camera.eye.z,        camera.centre.x,
                             camera.centre.y, camera.centre.z,    camera.focalLength,  camera.extentWidth,
                             camera.extentHeight};
    // Both halves are needed: a NaN compares false with everything, so the test against the reach
    // alone would let it through.
    for (double v : values)
        if (!std::isfinite(v) || std::fabs(v) > reach)
            return tr("it holds a value that is no coordinate or extent of a view");
    // Written as "not above 0" so that zero and negative values are refused and a NaN would be
    // too.
    if (!(camera.focalLength > 0.0) || !(camera.extentWidth > 0.0) || !(camera.extentHeight > 0.0))
        return tr("its focal length or view extent is not above 0");
    // The side vector must have length 1, tested on its square. A zero vector gives a difference
    // of 1 and is refused; a length of 1.001 gives about 0.002, still far over the 0.000001
    // allowed. The finite tests come first because a NaN would make this comparison false and
    // pass.
    if (!(camera.eyeDistance > 0.0) || !finite(camera.up) || !finite(camera.side)
        || std::fabs(camera.side.x * camera.side.x + camera.side.y * camera.side.y + camera.side.z * camera.side.z
                     - 1.0)
               > 1e-6)
        return tr("its eye, centre and up direction give no view");
    return QString();
}

// Returns true only when the view has taken the new camera. A refusal, a failed open and a
// declined question all give false and leave the view as it was.
bool kyWinMain::loadCameraFile(const QString& path)
{
    // A camera file is exactly one record; anything else is refused before
    // the camera is touched, and the box says why.
    auto refuse = [this, &path](const QString& why) {
        const QString text = tr("The camera was not loaded from %1: %2").arg(shownPath(path), why);
        prompts().warning(this, tr("Load camera"), text);
        noteFailure(text);
        // Returning false here lets each check below end the load with a single return statement.
        return false;
    };
    QFile file;
    QString why;
    if (kyInputFile::open(file, path, kyInputFile::reportFileBytes, &why) != kyInputFile::Ok) {
        const QString text = why.isEmpty() ? tr("Cannot open the file ") + shownPath(path) : why;
        prompts().warning(this, tr("Load camera"), tr("The camera was not loaded: ") + text);
        noteFailure(tr("The camera was not loaded: ") + text);
        return false;
    }
    // Asks for one byte more than a record. A longer file shows itself by that extra byte, without
    // being read to its end, and a shorter one gives fewer bytes.
    const QByteArray bytes = file.read(kyCamera::fileSize + 1);
    const QDateTime modified = QFileInfo(path).lastModified();
    file.close();
    // A copy of the view's camera takes the data, so a record that fails halfway leaves the shown
    // view alone.
    kyCamera loaded = glWidget->camera();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Has its own wording because only the start of the file was read: the byte count in
    // cameraRecordFault would be that of the read, not of the file.
    if (bytes.size() > kyCamera::fileSize)
        return refuse(tr("this is not a camera file: it holds more than %1 bytes").arg(kyCamera::fileSize));
    if (!loaded.load(buffer))
        return refuse(tr("this is not a camera file: ") + cameraRecordFault(bytes, loaded));
    // A record that loads can still hold useless values, so the filled camera is checked again
    // here.
    const QString fault = cameraRecordFault(bytes, loaded);
    if (!fault.isEmpty())
        return refuse(tr("this is not a camera file: ") + fault);
    // A file last changed on the limit day itself is loaded without a question; only earlier days
    // ask. The file's modification time decides, so copying a file may change the outcome.
    if (modified.date() < cameraDateLimit) {
        const int answer = prompts().question(
            this, tr("Load camera"),
            tr("This camera may be out of date. In this version of KYLN it may not work properly. Do you want to "
               "load it?"),
            kyPromptService::Yes | kyPromptService::No, kyPromptService::NoButton);
        if (answer != kyPromptService::Yes) {
            reportDone(tr("The camera of %1 was not loaded; the view is as it was").arg(shownPath(path)));
            return false;
        }
    }
    // The view's own viewport stays; the camera file holds the view only.
    loaded.viewportWidth = glWidget->camera().viewportWidth;
    loaded.viewportHeight = glWidget->camera().viewportHeight;
    loaded.windowHeight = glWidget->camera().windowHeight;
    glWidget->camera() = loaded;
    // The tool bar button and perspectiveOn repeat the camera's projection, so both must follow
    // it, or they would keep the state of the previous view. setChecked does not emit triggered,
    // only toggled when the state changes.
    leftToolBar->action(kyLeftToolBar::Projection)->setChecked(loaded.perspective);
    perspectiveOn = loaded.perspective;
    glWidget->update();
    reportDone(tr("Camera loaded from %1").arg(shownPath(path)));
    return true;
}

void kyWinMain::onTriggeredCameraSave(bool)
{
    const QString name = prompts().saveFileName(this, tr("Save camera"), dataFolder, tr(cameraFilter));
    if (name.isEmpty())
        return;
    saveCameraFile(cameraFileName(name));
}

void kyWinMain::onTriggeredCameraLoad(bool)
{
    const QString name = prompts().openFileName(this, tr("Load camera"), dataFolder, tr(cameraFilter));
    if (name.isEmpty())
        return;
    // The file chosen is read; a name typed without the extension is that
    // of the camera file.
    loadCameraFile(QFileInfo::exists(name) ? name : cameraFileName(name));
}

// ---------------------------------------------------------------------------
// Screenshots.

void kyWinMain::onActionSaveScreenshot()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    QString path, why;
    // There are three outcomes: success goes to the report, a failure with a path gets a warning,
    // and a failure without a path ends silently.
    if (scene->saveScreenshot(dataFolder, QString(), &path, &why))
        reportDone(tr("Screenshot written to %1").arg(shownPath(path)));
    else if (!path.isEmpty())
        prompts().warning(this, tr("Save screenshot"),
                          tr("The screenshot %1 could not be saved: %2").arg(shownPath(path), why));
}

void kyWinMain::onActionSaveListOfScreenshots()
{
    // Each picture is a member's calculation.
    runTrials([this] { saveListOfScreenshots(); });
}

// Called inside runTrials by the action above. The series itself is run by kyGapFolderScreenshots,
// which calls back here for each calculation and for refreshing the window.
void kyWinMain::saveListOfScreenshots()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    QString start = dataFolder;
    if (QFileInfo(dataFolder + QStringLiteral("/gaps_TEST/")).isDir())
        start = dataFolder + QStringLiteral("/gaps_TEST/");
    const QString folder = prompts().existingDirectory(this, tr("Choose Directory with initial gaps"), start);
    if (folder.isEmpty())
        return;
    kyGapFolderScreenshots shots(*scene, dataFolder);
    // The calculation's success is read from the scene: if it is still marked outdated afterwards,
    // the callback reports failure.
    shots.calculate = [this, scene] {
        onActionCalculate();
        return !scene->calcOutdated;
    };
    shots.fastenersChanged = [this] {
        rebuildFastenerTree();
        glWidget->update();
    };
    // Stop ends the series after the picture in hand; none of it is kept.
    kyGapFolderScreenshots::Outcome out;
    {
        // The progress callback holds a reference to longRun, so run() must finish inside this
        // block. Leaving the block also ends the long run before the warning below can appear.
        kyLongRun longRun(tr("Screenshots of the gaps"));
        shots.progress = [&longRun](int value) { return longRun.step(value, 256); };
        out = shots.run(folder);
    }
    // A stop by the user is no error, and an error already reported is not shown twice.
    if (!out.ok && !out.stopped && !out.reported)
        prompts().warning(this, tr("Save list of screenshots"), out.error);
}

// ---------------------------------------------------------------------------
// Force histogram of a hole.

void kyWinMain::showHoleForceHistogram(int hole, int fastener, const QColor& colour)
{
    kyNetScene* scene = currentScene();
    // The hole is an index from 0 to one below the number of holes; anything else is ignored
    // without a message.
    if (!scene || hole < 0 || hole >= scene->holes.size())
        return;
    const QString folder = dataFolder + QStringLiteral("/gaps_TEST/Forces_histograms/");
    const QString path = folder + QStringLiteral("forces_in_hole_") + QString::number(hole) + QStringLiteral(".txt");
    QByteArray bytes;
    // A missing folder and an unreadable file are treated alike, as forces not yet calculated, and
    // get no box.
    if (!QDir(folder).exists() || kyInputFile::readAll(path, kyInputFile::reportFileBytes, bytes) != kyInputFile::Ok) {
        // Nothing to draw yet: the status bar says where the forces come from.
        sayInStatusBar(tr("No forces of hole #%1 in %2: Calculate forces for gap cloud writes them")
                           .arg(hole)
                           .arg(shownPath(path)),
                       StatusTie::Project, 15000);
        return;
    }
    const QString text = QString::fromLatin1(bytes);

    // The forces test writes one value and a blank per gap file; any white
    // space separates values, and a piece that is not a number makes the
    // file unreadable rather than a force of 0.
    QVector<float> values;
    // Empty pieces are dropped because the trailing blank would otherwise give one, which is no
    // number: "1.5 2.0 " yields two values, not an error.
    const QStringList pieces = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        bool ok = false;
        const float v = piece.toFloat(&ok);
        // The second test is needed because toFloat accepts "nan" and "inf" as valid, and neither
        // can be placed in a histogram.
        if (!ok || !std::isfinite(v)) {
            prompts().warning(this, tr("Distribution of forces"),
                              tr("The force file %1 holds \"%2\", which is not a number.").arg(shownPath(path), piece));
            return;
        }
        values.append(v);
    }
    // Reached when the file is empty or holds only white space, which is no reading error.
    if (values.isEmpty()) {
        prompts().information(this, tr("Distribution of forces"),
                              tr("No forces are recorded for hole #%1 in %2.").arg(hole).arg(shownPath(path)));
        return;
    }

    auto* dialog = new kyWinDialogPlot(values, this);
    // For hole 7 and fastener 3 this gives "Distribution of forces in fastener #3 (Hole#7)"; a
    // negative fastener number leaves that part out.
    QString title = tr("Distribution of forces");
    if (fastener >= 0)
        title += QStringLiteral(" ") + tr("in fastener #") + QString::number(fastener);
    title += tr(" (Hole#") + QString::number(hole) + QStringLiteral(")");
    dialog->setPlotTitle(title);
    dialog->setBarColor(colour);
    prompts().exec(dialog);
    // Deleted at once, as its parent would otherwise keep each histogram until the window closes.
    delete dialog;
}

// ---------------------------------------------------------------------------
// Library and help.

void kyWinMain::onActionLibrary()
{
    if (!currentScene())
        return;
    kyWinDialogLibrary::run();
    forceRepaint(this);
}

QString kyWinMain::manualPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/help/Simulator_user_manual.pdf");
}

// The process most recently made by onHelpTopics. It is set to delete itself after it ends or
// fails to start, so a caller should not keep the pointer across a return to the event loop.
QProcess* kyWinMain::helpOpener() const
{
    return m_helpOpener;
}

void kyWinMain::onHelpTopics()
{
    const QString path = helpFile;
    const QString title = tr("Help topics");
    if (!QFileInfo(path).isFile()) {
        prompts().information(this, title, tr("The user manual is not installed: ") + path);
        return;
    }
    // Captures copies, because the process signals call it after onHelpTopics has returned and its
    // local texts are gone.
    const auto notShown = [this, title, path](const QString& why) {
        prompts().information(this, title,
                              tr("The user manual could not be shown: %1.\nOpen it by hand: %2").arg(why, path));
    };
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop's opener, run directly (program and argument, no shell):
    // its exit code says whether a program took the manual. Desktop services
    // would report success as soon as the opener started.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        notShown(tr("no program that opens documents (xdg-open) was found"));
        return;
    }
    // Not a child of the window: an opener that runs the viewer in its own
    // place outlives the window and is never killed with it.
    auto* process = new QProcess;
    process->setProgram(opener);
    // The path is one list entry and reaches the opener as one argument, so blanks in it need no
    // quotes.
    process->setArguments({path});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_helpOpener = process;
    // The answer is awaited without blocking the window; an opener still
    // running after a while runs the viewer itself, which shows the manual.
    auto* patience = new QTimer(process);
    // Nothing is connected to the timeout. The timer serves as a flag: while it is active a
    // failure is still news to the user, afterwards it is ignored. As a child of the process it
    // goes away with it.
    patience->setSingleShot(true);
    patience->start(helpOpenerPatienceMs);
    // Only a failed start is handled here, because no finished signal follows it. A crash also
    // raises this signal, but is then followed by finished, whose handler reports it and deletes
    // the process.
    connect(process, &QProcess::errorOccurred, this, [process, patience, notShown](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (patience->isActive())
            notShown(tr("%1 could not be started (%2)")
                         .arg(QFileInfo(process->program()).fileName(), process->errorString()));
        process->deleteLater();
    });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [process, patience, notShown](int code, QProcess::ExitStatus status) {
                // Within the waiting time, exit code 3 or a crash brings a message and code 0
                // stays quiet. Once the time is up every ending is silent, since the user may
                // simply have closed the viewer.
                if (patience->isActive() && (status != QProcess::NormalExit || code != 0))
                    notShown(status != QProcess::NormalExit
                                 ? tr("%1 ended abnormally").arg(QFileInfo(process->program()).fileName())
                                 : tr("no program to show a PDF answered (%1 ended with code %2)")
                                       .arg(QFileInfo(process->program()).fileName())
                                       .arg(code));
                process->deleteLater();
            });
    // Started only after both connections are made, so that an immediate failure to start is not
    // missed.
    process->start();
#else
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        notShown(tr("no program to show it was found"));
#endif
}

void kyWinMain::onAbout()
{
    kyDlgAbout::run();
}

// ---------------------------------------------------------------------------
// Tool dialog launchers.

bool kyWinMain::ensureDefaultFastenersForArrangement()
{
    // The scene is used without a null test, so callers must have checked currentScene() first.
    kyNetScene* scene = currentScene();
    if (scene->allHolesHaveDefaultFasteners())
        return true;
    const int result = kyNetScene::runDefaultFastenerDialog(scene);
    // The holes are counted again even after the dialog reports success, because it can be
    // accepted with some holes still lacking a default.
    if (result != 0 || !scene->allHolesHaveDefaultFasteners()) {
        prompts().warning(this, tr("Error"), tr("Not all holes have default fasteners."));
        return false;
    }
    return true;
}

void kyWinMain::onActionArrangeByNumber()
{
    // The order of the two tests matters: the second one needs a scene and may open a dialog. The
    // launchers for gap and probability below follow the same pattern.
    if (!currentScene() || !ensureDefaultFastenersForArrangement())
        return;
    runArrangeDialog(new kyWinDialogArrangeNumber(this));
}

void kyWinMain::onActionArrangeByGap()
{
    if (!currentScene() || !ensureDefaultFastenersForArrangement())
        return;
    runArrangeDialog(new kyWinDialogArrangeGap(this));
}

void kyWinMain::onActionArrangeByProbability()
{
    if (!currentScene() || !ensureDefaultFastenersForArrangement())
        return;
    runArrangeDialog(new kyWinDialogArrangeProb(this));
}

void kyWinMain::onActionDefaultFasteners()
{
    // Unlike the arrangement check, this opens the dialog even when the defaults are complete, so
    // they can be changed, and it does not look at the result.
    kyNetScene* scene = currentScene();
    // The window installs the dialog at its set-up.
    if (scene && kyNetScene::hasDefaultFastenerDialog())
        kyNetScene::runDefaultFastenerDialog(scene);
    forceRepaint(this);
}

void kyWinMain::onActionEditBalls()
{
    kyCustomizeBalls::run();
}

void kyWinMain::onRigidMotionRemove()
{
    kyRigidMotion::run();
    forceRepaint(this);
}
