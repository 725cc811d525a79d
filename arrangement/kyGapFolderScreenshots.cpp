/*
 * Walks the gap files of a folder round by round: each is loaded into the scene, calculated and
 * pictured, and the picture waits under a temporary name until commit() renames the whole series
 * after the last round. Local objects hold what the run has to undo: snapshots of gaps and
 * fixtures, the progress display and the list of unfinished pictures. Once the gap snapshot
 * exists, each exit goes through the finish lambda, which puts the scene back; the destructors
 * then remove temporary files that were not committed.
 */
#include "kyGapFolderScreenshots.h"

#include "arrangement/kyArrangeSnapshot.h"
#include "arrangement/kyGapCloudVerifier.h"
#include "assembly/kyGapSnapshot.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyTermKind.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

const QString partSuffix = QStringLiteral(".part");

// Ends the progress display however the run ends.
struct ProgressDisplay {
    void start()
    {
        loadingProgressWithRepaint(0, 0);
        shown = true;
    }
    void end()
    {
        if (shown)
            loadingProgressWithRepaint(1, 0);
        shown = false;
    }
    ~ProgressDisplay() { end(); }
    bool shown = false;
};

// The pictures of the series under their temporary names: removed unless
// the series was committed.
struct PendingPictures {
    // finals is emptied only by a successful commit(), so after a stop or an error it still names
    // the temporary files to remove, and after a success there is nothing left to do.
    ~PendingPictures()
    {
        for (const QString& p : finals)
            QFile::remove(p + partSuffix);
    }
    // Gives every picture its own name; on failure removes the series
    // (those renamed already too) and names the picture that failed.
    bool commit(QString& failed)
    {
        for (int i = 0; i < finals.size(); ++i) {
            // QFile::rename does not overwrite: an existing file of the final name makes it fail.
            // If the third of five pictures fails, i is 2, so pictures 0 and 1 are removed here
            // under their own names; finals stays filled, and the destructor removes the temporary
            // files of the others.
            if (!QFile::rename(finals.at(i) + partSuffix, finals.at(i))) {
                failed = finals.at(i);
                for (int k = 0; k < i; ++k)
                    QFile::remove(finals.at(k));
                return false;
            }
        }
        done = finals;
        finals.clear();
        return true;
    }
    QStringList finals;
    QStringList done;
};

} // namespace

kyGapFolderScreenshots::kyGapFolderScreenshots(kyNetScene& scene, const QString& dataFolder)
    : m_scene(scene), m_dataFolder(dataFolder.isEmpty() ? mainServices().dataPath() : dataFolder)
{
}

kyGapFolderScreenshots::Outcome kyGapFolderScreenshots::run(const QString& gapFolder)
{
    Outcome out;
    const QStringList files = kyNetScene::gapCloudFiles(gapFolder);
    if (files.isEmpty()) {
        prompts().warning(mainServices().dialogParent(), QStringLiteral("Choose folder"),
                          QStringLiteral("Cannot read gap from this folder"));
        out.error = QStringLiteral("The folder holds no gap files: ") + shownPath(gapFolder);
        out.reported = true;
        return out;
    }

    // What the run changes is put back when it ends: the gaps always, the
    // fixtures when the slaves list removes or installs any.
    kyGapSnapshot gaps(m_scene);
    std::unique_ptr<kyArrangeSnapshot> fixtures;
    // Has to run before the first removal or installation. Later calls find the snapshot and leave
    // it alone, so it keeps the fixtures from before the run and not those of a middle round.
    auto keepFixtures = [&] {
        if (!fixtures)
            fixtures = std::make_unique<kyArrangeSnapshot>(m_scene);
    };
    auto removeFixtures = [&] {
        keepFixtures();
        // Goes backwards so that a removal cannot shift the indexes still to be visited. The hole
        // terms themselves stay.
        for (int i = m_scene.stageTermCount() - 1; i >= 0; --i)
            if (m_scene.stageTermAt(i)->type != kyTERM_HOLE)
                m_scene.removeStageTermAt(i);
        m_scene.relinkHolesToStage();
        m_scene.setCalcOutdated(true);
    };
    ProgressDisplay display;
    PendingPictures pending;
    // out is captured by reference, so the fields set just before a call are in the copy that is
    // returned.
    auto finish = [&] {
        display.end();
        if (fixtures) {
            fixtures->restore(m_scene);
            if (fastenersChanged)
                fastenersChanged();
        }
        gaps.restore();
        m_scene.setCalcOutdated(true);
        mainServices().setCalcState(1);
        return out;
    };

    QStringList lines;
    int rounds = 1;
    kyGapCloudVerifier::readSlavesList(m_dataFolder + QStringLiteral("/gaps_TEST"), lines, rounds, removeFixtures);
    if (rounds > 1 && !m_scene.allHolesHaveDefaultFasteners()) {
        const bool ok = ensureDefaultFasteners ? ensureDefaultFasteners()
                                               : kyNetScene::runDefaultFastenerDialog(&m_scene) == 0;
        // The holes are checked again after a positive answer, because the callback or dialog may
        // end well and still leave a hole without a default fastener.
        if (!ok || !m_scene.allHolesHaveDefaultFasteners()) {
            out.error = QStringLiteral("Not all holes have default fasteners.");
            return finish();
        }
    }

    const int n = files.size();
    for (int r = 0; r < rounds; ++r) {
        out.rounds = r + 1;
        // Round 0 pictures the fixtures as they stand after the list was read; round r adds line r
        // - 1 to those of the earlier rounds. A hole that is already taken is only logged, and the
        // round is still pictured.
        if (r >= 1) {
            keepFixtures();
            if (!kyGapCloudVerifier::installFastenersFromLine(lines, r - 1, m_scene))
                sessionLog.writeLine(QStringLiteral("Screenshots: fastener set %1 met a hole that holds a fixture")
                                         .arg(r));
            m_scene.setCalcOutdated(true);
            if (fastenersChanged)
                fastenersChanged();
        }
        display.start();
        for (int j = 0; j < n; ++j) {
            const QString path = gapFolder + QLatin1Char('/') + files.at(j);
            if (!m_scene.loadGapFromBin(path, true)) {
                out.error = QStringLiteral("Cannot read gap from file: ") + shownPath(path);
                out.reported = true;
                return finish();
            }
            kyCalcNetSet* nets = m_scene.getCalcNetSet();
            const bool calculated = calculate ? calculate() : nets && nets->computeNets();
            if (!calculated) {
                out.error = QStringLiteral("The calculation failed for ") + shownPath(path);
                return finish();
            }
            const QImage image = grab ? grab() : m_scene.screenshotImage();
            const QString picture = m_scene.screenshotPath(gapFolder, files.at(j));
            if (image.isNull() || !kySafeFileWriter::writeImage(picture + partSuffix, image, "PNG", 100)) {
                // This picture is not in pending.finals yet, so the destructor would not remove a
                // partly written file.
                QFile::remove(picture + partSuffix);
                out.error = QStringLiteral("The screenshot could not be saved: ") + shownPath(picture);
                return finish();
            }
            pending.finals.append(picture);
            ++out.shots;
            // Over all rounds, so that the figure runs from 0 to 256 once.
            const int value = int(256 * (qint64(r) * n + j + 1) / (qint64(rounds) * n));
            // With 2 rounds of 4 files, the second file of the second round gives 256 * (1 * 4 + 1
            // + 1) / (2 * 4) = 192.
            loadingProgressWithRepaint(2, value);
            // Asked after the last picture too: a stop at 256 still drops the whole series, while
            // shots keeps its count.
            if (progress && !progress(value)) {
                out.stopped = true;
                return finish();
            }
        }
        display.end();
    }
    QString failed;
    if (!pending.commit(failed)) {
        out.error = QStringLiteral("The screenshot could not be saved: ") + shownPath(failed);
        return finish();
    }
    out.pictures = pending.done;
    out.ok = true;
    return finish();
}
