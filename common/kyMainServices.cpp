/*
 * Decides which services object is in force, the registered window's or a headless fallback, and
 * passes free-function calls on to it. The data and temp folders are also kept as a copy behind a
 * mutex, so that threads other than the publishing one read them without calling the services. The
 * path helpers build on that copy to shorten file names for messages. The headless services stand
 * in for a window by recording what they are told and, if asked, printing progress to stderr.
 */
#include "kyMainServices.h"

#include "kyErrorTexts.h"
#include "kyHeadlessServices.h"
#include "kyLoadingSignals.h"
#include "kyLongRun.h"
#include "kyServicesFolders.h"
#include "kySessionLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <omp.h>

#include <cstdio>
#include <mutex>
#include <thread>

namespace {
// Both pointers are borrowed and have no lock; nothing here deletes them.
kyWinMain* winMain = nullptr;
kyMainServices* winServices = nullptr;
} // namespace

kyWinMain* getWinMain()
{
    return winMain;
}

void registerWinMain(kyWinMain* window, kyMainServices* services)
{
    winMain = window;
    winServices = services;
    // Must follow the assignments, since publishing asks mainServices(), which reads winServices.
    // With null services the headless folders are published.
    publishServicesFolders();
}

namespace {

// The folders of the services in force as the thread that publishes them
// saw them last.
struct PublishedFolders {
    std::mutex mutex;
    bool published = false;
    std::thread::id publisher;
    QString data;
    QString temp;
};

PublishedFolders& publishedFolders()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static PublishedFolders folders;
    return folders;
}

void publish(const QString& data, const QString& temp)
{
    PublishedFolders& p = publishedFolders();
    // One lock covers all the fields, so a reader never pairs an old data folder with a new temp
    // folder. Whichever thread publishes last becomes the publisher.
    const std::lock_guard<std::mutex> lock(p.mutex);
    p.published = true;
    p.publisher = std::this_thread::get_id();
    p.data = data;
    p.temp = temp;
}

// One folder of the services in force. The publishing thread, and every
// thread before anything was published, asks the services; the publishing
// thread also renews the copy then (folders set without a publication, as
// tests set a window's, reach the workers started after it). Other threads
// read the copy.
QString servicesFolder(bool data)
{
    PublishedFolders& p = publishedFolders();
    bool publisher = false;
    {
        // The lock ends with this block because publish() below takes the same non-recursive
        // mutex; holding it on would deadlock.
        const std::lock_guard<std::mutex> lock(p.mutex);
        if (p.published && p.publisher != std::this_thread::get_id())
            return data ? p.data : p.temp;
        publisher = p.published;
    }
    const kyMainServices& services = mainServices();
    // Asking before the first publication stores nothing, so it does not make the calling thread
    // the publisher.
    if (!publisher)
        return data ? services.dataPath() : services.tempPath();
    // Both folders are read although one is returned, because publish() replaces the pair.
    const QString dataFolder = services.dataPath();
    const QString tempFolder = services.tempPath();
    publish(dataFolder, tempFolder);
    return data ? dataFolder : tempFolder;
}

} // namespace

void publishServicesFolders()
{
    const kyMainServices& services = mainServices();
    publish(services.dataPath(), services.tempPath());
}

QString servicesDataPath()
{
    return servicesFolder(true);
}

QString servicesTempPath()
{
    return servicesFolder(false);
}

kyMainServices& mainServices()
{
    // Chosen anew at each call, so a reference kept across registerWinMain() may point to services
    // no longer in force.
    return winServices ? *winServices : headlessServices();
}

void kyMainServices::processPendingEvents(bool input, int maxMs)
{
    if (!QCoreApplication::instance())
        return;
    // User input left out here is not lost; it stays queued until a call that admits it.
    QCoreApplication::processEvents(input ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents, maxMs);
}

void kyMainServices::reportDone(const kyMessageText& message)
{
    sessionLog.writeLine(message.logged());
}

QString shownPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QString data = servicesDataPath();
    QString shown = path;
    // A data folder that is the root of the file system is no project
    // folder: every path would lose its leading slash only.
    if (!data.isEmpty() && !QDir(data).isRoot()) {
        // With data folder /p/run, /p/run/a/b.bdf becomes a/b.bdf, while /p/other/x gives
        // ../other/x and stays in full. The test includes the slash, so a file named "..x" inside
        // the folder still counts as inside. The absolute-path check catches another drive on
        // Windows.
        const QString relative = QDir(data).relativeFilePath(path);
        if (!relative.isEmpty() && relative != QLatin1String(".") && !relative.startsWith(QLatin1String("../"))
            && relative != QLatin1String("..") && !QDir::isAbsolutePath(relative)) {
            shown = relative;
            // A folder keeps the slash that says it is one.
            if (path.endsWith(QLatin1Char('/')) && !shown.endsWith(QLatin1Char('/')))
                shown += QLatin1Char('/');
        }
    }
    return shownName(QDir::toNativeSeparators(shown));
}

QString shownName(const QString& name)
{
    constexpr int longest = 1024;
    // The end keeps a whole file name (255 bytes at most) and some of its
    // folders; the start, where the name begins.
    constexpr int head = 384;
    constexpr int tail = 512;
    if (name.size() <= longest)
        return name;
    // For 2000 characters the cut runs from 384 to 1488 and the text reports 1104 left out.
    // Anything over 1024 leaves at least 129 to cut, so the two ends cannot overlap.
    int from = head;
    int to = name.size() - tail;
    // A character in two halves (outside the basic plane) stays whole.
    if (name.at(from - 1).isHighSurrogate())
        --from;
    if (name.at(to).isLowSurrogate())
        ++to;
    // The name is joined on rather than passed to arg(), so a percent sign in it stays as it is.
    return name.left(from) + QStringLiteral("[... %1 characters ...]").arg(to - from) + name.mid(to);
}

QString shownFiles(const QStringList& paths, const QString& separator)
{
    if (paths.size() > 4)
        return shownFileCount(paths);
    QStringList names;
    for (const QString& p : paths)
        names << shownPath(p);
    return names.join(separator);
}

QString shownFileCount(const QStringList& paths)
{
    if (paths.size() == 1)
        return shownPath(paths.first());
    if (paths.isEmpty())
        return QStringLiteral("no file");
    // Folders are compared as absolute path text, with relative paths taken from the working
    // directory; links are not resolved.
    const QString folder = QFileInfo(paths.first()).absolutePath();
    bool shared = true;
    for (const QString& p : paths)
        shared = shared && QFileInfo(p).absolutePath() == folder;
    if (shared)
        return QStringLiteral("%1 files in %2").arg(paths.size()).arg(shownPath(folder + QLatin1Char('/')));
    // The path is filled in last, so a "%1" within a file name is not taken for a placeholder.
    return QStringLiteral("%1 files, the first %2").arg(paths.size()).arg(shownPath(paths.first()));
}

void loadingProgressWithRepaint(int kind, int value)
{
    mainServices().loadingProgress(kind, value);
}

void showErrorCodeMessage(int code)
{
    mainServices().showErrorCodeMessage(code);
}

// ---------------------------------------------------------------------------

kyHeadlessServices& headlessServices()
{
    // Made at the first request, and the default data folder is the working directory at that
    // moment.
    static kyHeadlessServices services;
    return services;
}

kyHeadlessServices::kyHeadlessServices()
    : m_dataPath(QDir::currentPath())
    , m_tempPath(QDir::homePath() + "/kyln")
{
}

kyHeadlessServices::~kyHeadlessServices()
{
    delete m_signals;
}

QString kyHeadlessServices::dataPath() const
{
    return m_dataPath;
}

QString kyHeadlessServices::tempPath() const
{
    return m_tempPath;
}

void kyHeadlessServices::setDataPath(const QString& path)
{
    m_dataPath = path;
    // Publishing reads the path back through the services, so the member is set first. While a
    // window's services are in force the published folders do not depend on this object, and
    // publishing would only change the publishing thread.
    if (&mainServices() == this)
        publishServicesFolders();
}

void kyHeadlessServices::setTempPath(const QString& path)
{
    m_tempPath = path;
    if (&mainServices() == this)
        publishServicesFolders();
}

void kyHeadlessServices::loadingProgress(int kind, int value)
{
    // Kind 0 starts the progress, 1 ends it and 2 sets its figure. A last printed value of -1
    // means nothing was printed, so the closing newline is left out.
    switch (kind) {
    case 0:
        m_progressShown = true;
        m_progressValue = 0;
        m_lastPrinted = -1;
        break;
    case 1:
        m_progressShown = false;
        if (m_printProgress && m_lastPrinted >= 0)
            std::fprintf(stderr, "\n");
        break;
    case 2: {
        // Divided by 256, so a full bar of 255 stops just short of the end of the run's step.
        kyLongRun::progressWithinStep(value / 256.0);
        m_progressValue = value;
        ++m_repaints;
        // The bar's range is 0..255; print every tenth.
        const int tenth = qBound(0, value, 255) * 10 / 255;
        // Prints only when the tenth changes: 128 gives 1280 / 255 = 5, shown as 50%.
        if (m_printProgress && tenth != m_lastPrinted) {
            std::fprintf(stderr, "\rprogress %d%%", tenth * 10);
            std::fflush(stderr);
            m_lastPrinted = tenth;
        }
        break;
    }
    default:
        break;
    }
}

void kyHeadlessServices::forceRepaint()
{
    ++m_repaints;
}

void kyHeadlessServices::showErrorCodeMessage(int code)
{
    // No box without a window, but the code is not lost in a batch run.
    m_errorCodes.append(code);
    const QString line = "Error log: " + errorCodeText(code);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    sessionLog.writeLine(line);
}

void kyHeadlessServices::setThreadCount(int count)
{
    m_threads = count;
    // OpenMP needs a positive count; zero or less is remembered but leaves its setting alone.
    if (count > 0)
        omp_set_num_threads(count);
}

void kyHeadlessServices::setCalcState(int state)
{
    m_calcState = state;
}

kyLoadingSignals* kyHeadlessServices::loadingSignals()
{
    // Created on demand without a parent, so this object owns it and the destructor deletes it;
    // callers only borrow it.
    if (!m_signals)
        m_signals = new kyLoadingSignals;
    return m_signals;
}

kyNetScene* kyHeadlessServices::currentScene() const
{
    return m_scene;
}

QWidget* kyHeadlessServices::dialogParent() const
{
    return nullptr;
}

void kyHeadlessServices::openRunWindow(const QString& title)
{
    m_runOpen = true;
    m_runTitles.append(title);
    m_lastPrinted = -1;
}

void kyHeadlessServices::setRunProgress(int percent, const QString& text)
{
    m_runFigures.append(percent);
    m_runTexts.append(text);
    // The list above keeps the raw figure, including the -1 of a busy run, which the bound turns
    // into 0 here. A figure of 57 gives 5 and prints as 50%.
    const int tenth = qBound(0, percent, 100) / 10;
    if (m_printProgress && tenth != m_lastPrinted) {
        // value() yields an empty title instead of failing when the list has been cleared.
        std::fprintf(stderr, "\r%s %d%%", m_runTitles.value(m_runTitles.size() - 1).toLocal8Bit().constData(),
                     tenth * 10);
        std::fflush(stderr);
        m_lastPrinted = tenth;
    }
}

void kyHeadlessServices::closeRunWindow()
{
    if (m_printProgress && m_lastPrinted >= 0)
        std::fprintf(stderr, "\n");
    m_lastPrinted = -1;
    m_runOpen = false;
}

void kyHeadlessServices::reportDone(const kyMessageText& message)
{
    m_done.append(message.shown());
    // The list keeps the shown text; the base class writes the logged text to the session log.
    kyMainServices::reportDone(message);
}

void kyHeadlessServices::clearRecords()
{
    // Only records are reset: folders, thread count, calculation state and the signals object stay
    // as they are.
    m_done.clear();
    m_runTitles.clear();
    m_runTexts.clear();
    m_runFigures.clear();
    m_progressShown = false;
    m_progressValue = 0;
    m_repaints = 0;
    m_errorCodes.clear();
    m_treeRebuilds[0] = m_treeRebuilds[1] = 0;
}
