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
        int skipped = 0;       // verification: pairs whose folder does not exist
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

    // Verifies for every pair "<data>/gaps_TEST/" + its verification folder
    // name (with tests from the list's "numTest") or, when that does not
    // exist and generatedFolder is given, the folder that generatedFolder
    // names for the pair (where a batch generation wrote it); a pair with
    // neither is passed over. Ends at the first verification that fails. A
    // list without pairs, or one none of whose folders exists, verifies
    // nothing and fails with error saying so.
    // pairStarted is told the index of each pair before its folder is
    // looked for.
    static Outcome verify(kyGapCloudVerifier& verifier, const QString& dataPath, const Pairs& pairs, int tests,
                          const std::function<QString(const QPair<float, float>&)>& generatedFolder =
                              std::function<QString(const QPair<float, float>&)>(),
                          const std::function<void(int)>& pairStarted = std::function<void(int)>());
};
