/*
 * Adds random fields to the initial gaps of a folder of gap files and writes one output per input,
 * with the scene itself as the work buffer. Both modulation runs keep the scene's gaps and
 * results, build a slot of points, then load each file, generate a field over the slot positions,
 * add it and write the model. At the end the kept gaps and results go back. An input that cannot
 * be read ends the run, while an output that cannot be written is only listed.
 */
#include "arrangement/kyGapCloudModulation.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyTrialResults.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyOwnFile.h"
#include "common/kySessionLog.h"
#include "gaps/kyGapCloudNames.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Gives null without a net set too, so the caller's single null test covers a missing set and a
// missing net.
kyCalcNet* currentNetOf(const kyNetScene& scene)
{
    return scene.getCalcNetSet() ? scene.getCalcNetSet()->currentNet() : nullptr;
}

// Loads one input file as the model's initial gaps; false, and the model
// as it was, when it cannot be read.
bool loadInitialGaps(kyNetScene& scene, const QString& fileName)
{
    const kyGapVector gaps = scene.readGapBin(fileName);
    // An empty vector counts as unreadable, and the && keeps it from ever being set on the scene.
    return !gaps.isEmpty() && scene.setSubAreaGaps(gaps);
}

QString withoutBin(const QString& name)
{
    // Cuts the four characters of ".bin", so "m3.bin" gives "m3"; a name that isGapFileName
    // refuses stays whole.
    return kyGapCloudNames::isGapFileName(name) ? name.left(name.size() - 4) : name;
}

void logFailures(const kyGapCloudModulation::Outcome& out)
{
    if (!out.unreadable.isEmpty())
        sessionLog.writeLine(QStringLiteral("Gap modulation: cannot read ") + out.unreadable);
    for (const QString& f : out.failed)
        sessionLog.writeLine(QStringLiteral("Gap modulation: cannot write ") + f);
}

} // namespace

QStringList kyGapCloudModulation::gapFiles(const QString& folder)
{
    // The position in this order is the member number used for the random field. Adding or
    // removing a file therefore changes the fields of the files sorted after it, even with the
    // same seed.
    return QDir(folder).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
}

kyGapCloudModulation::Outcome kyGapCloudModulation::modulateFolder(kyNetScene& scene,
                                                                   const kyRandomGapRun::Settings& settings,
                                                                   const QString& inputFolder,
                                                                   const QString& outputFolder, unsigned seed,
                                                                   const kyRandomGapRun::Progress& progress)
{
    Outcome out;
    out.seed = seed;
    kyOwnFile::makeFolder(outputFolder);
    const QStringList files = gapFiles(inputFolder);
    kyGapVector saved;
    scene.getSubAreaGaps(saved);
    // The cloud is written from the model's gaps, which are put back; the
    // results and the indicator go back with them.
    const kyTrialResults kept(scene);
    kyRandomGapRun::Slot slot;
    // The slot is collected once and shared by all members. Returning here needs no restore, as no
    // file has been loaded yet.
    if (!kyRandomGapRun::collectSlotNodes(scene, settings, slot)) {
        out.error = QStringLiteral("No sub-area of the current net lies between the two parts.");
        return out;
    }
    // An empty input folder still counts as started and gives ok() with nothing written.
    out.started = true;
    QVector<float> field;
    for (int i = 0; i < files.size() && !out.stopped; ++i) {
        const QString name = files.at(i);
        if (!loadInitialGaps(scene, inputFolder + QLatin1Char('/') + name)) {
            out.unreadable = inputFolder + QLatin1Char('/') + name;
            break;
        }
        kyRandomGapField::generateMember(slot.positions, settings.field, seed, i, field);
        kyRandomGapRun::addToSlot(scene, slot, field);
        // For "m3.bin" and output folder "out" the paths are "out/m3.bin" and "out/txtm3": "txt"
        // is a prefix of the name, not a folder.
        const QString failed = kyRandomGapRun::writeMember(scene, outputFolder + QLatin1Char('/') + name,
                                           outputFolder + QStringLiteral("/txt") + withoutBin(name));
        if (failed.isEmpty())
            ++out.written;
        else
            out.failed.append(failed);
        // Asked after the write, so a stop keeps the member just written. A stop at the last file
        // still makes ok() false.
        if (progress && !progress(i + 1, files.size()))
            out.stopped = true;
    }
    // The loop is left by break or by its condition, never by return, so this restore also runs
    // after a stop or an unreadable file.
    scene.setSubAreaGaps(saved);
    kept.restore(scene);
    logFailures(out);
    return out;
}

bool kyGapCloudModulation::alphaList(float min, float max, float step, QVector<float>& alphas, QString* error)
{
    alphas.clear();
    // An empty range is no error. The negated comparison also sends a bound that is not a number
    // here.
    if (!(min < max))
        return true;
    if (!(step > 0.0f)) {
        if (error)
            *error = QStringLiteral("The step between min and max alpha must be above 0.");
        return false;
    }
    // Also ends a loop whose step is too small to change a: in single precision 1e8 + 1 is 1e8
    // again, so a would never reach max.
    const int limit = 10000;
    // The upper bound is left out: 0 to 1 in steps of 0.25 gives 0, 0.25, 0.5 and 0.75.
    for (float a = min; max > a; a += step) {
        if (alphas.size() == limit) {
            // The caller gets no partial list. Exactly 10000 values still pass, as the test fails
            // only when one more is due.
            alphas.clear();
            if (error)
                *error = QStringLiteral("The step between min and max alpha gives more than %1 values.").arg(limit);
            return false;
        }
        alphas.append(a);
    }
    return true;
}

kyGapCloudModulation::Outcome kyGapCloudModulation::modulateWithAlphaList(kyNetScene& scene, int layer,
                                                                          float amplitude, int termCount,
                                                                          const QVector<float>& alphas,
                                                                          const QString& inputFolder, unsigned seed,
                                                                          const kyRandomGapRun::Progress& progress)
{
    Outcome out;
    out.seed = seed;
    // Nothing to do counts as success and leaves the scene untouched. The folder names below need
    // a first alpha, so this test must come before them.
    if (alphas.isEmpty()) {
        out.started = true;
        return out;
    }
    // The slot: every sub-area of the current net with a node at the layer
    // and a record of that index.
    kyRandomGapRun::Slot slot;
    if (const kyCalcNet* net = currentNetOf(scene)) {
        for (int k = 0; k < net->subAreaCount(); ++k) {
            const int index = net->subAreaIndex(k);
            if (index < 0 || index >= scene.subAreas.size())
                continue;
            const kySubArea& s = scene.subAreas.at(index);
            const int node = s.nodeAt(layer);
            if (node < 0 || node >= scene.complexNodes.size() || layer >= s.gaps.size())
                continue;
            // The three lists grow together: entry n of each describes the same slot point.
            slot.subAreas.append(index);
            slot.records.append(layer);
            slot.positions.append(scene.complexNodes.at(node).position);
        }
    }
    if (slot.size() == 0) {
        out.error = QStringLiteral("No sub-area of the current net has a gap at layer %1.").arg(layer);
        return out;
    }
    out.started = true;
    kyGapVector saved;
    scene.getSubAreaGaps(saved);
    // The cloud is written from the model's gaps, which are put back; the
    // results and the indicator go back with them.
    const kyTrialResults kept(scene);
    // Listed once before the loops, files only, so the output folders made inside the input folder
    // never become input.
    const QStringList files = gapFiles(inputFolder);
    const int total = files.size() * alphas.size();
    int member = 0;
    QVector<float> field;
    kyRandomGapField::Params params;
    params.amplitude = amplitude;
    params.termCount = termCount;
    // The break below leaves only the inner loop; the test of unreadable is what ends the outer
    // one.
    for (int k = 0; k < alphas.size() && !out.stopped && out.unreadable.isEmpty(); ++k) {
        const QString output = inputFolder + QLatin1Char('/')
                               + kyGapCloudNames::alphaListFolder(amplitude, alphas.first(), alphas.at(k));
        kyOwnFile::makeFolder(output);
        // member is not reset per alpha, so a file gets another field in each output folder. With
        // 3 files the second folder uses members 3 to 5.
        for (int i = 0; i < files.size() && !out.stopped; ++i, ++member) {
            const QString name = files.at(i);
            if (!loadInitialGaps(scene, inputFolder + QLatin1Char('/') + name)) {
                out.unreadable = inputFolder + QLatin1Char('/') + name;
                break;
            }
            // Folder k cycles through the first k + 1 alphas: for k = 2, files 0, 1, 2, 3 take
            // alphas 0, 1, 2, 0, and for k = 0 every file takes the first.
            params.alpha = params.beta = alphas.at(i % (k + 1));
            kyRandomGapField::generateMember(slot.positions, params, seed, member, field);
            kyRandomGapRun::addToSlot(scene, slot, field);
            const QString failed =
                kyRandomGapRun::writeMember(scene, output + QLatin1Char('/') + name,
                                            output + QStringLiteral("/tmp_") + name);
            if (failed.isEmpty())
                ++out.written;
            else
                out.failed.append(failed);
            if (progress && !progress(member + 1, total))
                out.stopped = true;
        }
    }
    scene.setSubAreaGaps(saved);
    kept.restore(scene);
    logFailures(out);
    return out;
}
