#pragma once
// Batch runs of the random gap generator over a list of (G, alpha) pairs:
// one cloud per pair with the generator's other settings, and the folder-wide
// verification of the clouds such a batch wrote. Main thread.

#include "arrangement/kyRandomGapRun.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class kyGapCloudVerifier;

class kyGapBatchRun
{
public:
    using Pairs = QVector<QPair<float, float>>; // (G, alpha)

    struct Outcome {
        bool ok = false;       // every pair done, nothing failed, not stopped
        bool stopped = false;  // the progress callback asked to stop
        int done = 0;          // pairs completed
        QStringList folders;   // per pair done (generation) or verified (verification)
        QString error;         // why it ended early, empty when it did not or was stopped
        QStringList failed;    // files a generation could not write, first of each member
        int skipped = 0;       // verification: pairs whose folder does not exist or was refused
        // Verification: for each folder passed over that exists, the folder
        // or its record and why (kyGapBatchRun::Found::refused).
        QStringList refused;
        int refusedPairs = 0;  // of the skipped pairs, those with such a folder
        // Verification: the node statistics folders written, and whether the
        // results file was written by any of the runs.
        QStringList nodeStatistics;
        bool resultsWritten = false;
        // Verification: the folder whose run was stopped or failed.
        // Generation: the cloud of the pair whose run was stopped, when it
        // wrote the members made before the Stop (partial of them).
        QString stoppedIn;
        int partial = 0;
        int files = 0;         // generation: gap files written (each with its text gap file)
    };

    // One cloud per pair in order: alpha (and beta when isotropic) and the
    // amplitude from the pair, every other setting from base. Each run takes
    // its seed from nextSeed. A pair whose slot has no point, or whose member
    // could not be written, ends the batch; the clouds of the earlier pairs
    // stay. A Stop ends it after the member in hand: that pair's cloud holds
    // the members made before it. Progress runs over all members of all
    // pairs.
    static Outcome generate(kyNetScene& scene, const kyRandomGapRun::Settings& base, const Pairs& pairs,
                            const QString& dataPath, const std::function<unsigned()>& nextSeed,
                            const kyRandomGapRun::Progress& progress = kyRandomGapRun::Progress());

    // The settings of the run that generate() makes for a pair.
    static kyRandomGapRun::Settings pairSettings(const kyRandomGapRun::Settings& base, const QPair<float, float>& pair);

    // The cloud folder of a pair for a verification, and the folders
    // passed over: each with the folder or its record and why.
    struct Found {
        QString folder;
        QStringList refused;
    };
    using Lookup = std::function<Found(const QPair<float, float>&)>;

    // The folder verify() takes for a pair: "<data>/gaps_TEST/" + its
    // verification folder name (with tests from the list's "numTest") when
    // that is a folder of the project (no link) without a record or with
    // one naming the pair of base; else the folder where a generation of
    // the pair's cloud with base's settings wrote it
    // (kyRandomGapRun::findCloudFolder); else none.
    static Found findPairCloud(const kyNetScene& scene, const kyRandomGapRun::Settings& base,
                               const QPair<float, float>& pair, const QString& dataPath, int tests);

    // Verifies for every pair the folder that find gives (without find:
    // the verification folder name when it is a folder of the project); a
    // pair without one is passed over. Ends at the first verification that
    // fails. A list without pairs, or one none of whose folders is found,
    // verifies nothing and fails with error saying so, and naming each
    // folder refused and why.
    // pairStarted is told the index of each pair before its folder is
    // looked for.
    static Outcome verify(kyGapCloudVerifier& verifier, const QString& dataPath, const Pairs& pairs, int tests,
                          const Lookup& find = Lookup(),
                          const std::function<void(int)>& pairStarted = std::function<void(int)>());
};
