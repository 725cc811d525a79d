#pragma once
// Verification runs over a gap cloud (a folder of gap binary files): every
// member is loaded as the initial gap and calculated with the installed
// fasteners, and with each further fastener set of the slaves list
// (verifyGapCloud), or with a fastening arrangement installed hole by hole
// (verifyGapArrangement); the remaining gaps go to the statistics records
// and the reports of the data folder's "gaps_TEST". The scene's initial and
// current gaps are put back when a run ends, however it ends.
//
// The window's parts of a run come in through the callbacks: each has a
// headless default, so a run works without a window.

#include <QString>
#include <QStringList>

#include <functional>

class kyNetScene;
class kyVerifyResults;

class kyGapCloudVerifier
{
public:
    // The data folder is the services' data folder when empty.
    explicit kyGapCloudVerifier(kyNetScene& scene, const QString& dataFolder = QString());

    // Reads folder + "/__slavesList.txt" into lines (left as given when the
    // file cannot be opened) and gives the number of fastener sets. A first
    // line holding "no" or "No" is the removal marker: removeFixtures runs
    // and the line is dropped.
    static void readSlavesList(const QString& folder, QStringList& lines, int& count,
                               const std::function<void()>& removeFixtures);
    // Installs the default fastener of each hole number of line i (numbers
    // naming no hole are passed over; each hole once); false at the first
    // hole that already holds a fixture.
    static bool installFastenersFromLine(const QStringList& lines, int i, kyNetScene& scene);

    // Both run on the main thread; false when a run did not complete (see
    // lastError; empty when the user stopped it or a box said why).
    bool verifyGapCloud(const QString& folder, bool holes);
    bool verifyGapArrangement(const QString& folder);

    // Progress 0..256 of the current set; false stops the run.
    std::function<bool(int)> progress;
    // Removes every fixture of the current stage (default: directly, without
    // undo).
    std::function<void()> removeFixtures;
    // Makes sure every hole has a default fastener (default: the scene's
    // default-fastener dialog).
    std::function<bool()> ensureDefaultFasteners;
    // After a calculation or a change of the fasteners (default: nothing).
    std::function<void()> fastenersChanged;
    std::function<void()> calculated;
    // The arrangement file of verifyGapArrangement; asked for in a file
    // dialog when empty. The file the last run used.
    QString arrangementFile;
    QString arrangementUsed;

    QString lastError;
    bool stopped = false;
    // The last run found nothing to verify (lastError says why; nothing
    // written).
    bool nothingToVerify = false;
    // Solves done by the last run.
    int solveCount = 0;
    // The last run's fastener sets and gap files, and the tests done (a gap
    // file calculated with a set); whether its slaves list was there and
    // began with the removal marker.
    int setCount = 0;
    int gapFileCount = 0;
    int testsDone = 0;
    // What the last run wrote besides the two reports: the results file
    // and, for a gap cloud, the node statistics (a run stopped before the
    // end of a set writes neither for it).
    bool resultsWritten = false;
    bool nodeStatisticsWritten = false;
    bool slavesListFound = false;
    bool removalMarker = false;

    QString testFolder() const { return m_dataFolder + QStringLiteral("/gaps_TEST"); }
    QString infoFile() const { return testFolder() + QStringLiteral("/__verify_INFO.txt"); }
    QString tableFile() const { return testFolder() + QStringLiteral("/__verify_TABLE.txt"); }
    QString slavesListFile() const { return testFolder() + QStringLiteral("/__slavesList.txt"); }
    QString resultsFile() const;
    // What a run over the folder writes: the two reports, the results file
    // and, for a gap cloud (not an arrangement), the node statistics folder
    // inside the cloud's folder.
    QStringList reportFiles(const QString& folder, bool arrangement) const;
    // Of those, what the last run wrote: the results file and the node
    // statistics only once a set was complete and they were written.
    QStringList writtenFiles(const QString& folder, bool arrangement) const;
    // What the last run over the folder did and wrote, for the message at
    // its end: the gap files and sets, how far a stopped or failed run got,
    // the reports, and what the slaves list gave.
    QString summary(const QString& folder, bool arrangement) const;

private:
    void startRun();
    bool report(int value);
    bool calculate();
    QString header(const QString& folder, int sets) const;
    // Reads the slaves list (applying its removal marker), makes sure of the
    // default fasteners when sets are to be installed and appends the header
    // block to both reports; false (nothing written) when holes lack them
    // or, for a gap cloud, when there is nothing to verify: no further set
    // and no marker, and no fixture installed.
    bool startReports(const QString& folder, QStringList& lines, int& sets, bool arrangement);
    void removeAllFixtures();
    // False, with lastError naming it, when a gap file of the folder is a
    // link that leads out of the project (and out of the folder).
    bool membersInside(const QString& folder, const QStringList& files);
    // Writes the results file; a failure is said in the log.
    void writeResults(const kyVerifyResults& results);

    kyNetScene& m_scene;
    QString m_dataFolder;
};
