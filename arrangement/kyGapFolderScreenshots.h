#pragma once
// Pictures of the view over a folder of gaps: every gap binary file of the
// folder is loaded as the initial gap, calculated and pictured, once with
// the fixtures installed now and once more for each fastener set of the
// data folder's "gaps_TEST/__slavesList.txt". The pictures go to the
// folder's "screenshots/" under the gap file's name, "_scrsht" and a number.
//
// A series is kept whole or not at all: the pictures are written under
// temporary names and get their own names only when every one of them was
// saved; a member that cannot be read, a failed calculation or picture, or
// Stop leaves no picture of the series behind. The project's initial and
// current gaps and its fixtures are as before the run, however it ends.
//
// The window's parts of a run come in through the callbacks; each has a
// headless default. Main thread only.

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

class kyNetScene;

class kyGapFolderScreenshots
{
public:
    // The data folder is the services' data folder when empty.
    explicit kyGapFolderScreenshots(kyNetScene& scene, const QString& dataFolder = QString());

    struct Outcome {
        bool ok = false;      // every picture saved
        bool stopped = false; // the progress callback asked to stop
        int rounds = 0;       // rounds started (1 + fastener sets)
        int shots = 0;        // pictures taken before the run ended
        QStringList pictures; // the pictures kept (ok only)
        QString error;        // why it did not complete; empty when stopped
        bool reported = false; // a box has told the user why already
    };

    Outcome run(const QString& gapFolder);

    // Progress 0..256 over all rounds, after each picture; false stops the
    // run.
    std::function<bool(int)> progress;
    // Calculates the loaded gap and brings the view up to date; false when
    // the calculation failed (default: the scene's nets, without a view).
    std::function<bool()> calculate;
    // Makes sure every hole has a default fastener (default: the scene's
    // default-fastener dialog).
    std::function<bool()> ensureDefaultFasteners;
    // After the fasteners changed as a whole (default: nothing).
    std::function<void()> fastenersChanged;
    // The picture of the view (default: the scene's screenshot image).
    std::function<QImage()> grab;

private:
    kyNetScene& m_scene;
    QString m_dataFolder;
};
