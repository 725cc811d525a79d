// Project open (the driver and its paths), the recent-project list, Save,
// Save As and Close.

#include "kyWinMain.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyErrorTexts.h"
#include "common/kyNumberText.h"
#include "common/kyOwnFile.h"
#include "common/kyPromptService.h"
#include "common/kyRandom.h"
#include "common/kyServicesFolders.h"
#include "common/kySessionLog.h"
#include "common/kyBox3d.h"
#include "common/kyBox3dDouble.h"
#include "scripting/kyPXTScriptManager.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyWinTreeBestFit.h"
#include "workspace/kyWinTreeInitGap.h"
#include "workspace/kyWinWork.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QComboBox>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTreeWidget>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const recentListKey = "pxt_recentFileList5";

// What a save left out of its files, said with its outcome: results that
// are not current, and results that are current but were calculated with
// inputs the project's files do not keep, where a reopen calculates other
// ones, are no results of the project saved, and their columns are not
// written; the text says why and what to do to have them written. Empty
// when the results were written.
QString resultsLeftOut(const kyNetScene& scene)
{
    // Results that are not those of the project as it stands (an edit
    // since the last Calculate, or a calculation that did not end) are
    // never written either.
    if (!scene.resultsCurrent())
        return QStringLiteral(". The calculated displacements and clamp results were not written: the project has "
                              "no results of its inputs as they stand. To have them written, Calculate and save "
                              "again");
    const QVector<kyContactModel::UnkeptInput> inputs = scene.unkeptInputs();
    if (inputs.isEmpty())
        return QString();
    QStringList what, remedies;
    for (const kyContactModel::UnkeptInput& input : inputs) {
        what << input.what;
        remedies << input.remedy;
    }
    auto list = [](const QStringList& items) {
        return items.size() == 1 ? items.first()
                                 : QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", "))
                                       + QStringLiteral(" and ") + items.last();
    };
    return QStringLiteral(". The calculated displacements and clamp results were not written: they were "
                          "calculated with %1, which the project's files do not keep (the project opened "
                          "again calculates without %2). To have them written, %3, Calculate and save again")
        .arg(list(what), inputs.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"), list(remedies));
}

// The text of recent-project entry i: its number as the shortcut, the file
// name, then its folder (the home folder written "~", a long folder shortened
// in the middle), so that projects of the same name can be told apart. An
// ampersand of the path stays a character, not a shortcut mark.
QString recentEntryText(int i, const QString& path)
{
    const QFileInfo info(path);
    QString folder = QDir::toNativeSeparators(info.absolutePath());
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    if (home.size() > 1 && (folder == home || folder.startsWith(home + QDir::separator())))
        folder = QLatin1Char('~') + folder.mid(home.size());
    const int longest = 60;
    if (folder.size() > longest)
        folder = folder.left(20) + QChar(0x2026) + folder.right(longest - 21);
    QString text = info.fileName() + QStringLiteral("  (") + folder + QLatin1Char(')');
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("&%1 ").arg(i + 1) + text;
}

// A warning of several lines as one line (standard error in a batch): each
// line stays a list entry ("; ") or a sentence (". ") of its own.
QString oneLine(const QString& text)
{
    QString out;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!out.isEmpty()) {
            const QChar last = out.at(out.size() - 1);
            if (last == QLatin1Char(':') || last == QLatin1Char('.') || last == QLatin1Char(';'))
                out += QLatin1Char(' ');
            else
                out += line.at(0).isUpper() ? QStringLiteral(". ") : QStringLiteral("; ");
        }
        out += line;
    }
    return out;
}

} // namespace

void kyWinMain::deleteScene()
{
    // What the status bar said of the project (or of no project) is over.
    withdrawStatus(StatusTie::Project);
    // No script function may reach the scene once it is gone.
    if (scriptManager)
        scriptManager->scene = nullptr;
    if (glWidget)
        glWidget->setScene(nullptr);
    m_failureScene = nullptr;
    m_failureShown.clear();
    m_shownRangeValid = false;
    updateMenuEntries();
}

void kyWinMain::setProjectActionsEnabled(bool on)
{
    // The project actions of the Fastening and Gap menus; the toolbars
    // enable their own on newScene().
    for (kyToolBar::ActionId id :
         {kyToolBar::FasteningLibrary, kyToolBar::DefaultFasteners, kyToolBar::RemoveFastenings,
          kyToolBar::LoadForces, kyToolBar::LoadForcesFromFile, kyToolBar::LoadForcesForDiam,
          kyToolBar::SaveCurrentFixinst, kyToolBar::SaveCurrentSlv, kyToolBar::LoadGapFromBin, kyToolBar::SaveGapToBin,
          kyToolBar::LoadGapFromTxt, kyToolBar::SaveInitGapToTxt, kyToolBar::SaveCurrentGapToTxt,
          kyToolBar::SaveCloudOfGaps, kyToolBar::ReadStgData, kyToolBar::CompareGaps, kyToolBar::LoadStatistics,
          kyToolBar::ResetStgTemplate, kyToolBar::SaveStgTemplate})
        toolBar->action(id)->setEnabled(on);
}

int kyWinMain::startScriptLog(const QString& projectPath)
{
    const int created = scriptLog.create(projectPath, tempPath());
    if (created != 0)
        return created;
    // Relative to the current folder when the project lies below it: cut
    // only at a folder boundary (the folder /x/r is no prefix of /x/rX/).
    QString p = projectPath;
    QString current = QDir::currentPath();
    if (!current.endsWith(QLatin1Char('/')))
        current += QLatin1Char('/');
    if (p.startsWith(current) && p.size() > current.size())
        p = p.mid(current.size());
    const int appended = scriptLog.append(QStringLiteral("OpenKvr(") + kyScriptLog::quoted(p) + QStringLiteral(");"));
    if (appended != 0)
        prompts().critical(this, tr("Error writing script log"), tr("Cannot write string in log"), kyPromptService::Ok);
    return appended;
}

namespace {

// Removes from the data folder's "calc_gap" the gap files the calculation
// writes there, "calc<run>_net<k>.dat" (and ".txt", the text form), each a
// regular file, then the folder itself when nothing else is left in it. A
// file of another name (a user's own) stays, and with it the folder. The
// work is done relative to the folder opened without following a link: a
// link in place of "calc_gap" or of one of the files is left as it is.
void removeEarlierGapFiles(const QString& dataFolder)
{
    if (dataFolder.isEmpty())
        return;
    const int data = ::open(QFile::encodeName(dataFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (data < 0)
        return;
    const int calc = ::openat(data, "calc_gap", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (calc < 0) {
        ::close(data);
        return;
    }
    static const QRegularExpression own(QStringLiteral("^calc[0-9]+_net[0-9]+\\.(dat|txt)$"));
    QList<QByteArray> names;
    // fdopendir takes the descriptor: a duplicate is read, calc is kept.
    const int listed = ::dup(calc);
    if (DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (own.match(QFile::decodeName(name)).hasMatch())
                names.append(name);
        }
        ::closedir(dir);
    } else if (listed >= 0) {
        ::close(listed);
    }
    for (const QByteArray& name : names) {
        struct stat st;
        if (::fstatat(calc, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(calc, name.constData(), 0);
    }
    ::close(calc);
    // Only an empty folder is removed.
    ::unlinkat(data, "calc_gap", AT_REMOVEDIR);
    ::close(data);
}

} // namespace

int kyWinMain::openProjectFile(const QString& givenPath)
{
    setCursor(Qt::WaitCursor);
    // The data folder is the project's folder, also for a path given without
    // one ("proj.kvr"): the caches and gap files go there. A path written with
    // backslashes only is split at its last backslash as it stands.
    const bool backslashed = !givenPath.contains(QLatin1Char('/')) && givenPath.contains(QLatin1Char('\\'));
    QString path = givenPath.isEmpty() || backslashed ? givenPath : QFileInfo(givenPath).absoluteFilePath();
    // A project file reached through a link is the project the link leads
    // to: its files lie beside that file, and its saves write there (the
    // link is left as it is).
    const QString link = !backslashed && kyOwnFile::isLink(path) ? path : QString();
    if (!link.isEmpty() && !kyOwnFile::linkEnd(link).isEmpty())
        path = kyOwnFile::linkEnd(link);
    int cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0)
        cut = path.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0) {
        // A bare file name lies in the current folder, which is then the
        // data folder (the name itself is no folder to write into).
        dataFolder = QDir::currentPath();
        projectFile = path;
    } else {
        dataFolder = path.left(cut);
        projectFile = path.mid(cut + 1);
    }
    publishServicesFolders();
    projectFolder = dataFolder;
    gapFolder.clear();
    // Said only where the link leads to a project file that can be read:
    // a link to nothing, a folder, a named pipe or a device is refused by
    // the open, which names it.
    struct stat end;
    if (!link.isEmpty() && path != link && ::stat(QFile::encodeName(path).constData(), &end) == 0
        && S_ISREG(end.st_mode))
        sessionLog.writeLine(QStringLiteral("The project file %1 is a link to %2: that project is opened, with its "
                                            "files and its saves in its own folder")
                                 .arg(shownPath(link), shownPath(path)));

    deleteScene();
    // The trees of the project replaced go with it: while the open runs,
    // and under any box it shows, they name nothing of the old project.
    if (workPanel) {
        workPanel->clearAll();
        workPanel->repaint();
    }
    auto* scene = new kyNetScene(glWidget);
    omp_set_num_threads(numThreads);
    setErrorDetail(QString());
    int code = 0;
    try {
        code = scene->openProject(path);
    } catch (const std::bad_alloc&) {
        // A project larger than the memory left (or a file that asks for
        // more): the open fails and the scene, with all it holds, goes.
        setErrorDetail(tr("There is not enough memory to open it."));
        code = 2;
    }
    if (code != 0) {
        delete scene;
        unsetCursor();
        return code;
    }
    glWidget->setScene(scene);
    if (scriptManager)
        scriptManager->scene = scene;

    // A script log that cannot be started is reported, but the project is
    // opened completely all the same: no half-open project is left.
    int result = 0;
    if (scriptLogEnabled && startScriptLog(path) != 0)
        result = 28;

    // Camera: the scene's box, looked at from the isometric direction.
    kyBox3d box;
    box.makeEmpty();
    scene->updateBoundingBox(box);
    kyCamera& camera = glWidget->camera();
    camera.sceneBox = kyBox3dDouble(kyV3dDouble(box.min.x, box.min.y, box.min.z),
                                    kyV3dDouble(box.max.x, box.max.y, box.max.z));
    const double pi = 3.14159265358979323846;
    camera.lookAt(kyV3dDouble(std::sin(0.3 * pi) * std::sin(0.4 * pi), std::cos(0.4 * pi),
                              std::cos(0.3 * pi) * std::sin(0.4 * pi)),
                  kyV3dDouble(0, 0, 0), kyV3dDouble(0, 1, 0));
    if (box.isValid())
        camera.fitToBox(camera.sceneBox.min, camera.sceneBox.max);

    toolBar->onActionSelectionMode(scene->selectionMode);
    // The open's calculation runs under an enabled Calculate button, which
    // shows it running.
    toolBar->calculateAction()->setEnabled(true);
    onActionUserScale();
    actionRange->setChecked(false);

    if (!scene->loadFixtureModelsAndLibrary(path)) {
        unsetCursor();
        deleteScene();
        return 20;
    }
    setProjectActionsEnabled(true);
    scene->projectFilePath = path;
    emit newScene();
    emit sceneChanged();
    setWindowTitle(tr("KYLN Simulator: ") + projectFile);
    glWidget->gizmoShown = true;
    glWidget->gizmoActive = true;
    workPanel->rebuildGeometryTree();
    workPanel->rebuildInitGapTree();
    readProjectCfem(scene, dataFolder);

    // The gap files of earlier calculations go (and the folder, when
    // nothing else is left in it).
    removeEarlierGapFiles(dataFolder);

    {
        // The box follows the field; the slot runs once, below.
        const QSignalBlocker block(toolBar->resultTypeBox());
        toolBar->resultTypeBox()->setCurrentIndex(scene->displayedField);
    }
    onActionVisualizeDisplacementIndex(scene->displayedField);
    startNewHistory();
    unsetCursor();
    scene->checkPartNormals();
    // Companion files the open went on without count as failures of the
    // open in a batch run. Each failure is the warning that said them (so
    // the batch run writes it once, in the command's line); the scene wrote
    // it in the session log already.
    for (const QString& text : scene->filesNotReadWarnings)
        m_failures.append(QStringLiteral("Files not read: ") + oneLine(text));
    glWidget->update();
    return result;
}

void kyWinMain::reportOpenFailure(int code, const QString& path, const char* code28Title)
{
    QString title, text;
    if (code == 28) {
        // The project is open; only its script log could not be started.
        title = tr(code28Title);
        text = tr("Cannot start the script log in %1").arg(QDir::toNativeSeparators(tempPath() + QStringLiteral("/Simulator_scripts/")));
    } else {
        // One box: the project, then what is wrong, naming the file that
        // failed (the project file or one it names) and the line where its
        // reader gives one. The code says which step failed; the words say
        // why.
        // The project by its whole path (one given with backslashes only as
        // it stands, as the open took it).
        const bool backslashed = !path.contains(QLatin1Char('/')) && path.contains(QLatin1Char('\\'));
        const QString whole = path.isEmpty() || backslashed ? path : QFileInfo(path).absoluteFilePath();
        title = tr("Error opening project");
        // A project named through a link is opened as the file the link
        // leads to, whose name the reason gives.
        const QString end = !backslashed && kyOwnFile::isLink(whole) ? kyOwnFile::linkEnd(whole) : QString();
        text = end.isEmpty() ? tr("The project %1 cannot be opened.").arg(QDir::toNativeSeparators(whole))
                             : tr("The project %1 (a link to %2) cannot be opened.")
                                   .arg(QDir::toNativeSeparators(whole), QDir::toNativeSeparators(end));
        const QString why = code == 20 ? tr("The fixture display models or the fixture library built into the program "
                                            "cannot be read.")
                                       : errorDetail;
        if (!why.isEmpty())
            text += QLatin1Char('\n') + why;
    }
    prompts().critical(this, title, text, kyPromptService::Ok);
    noteFailure(title + QStringLiteral(": ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

int kyWinMain::openProjectFileOrNoMemory(const QString& path)
{
    int code = 0;
    try {
        code = openProjectFile(path);
    } catch (const std::bad_alloc&) {
        // The set-up after the open (hole markers, fixture shapes) asked for
        // more memory than is left: no half-built project stays.
        unsetCursor();
        deleteScene();
        setErrorDetail(tr("There is not enough memory to open it."));
        code = 2;
    }
    // The open deleted the project it replaced before it failed: the window
    // shows no project, as after Close, and names none.
    if (code != 0 && !currentScene())
        showNoProject();
    return code;
}

void kyWinMain::onActionOpenProject(QString path)
{
    const int code = openProjectFileOrNoMemory(path);
    if (code != 0) {
        reportOpenFailure(code, path, "Error creating log");
        removeRecentFile(path);
    }
    onActionTextureRainbow();
    if (currentScene())
        toolBar->action(kyToolBar::SaveInitGapToTxt)->setEnabled(true);
    seedRandomFromTime();
}

void kyWinMain::onActionOpenProject()
{
    const QString path = prompts().openFileName(this, tr("Open Project File..."), dataFolder,
                                                tr("KVR files (*.kvr);;All Files (*)"));
    if (!path.isEmpty()) {
        if (!saveChangesBeforeReplacing()) {
            onActionTextureRainbow();
            return;
        }
        // A project that opened goes to the top of the recent projects; one
        // that failed leaves the list, as it does when opened from it.
        const int code = openProjectFileOrNoMemory(path);
        if (code != 0) {
            reportOpenFailure(code, path, "Error creating log");
            if (code == 28)
                addRecentFile(path);
            else
                removeRecentFile(path);
        } else {
            addRecentFile(path);
        }
    }
    onActionTextureRainbow();
}

void kyWinMain::onOpenRecentFile()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QString path = action->data().toString();
    if (!saveChangesBeforeReplacing())
        return;
    if (path.contains(QLatin1String(".kvr"), Qt::CaseInsensitive))
        onActionOpenProject(path);
}

bool kyWinMain::openProjectForScript(const QString& path)
{
    // The changes of the open project are asked about first, as File > Open
    // asks; a project the user keeps stays the script's project.
    if (!saveChangesBeforeReplacing()) {
        if (scriptManager)
            scriptManager->scene = currentScene();
        return false;
    }
    // An absolute path is used as it stands.
    const QString full = QFileInfo(path).isAbsolute() ? path : QDir::currentPath() + QLatin1Char('/') + path;
    const int code = openProjectFileOrNoMemory(full);
    if (code == 0) {
        onActionTextureRainbow();
        return true;
    }
    reportOpenFailure(code, full, "Error creating script log");
    return currentScene() != nullptr;
}

bool kyWinMain::projectModified() const
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return false;
    // What a save would write now against what it would have written right
    // after the open or the last save: a calculation, a run that writes only
    // its own reports, a cancelled dialog or an undo back to the saved state
    // leaves them equal. Where the files cannot be formed (the save would
    // fail), any step or change since counts.
    const bool touched = m_changedOutsideHistory || (undoStack && !undoStack->isClean());
    if (m_savedFingerprint.isEmpty())
        return touched;
    const QByteArray now = scene->saveInPlaceFingerprint();
    return now.isEmpty() ? touched : now != m_savedFingerprint;
}

bool kyWinMain::saveChangesBeforeReplacing()
{
    // Yes saves (a save that failed keeps the project: its changes are not on
    // disk), No discards, Cancel keeps the open project.
    kyNetScene* scene = currentScene();
    if (!scene || !projectModified())
        return true;
    const QString path = scene->projectPath();
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int answer =
        prompts().question(this, tr("Save project"), tr("Save changes to ") + name + tr(" ?"),
                           kyPromptService::Yes | kyPromptService::No | kyPromptService::Cancel,
                           kyPromptService::NoButton);
    if (answer == kyPromptService::Yes)
        return writeProject();
    return answer == kyPromptService::No;
}

void kyWinMain::projectChangedOutsideHistory()
{
    if (undoStack)
        undoStack->clear();
    m_changedOutsideHistory = true;
}

void kyWinMain::startNewHistory()
{
    if (undoStack)
        undoStack->clear();
    m_changedOutsideHistory = false;
    kyNetScene* scene = currentScene();
    m_savedFingerprint = scene ? scene->saveInPlaceFingerprint() : QByteArray();
}

void kyWinMain::updateRecentFileActions()
{
    const QStringList list = appSettings()->value(tr(recentListKey)).toStringList();
    const int n = std::min(int(recentFileCount), int(list.size()));
    for (int i = 0; i < recentFileCount; ++i) {
        if (i < n) {
            recentFileActions[i]->setText(recentEntryText(i, list.at(i)));
            recentFileActions[i]->setStatusTip(list.at(i));
            recentFileActions[i]->setData(list.at(i));
            recentFileActions[i]->setVisible(true);
        } else {
            recentFileActions[i]->setVisible(false);
        }
    }
    recentSeparator->setVisible(n > 0);
}

void kyWinMain::addRecentFile(const QString& path)
{
    QStringList list = appSettings()->value(tr(recentListKey)).toStringList();
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > recentFileCount)
        list.removeLast();
    appSettings()->setValue(tr(recentListKey), list);
    updateRecentFileActions();
}

void kyWinMain::removeRecentFile(const QString& path)
{
    QStringList list = appSettings()->value(tr(recentListKey)).toStringList();
    if (!list.removeOne(path))
        return;
    appSettings()->setValue(tr(recentListKey), list);
    updateRecentFileActions();
}

void kyWinMain::onActionSaveProject()
{
    // The user asked for the save: no question first.
    writeProject();
}

bool kyWinMain::writeProject()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return false;
    setCursor(Qt::WaitCursor);
    forceRepaint(this);
    const int code = scene->saveProject(scene->projectPath(), 0);
    unsetCursor();
    if (code != 0) {
        // The changes are not on disk: the undo stack keeps them, so the
        // next save still asks.
        prompts().critical(this, tr("Cannot save project"), tr("Cannot write one of the project files ") + QStringLiteral("\n\n") + errorDetail,
                           kyPromptService::Ok);
        noteFailure(tr("Cannot save project: ") + errorText(code) + QStringLiteral(": ") + errorDetail);
        return false;
    }
    startNewHistory();
    reportDone(tr("Project saved to %1").arg(shownPath(scene->projectPath())) + resultsLeftOut(*scene));
    return true;
}

void kyWinMain::onActionSaveProjectAs()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString name = prompts().saveFileName(this, tr("Save Project File As..."), dataFolder,
                                                tr("KVR Files (*.kvr);;All Files (*)"));
    m_savedAs = false;
    if (!name.isEmpty()) {
        setCursor(Qt::WaitCursor);
        forceRepaint(this);
        const int code = scene->saveProject(name, 1);
        unsetCursor();
        if (code != 0) {
            prompts().critical(this, tr("Cannot save project"), tr("Cannot write one of the project files ") + QStringLiteral("\n\n") + errorDetail,
                               kyPromptService::Ok);
            noteFailure(tr("Cannot save project: ") + errorText(code) + QStringLiteral(": ") + errorDetail);
        } else {
            startNewHistory();
            m_savedAs = true;
            // The project is now the file written: the next Save writes it,
            // the title and the recent projects name it.
            const QString saved = scene->projectPath();
            projectFile = saved.mid(saved.lastIndexOf(QLatin1Char('/')) + 1);
            setWindowTitle(tr("KYLN Simulator: ") + projectFile);
            addRecentFile(QFileInfo(saved).absoluteFilePath());
            reportDone(tr("Project saved as %1").arg(shownPath(name)) + resultsLeftOut(*scene));
        }
    }
    forceRepaint(this);
}

bool kyWinMain::confirmCloseProject()
{
    // Nothing to lose: no question.
    if (!currentScene() || !projectModified())
        return true;
    const int answer =
        prompts().question(this, tr("SIMULATOR"), tr("\n Do you want to close without saving the project?\n"),
                           kyPromptService::Save | kyPromptService::Cancel | kyPromptService::Close,
                           kyPromptService::Cancel);
    if (answer == kyPromptService::Close) {
        forceRepaint(this);
        return true;
    }
    if (answer == kyPromptService::Save) {
        // Close only when the project was really saved.
        onActionSaveProjectAs();
        return m_savedAs;
    }
    return false;
}

void kyWinMain::watchProjectEdits()
{
    using T = kyToolBar;
    // Actions that leave the project as it is, or change it through undo
    // steps only (the mouse tools act through the undo history).
    static const T::ActionId unchanging[] = {
        T::OpenProject, T::CloseProject, T::SaveProject, T::SaveProjectAs, T::ExportFastInExcel, T::ExportNet,
        T::ExportContact, T::ExportBinModel, T::Undo, T::Redo, T::Help, T::AddFastener, T::AddRivet, T::AddDrill,
        T::AddClamp, T::AddProbe, T::SelectAll, T::UnselectAll, T::SelectIdentical, T::UnselectIdentical,
        T::SelectSingle, T::UnselectSingle, T::SelectQuad, T::UnselectQuad, T::FinishGroup, T::PointExplore,
        T::ArrangeByNumber, T::ArrangeByGap, T::ArrangeByProbability, T::ReportMonitor, T::SaveGapToBin,
        T::SaveInitGapToTxt, T::SaveCurrentGapToTxt, T::SaveCloudOfGaps, T::TranslateGaps, T::SolidWire,
        T::SeparateJunction, T::LightOnOff, T::SaveCurrentFixinst, T::SaveCurrentSlv, T::SaveScreenshot,
        T::SaveListOfScreenshots, T::PlotStatistics, T::ExportHoleIndices};
    const auto touched = [this] {
        if (currentScene())
            m_changedOutsideHistory = true;
    };
    for (int id = 0; id < T::ActionCount; ++id)
        if (std::find(std::begin(unchanging), std::end(unchanging), T::ActionId(id)) == std::end(unchanging))
            connect(toolBar->action(T::ActionId(id)), &QAction::triggered, this, touched);
    // The window's own menu entries that act on the project (all but the
    // one that only hides what the view shows), and the view toolbar's
    // interpolation of the initial gap.
    for (QAction* a : m_projectEntries)
        if (a->text() != tr("Hide all test views"))
            connect(a, &QAction::triggered, this, touched);
    if (leftToolBar)
        connect(leftToolBar->action(kyLeftToolBar::InterpInitGap), &QAction::triggered, this, touched);
    if (!workPanel)
        return;
    // The workspace's own menus (copy, rename or delete a stage).
    for (QAction* a : workPanel->findChildren<QAction*>())
        connect(a, &QAction::triggered, this, touched);
    // Edits in the stencil and best-fit trees; a rebuild of a tree is none.
    for (QTreeWidget* tree : {static_cast<QTreeWidget*>(workPanel->initGapTree()),
                              static_cast<QTreeWidget*>(workPanel->bestFitTree())})
        connect(tree, &QTreeWidget::itemChanged, this, [this, touched] {
            if (!workPanel->rebuilding)
                touched();
        });
}

void kyWinMain::onActionCloseProject()
{
    if (!confirmCloseProject())
        return;
    deleteScene();
    showNoProject();
}

void kyWinMain::showNoProject()
{
    // Nothing is left for the undo steps to act on.
    startNewHistory();
    // The title names no project any more, and the status bar says nothing
    // of the project that went (its last save, a tool's word).
    setWindowTitle(tr("KYLN Simulator"));
    withdrawStatus(StatusTie::Project);
    toolBar->disableProjectActions();
    leftToolBar->onNoProject();
    // No results are shown: the indicator calls nothing current or out of
    // date.
    toolBar->setCalcState(kyToolBar::NoProject);
    glWidget->gizmoShown = false;
    glWidget->gizmoActive = false;
    if (workPanel)
        workPanel->clearAll();
    // The range editors keep nothing of the project that went.
    setStartRangeEditors();
    glWidget->update();
}

void kyWinMain::setStartRangeEditors()
{
    // The user's locale's form, as the spin boxes show numbers.
    const struct {
        QLineEdit* edit;
        double value;
    } editors[] = {{minEdit, 0.0}, {maxEdit, 1.0}, {boundEdit, 0.5}};
    for (const auto& e : editors)
        if (e.edit) {
            e.edit->setText(kyShownNumber(e.value));
            e.edit->setEnabled(true);
        }
}
