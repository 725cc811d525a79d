#pragma once
// Main-window services for runs without a window: folders that can be set,
// progress remembered (and printed to standard error at coarse steps when
// asked), error codes written to standard error and the session log.

#include "kyMainServices.h"

#include <QStringList>
#include <QVector>

#include <functional>

class kyHeadlessServices : public kyMainServices
{
public:
    kyHeadlessServices();
    ~kyHeadlessServices() override;

    QString dataPath() const override;
    QString tempPath() const override;
    void loadingProgress(int kind, int value) override;
    void forceRepaint() override;
    void showErrorCodeMessage(int code) override;
    void setCalcState(int state) override;
    kyLoadingSignals* loadingSignals() override;
    kyNetScene* currentScene() const override;
    kyContactModel* currentContactModel() const override { return m_model; }
    QWidget* dialogParent() const override;
    // No panel: the rebuilds are only counted.
    void rebuildStageTree() override { ++m_treeRebuilds[0]; }
    void rebuildFastenerTree() override { ++m_treeRebuilds[1]; }

    // The setters publish the folders for other threads while these
    // services are in force (kyServicesFolders.h).
    void setTempPath(const QString& path) override;
    int threadCount() const override { return m_threads; }
    kyGlWidget* viewWidget() const override { return m_view; }
    void setViewWidget(kyGlWidget* view) { m_view = view; }
    void setThreadCount(int count) override;

    void setDataPath(const QString& path);
    // Scene: kyNetScene, whose contact model becomes the current one (a
    // template only so that this header needs no assembly header).
    template <class Scene>
    void setCurrentScene(Scene* scene)
    {
        m_scene = scene;
        m_model = scene;
    }
    void setPrintProgress(bool on) { m_printProgress = on; }

    // The progress window of long runs: nothing is shown; the figures are
    // kept (and printed at every tenth when printing is on). Stop is asked
    // of the test's function when one is set.
    void openRunWindow(const QString& title) override;
    void setRunProgress(int percent, const QString& text) override;
    bool runStopRequested() const override { return m_runStop && m_runStop(); }
    void closeRunWindow() override;
    // What actions said they did, kept (since clearRecords()) besides the
    // session log.
    void reportDone(const kyMessageText& message) override;
    const QStringList& doneMessages() const { return m_done; }
    void setRunStop(std::function<bool()> stop) { m_runStop = std::move(stop); }
    // Whether a calculation offers its Stop (off, as in a batch run, until
    // a test sets it).
    bool stopOffered() const override { return m_stopOffered; }
    void setStopOffered(bool on) { m_stopOffered = on; }

    // What the services were asked to do, for tests.
    int calcState() const { return m_calcState; }
    bool progressShown() const { return m_progressShown; }
    int progressValue() const { return m_progressValue; }
    int repaintCount() const { return m_repaints; }
    const QVector<int>& errorCodes() const { return m_errorCodes; }
    // Stage-tree and fastener-tree rebuilds asked for since clearRecords().
    int stageTreeRebuilds() const { return m_treeRebuilds[0]; }
    int fastenerTreeRebuilds() const { return m_treeRebuilds[1]; }
    // The titles of the run windows opened, the figures they were given and
    // their texts, and whether one is open now (since clearRecords()).
    const QStringList& runTitles() const { return m_runTitles; }
    const QVector<int>& runFigures() const { return m_runFigures; }
    const QStringList& runTexts() const { return m_runTexts; }
    bool runWindowOpen() const { return m_runOpen; }
    void clearRecords();

private:
    QString m_dataPath;
    QString m_tempPath;
    kyNetScene* m_scene = nullptr;
    kyContactModel* m_model = nullptr;
    kyGlWidget* m_view = nullptr;
    kyLoadingSignals* m_signals = nullptr;
    bool m_printProgress = false;
    bool m_progressShown = false;
    int m_progressValue = 0;
    int m_lastPrinted = -1;
    int m_repaints = 0;
    int m_calcState = 1;
    int m_threads = 1;
    QVector<int> m_errorCodes;
    int m_treeRebuilds[2] = {0, 0};
    QStringList m_runTitles, m_runTexts;
    QStringList m_done;
    QVector<int> m_runFigures;
    bool m_runOpen = false;
    bool m_stopOffered = false;
    std::function<bool()> m_runStop;
};

// The headless services used when no main window is registered.
kyHeadlessServices& headlessServices();
