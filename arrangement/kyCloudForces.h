#pragma once
// Fastener forces over a cloud of gaps: for every gap binary file of a
// folder the initial gap is loaded, the forces that close the gap at the
// installed fasteners down to a target are solved for, and the running log
// "_forces_INFO.txt", one histogram file per hole
// ("Forces_histograms/forces_in_hole_<i>.txt") and a summary table of mean
// and largest force per hole are written. The model's initial gap is put
// back afterwards, also when a member fails or the run is stopped.
// Main thread only.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class kyNetScene;

class kyCloudForces
{
public:
    // kind 0 starts the progress display, 2 sets its value (0..256), 1 ends
    // it; false for kind 2 asks the run to stop.
    using Progress = std::function<bool(int kind, int value)>;

    // ForcesFailed: the forces of a member (failedFile) or of the project
    // cannot be calculated (why in error); the run stops there and writes
    // no summary.
    enum Outcome { Done = 0, NoGapFiles, MemberFailed, Stopped, NoNet, SummaryFailed, ForcesFailed };
    struct Result {
        Outcome outcome = Done;
        // Members whose forces were computed.
        int members = 0;
        // The gap file that could not be read (MemberFailed).
        QString failedFile;
        // The summary file (written for Done and Stopped).
        QString summaryFile;
        // Why the summary could not be written (SummaryFailed), why the
        // forces cannot be calculated (ForcesFailed, NoNet).
        QString error;
    };

    // The gap files of a cloud: the folder's entries ending in ".bin" (any
    // letter case), sorted by name without regard to case; full paths.
    static QStringList gapFiles(const QString& folder);
    // The summary file's name: ".txt" appended unless the name holds it.
    static QString summaryFileName(const QString& name);

    // Runs over the cloud of `folder`; the reports go under
    // dataFolder + "/gaps_TEST/". Shows the boxes of the run (empty folder,
    // unreadable member, forces that cannot be calculated, done, stopped)
    // through the prompt service.
    static Result run(kyNetScene& scene, const QString& dataFolder, const QString& folder,
                      const QString& summaryName, float delta, const Progress& progress = Progress());

    // Whether the project's forces cannot be calculated at all (no net, a
    // net whose forces the problems refuse, such as one with a free part):
    // then says why in a box and fills the result.
    static bool refuses(kyNetScene& scene, Result* result);

    // The action of the view toolbar: refuses a project whose forces cannot
    // be calculated before any question, then asks the target gap ("Forces
    // calculation"), the cloud folder and the summary file, then runs as a
    // long run (kyLongRun: the services' progress window, whose Stop ends the
    // run after the member in hand). False when a question was cancelled.
    static bool askAndRun(kyNetScene& scene, const QString& dataFolder, QWidget* parent);
};
