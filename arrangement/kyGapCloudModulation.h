#pragma once
// Modulation of a gap cloud: a random field added to the slot's initial gap
// of every gap binary file ("*.bin", files only, in name order) of a folder,
// the results written under the same names into an output folder, with the
// net's text gap file beside each. The model's initial gaps are the same
// afterwards and the calculation is marked outdated. Main thread.

#include "arrangement/kyRandomGapRun.h"

#include <QString>
#include <QStringList>
#include <QVector>

class kyNetScene;

class kyGapCloudModulation
{
public:
    struct Outcome {
        bool started = false;  // there was something to modulate (slot points)
        bool stopped = false;  // the progress callback asked to stop
        unsigned seed = 0;
        int written = 0;       // output files written (gap file and text file)
        QString unreadable;    // the input file that could not be read (the run stops there)
        QStringList failed;    // output files that could not be written (the run goes on)
        QString error;         // why nothing was done, when not started
        bool ok() const { return started && !stopped && unreadable.isEmpty() && failed.isEmpty(); }
    };

    // The gap files of a folder, in name order.
    static QStringList gapFiles(const QString& folder);

    // One field per file (member i of the run seed for file i) over the
    // slot of the settings (parts, plane, shear, field parameters), added to
    // the file's slot records. The output folder is created when missing.
    static Outcome modulateFolder(kyNetScene& scene, const kyRandomGapRun::Settings& settings,
                                  const QString& inputFolder, const QString& outputFolder, unsigned seed,
                                  const kyRandomGapRun::Progress& progress = kyRandomGapRun::Progress());

    // The alphas min, min + step, ... while below max (single-precision
    // sums). Empty when min is not below max. False, with error, for a step
    // that is not positive or a list of more than 10000 values.
    static bool alphaList(float min, float max, float step, QVector<float>& alphas, QString* error = nullptr);

    // One output folder per alpha k, "<input>/" + "Mod G=.. ,a from a0 to
    // ak": file i gets a field with alpha = beta = alphas[i mod (k + 1)] and
    // amplitude g over the position of each sub-area's node at layer
    // `layer`, added to the sub-area's record `layer`; sub-areas without
    // such a node or record take no part. Text files are named "tmp_" +
    // file name. Members are numbered over the whole run.
    static Outcome modulateWithAlphaList(kyNetScene& scene, int layer, float amplitude, int termCount,
                                         const QVector<float>& alphas, const QString& inputFolder, unsigned seed,
                                         const kyRandomGapRun::Progress& progress = kyRandomGapRun::Progress());
};
