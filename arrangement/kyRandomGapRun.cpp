/*
 * Generates random initial gaps for the contact between two parts of the current net, then either
 * puts one field into the model or writes many as a cloud of files. generateGapCloud drives a run:
 * in cloud mode it first settles the folder, then it collects the slot, has a field made from the
 * slot's positions for each member, and hands the fields to applyToSlot or writeCloud. The Slot
 * carries indices into the scene and the gaps as they stood when it was collected, so it must be
 * used before the sub-areas change. The folder functions tell pairs of parts with the same folder
 * name apart by the record kept inside the folder.
 */
#include "arrangement/kyRandomGapRun.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kyPendingWrites.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"
#include "gaps/kyCloudPairRecord.h"
#include "gaps/kyGapCloudNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Null when the scene has no net set; callers test the result before they use it.
kyCalcNet* currentNetOf(const kyNetScene& scene)
{
    return scene.getCalcNetSet() ? scene.getCalcNetSet()->currentNet() : nullptr;
}

// Members made at once between two writes: enough to keep every thread busy,
// few enough that Stop answers soon.
int chunkSize()
{
    return 32;
}

// Holds a shared lock on a folder while a run writes into it, so that the
// cleaning of the next open of the project (in another process) does not
// take it for the empty folder of a killed run.
// The cloud folder a generation fills is recorded among the pending writes
// of its root, the record locked, before the folder is made: a generation
// killed before its first member leaves an empty folder that the next open
// removes, and one that runs is left alone.
class FolderInUse
{
public:
    void hold(const QString& folder)
    {
        // The record lives as long as this object, and generateGapCloud keeps the object as a
        // local, so it spans the making of the fields and the write of the cloud.
        m_record.begin(kyPendingWrites::rootFor(folder), QStringLiteral("generation"),
                       {{kyPendingWrites::Kind::CloudFolder, folder}});
    }

private:
    kyPendingWrites::Record m_record;
};

} // namespace

// Walks the current net's sub-areas and fills the four slot vectors in step. Each skip comes
// before the first append, so entry k of every vector belongs to the same sub-area; a new skip
// must keep that order.
bool kyRandomGapRun::collectSlotNodes(const kyNetScene& scene, const Settings& settings, Slot& slot)
{
    slot = Slot();
    const kyCalcNet* net = currentNetOf(scene);
    if (!net)
        return false;
    const int u = settings.upperPart;
    const int l = settings.lowerPart;
    // The positions come from the part with the smaller index whichever part is called upper:
    // upper 3 with lower 1 and upper 1 with lower 3 both read nodes of part 1.
    const int smaller = std::min(u, l);
    for (int k = 0; k < net->subAreaCount(); ++k) {
        const int index = net->subAreaIndex(k);
        // The net holds indices into the scene's sub-areas; one outside the present list is passed
        // over instead of being read.
        if (index < 0 || index >= scene.subAreas.size())
            continue;
        const kySubArea& s = scene.subAreas.at(index);
        const int r = s.layerIndexBetween(u, l);
        if (r < 0)
            continue;
        int node = -1;
        // The search goes on past a layer of the right part whose node index is out of range,
        // since node stays -1 until a usable one is found.
        for (int j = 0; j < s.parts.size() && node < 0; ++j)
            if (s.parts.at(j) == smaller) {
                const int n = s.nodeAt(j);
                if (n >= 0 && n < scene.complexNodes.size())
                    node = n;
            }
        if (node < 0)
            continue;
        slot.subAreas.append(index);
        slot.records.append(r);
        slot.positions.append(scene.complexNodes.at(node).position);
        slot.initialGaps.append(s.gaps.at(r).initialGap);
    }
    // Tested before the points are laid out, so a false return comes with an empty slot.
    if (slot.subAreas.isEmpty())
        return false;
    layIntoPlane(slot.positions, settings.plane, settings.shear1, settings.shear2);
    return true;
}

// The axes are exchanged first, so the shears act on the first two coordinates of the chosen
// plane. With both shears at 45 degrees the tangents are about 1: a laid point (2, 3, 0) gets x =
// 2 + 3 = 5, then y = 3 + 5 = 8. Swapping the two shear steps would give another result.
void kyRandomGapRun::layIntoPlane(QVector<kyV3d>& points, Plane plane, float shear1, float shear2)
{
    for (kyV3d& p : points) {
        if (plane == PlaneXZ)
            p = kyV3d(p.x, p.z, p.y);
        else if (plane == PlaneYZ)
            p = kyV3d(p.y, p.z, p.x);
    }
    const float phi1 = shear1 * 3.1415927f / 180.0f;
    const float phi2 = shear2 * 3.1415927f / 180.0f;
    if (std::fabs(phi1) > 1e-5f) {
        const float t = std::tan(phi1);
        for (kyV3d& p : points)
            p.x = p.x + p.y * t;
    }
    if (std::fabs(phi2) > 1e-5f) {
        const float t = std::tan(phi2);
        for (kyV3d& p : points)
            p.y = p.y + p.x * t;
    }
}

// Works from the gaps saved in the slot, not from those now in the model, so repeated calls do not
// pile up. With a saved gap of 0.5 and a value of 0.1, add gives 0.6 however often it is called.
void kyRandomGapRun::applyToSlot(kyNetScene& scene, const Slot& slot, const QVector<float>& values, bool add)
{
    // A shorter values list leaves the remaining slot records untouched.
    const int n = std::min(slot.size(), values.size());
    for (int k = 0; k < n; ++k) {
        // The sub-area is copied, changed and handed back through setSubArea, so the scene is
        // changed through its own setter.
        kySubArea s = scene.getSubArea(slot.subAreas.at(k));
        s.gaps[slot.records.at(k)].initialGap = add ? slot.initialGaps.at(k) + values.at(k) : values.at(k);
        scene.setSubArea(slot.subAreas.at(k), s);
    }
}

void kyRandomGapRun::addToSlot(kyNetScene& scene, const Slot& slot, const QVector<float>& values)
{
    const int n = std::min(slot.size(), values.size());
    for (int k = 0; k < n; ++k) {
        kySubArea s = scene.getSubArea(slot.subAreas.at(k));
        s.gaps[slot.records.at(k)].initialGap += values.at(k);
        scene.setSubArea(slot.subAreas.at(k), s);
    }
}

QString kyRandomGapRun::writeMember(const kyNetScene& scene, const QString& binName, const QString& textPrefix)
{
    QString written;
    // The text file is not tried once the binary file has failed. The name reported by the save is
    // preferred, as it can differ from binName.
    if (!scene.saveGapToBin(binName, true, &written))
        return written.isEmpty() ? binName : written;
    const kyCalcNet* net = currentNetOf(scene);
    if (net && !net->writeGap(textPrefix, true, false))
        return net->gapFileName(textPrefix, true, false);
    return QString();
}

namespace {

QString gapsTest(const QString& dataPath)
{
    return dataPath + QStringLiteral("/gaps_TEST/");
}

// The seed, the plane, the shears and the modulate choice are not passed on to the name, so clouds
// of one pair that differ in these alone share a folder name.
QString cloudName(const kyNetScene& scene, const kyRandomGapRun::Settings& st)
{
    const kyRandomGapField::Params& p = st.field;
    return kyGapCloudNames::randomCloudFolder(scene.getPartName(st.upperPart), scene.getPartName(st.lowerPart),
                                              p.amplitude, p.alpha, p.beta, st.isotropic, st.tests, p.termCount);
}

// Visits the name's folder and its numbered forms in order, up to the first
// numbered form that does not exist; visit returns true to end the walk.
void walkNumbered(const QString& base, const QString& name, const std::function<bool(const QString&, int)>& visit)
{
    // The plain name (k = 1) may be missing without ending the walk, because a numbered folder can
    // outlive it. With the name missing, (2) present and (3) missing, the visitor sees all three,
    // unless it ends the walk itself.
    for (int k = 1;; ++k) {
        const QString path = base + kyGapCloudNames::numberedFolder(name, k);
        const QFileInfo info(path);
        // exists() follows a link and is false for a dangling one, so isSymLink() is asked as
        // well: such a name is taken.
        const bool exists = info.exists() || info.isSymLink();
        if (visit(path, k) || (k >= 2 && !exists))
            return;
    }
}

} // namespace

// Tries every ordered pair of different parts, so the same two parts with upper and lower
// exchanged count as another pair. Three parts with distinct names give six ordered pairs, of
// which five are compared. The cost grows with the square of the part count.
bool kyRandomGapRun::nameOfAnotherPair(const kyNetScene& scene, const Settings& settings, const QString& name)
{
    const QString upper = scene.getPartName(settings.upperPart);
    const QString lower = scene.getPartName(settings.lowerPart);
    const kyRandomGapField::Params& p = settings.field;
    const int parts = scene.project.partCount;
    for (int u = 0; u < parts; ++u)
        for (int l = 0; l < parts; ++l) {
            const QString a = scene.getPartName(u), b = scene.getPartName(l);
            // The pair itself is recognised by its names, not its indices, so other parts bearing
            // the same two names are skipped too.
            if ((a == upper && b == lower) || u == l)
                continue;
            if (kyGapCloudNames::randomCloudFolderNames(a, b, p.amplitude, p.alpha, p.beta, settings.isotropic,
                                                        settings.tests, p.termCount)
                    .contains(name))
                return true;
        }
    return false;
}

// Keeps two candidates during one walk: the pair's own folder, which ends the walk, and the first
// free one, which does not. An own folder "(2)" therefore wins over a missing plain name seen
// before it. The missing numbered form that ends the walk counts as free, so the result is not
// empty.
QString kyRandomGapRun::cloudFolder(const kyNetScene& scene, const Settings& settings, const QString& dataPath)
{
    const QString base = gapsTest(dataPath);
    const QString upper = scene.getPartName(settings.upperPart);
    const QString lower = scene.getPartName(settings.lowerPart);
    const QString name = cloudName(scene, settings);
    QString own, free;
    walkNumbered(base, name, [&](const QString& path, int k) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            if (free.isEmpty())
                free = path;
            return false;
        }
        // A plain file or a link occupies the name without being usable, so it is neither own nor
        // free.
        if (!info.isDir() || info.isSymLink())
            return false;
        QString u, l;
        switch (kyCloudPairRecord::read(path, &u, &l)) {
        case kyCloudPairRecord::Pair:
            if (u == upper && l == lower) {
                own = path;
                return true;
            }
            break;
        // Whose cloud it holds cannot be told, so the folder is left alone and the walk goes on.
        case kyCloudPairRecord::Unreadable:
            break;
        case kyCloudPairRecord::None:
            // Gap files without a record are accepted under the plain name alone, and there only
            // when no other pair could have been given it; a numbered folder in that state is
            // passed over.
            if (free.isEmpty()
                && (kyGapCloudNames::gapFiles(path).isEmpty()
                    || (k == 1 && !nameOfAnotherPair(scene, settings, QFileInfo(path).fileName()))))
                free = path;
            break;
        }
        return false;
    });
    return own.isEmpty() ? free : own;
}

// Searches in two passes: first the name and its numbered forms for a record naming the pair, then
// the possible names for a folder without a record. A recorded folder thus wins over one known by
// its name alone.
QString kyRandomGapRun::findCloudFolder(const kyNetScene& scene, const Settings& settings, const QString& dataPath,
                                        QStringList* refused)
{
    const QString base = gapsTest(dataPath);
    const QString upper = scene.getPartName(settings.upperPart);
    const QString lower = scene.getPartName(settings.lowerPart);
    const kyRandomGapField::Params& p = settings.field;
    const QStringList names = kyGapCloudNames::randomCloudFolderNames(upper, lower, p.amplitude, p.alpha, p.beta,
                                                                      settings.isotropic, settings.tests, p.termCount);
    QStringList why;
    // The second pass judges the plain name again, so the same reason can turn up twice; it is
    // kept once.
    auto note = [&why](const QString& text) {
        if (!why.contains(text))
            why.append(text);
    };
    QString own;
    walkNumbered(base, names.first(), [&](const QString& path, int) {
        QString reason;
        switch (kyCloudPairRecord::judge(path, dataPath, upper, lower, &reason)) {
        case kyCloudPairRecord::Own:
            own = path;
            break;
        case kyCloudPairRecord::Refused:
            note(reason);
            break;
        case kyCloudPairRecord::Missing:
        case kyCloudPairRecord::NoRecord:
            break;
        }
        return !own.isEmpty();
    });
    if (!own.isEmpty())
        return own;
    // A folder of an earlier version, which keeps no record: its pair is
    // told by its name alone, unless another pair is given that name too.
    for (const QString& name : names) {
        const QString path = base + name;
        QString reason;
        switch (kyCloudPairRecord::judge(path, dataPath, upper, lower, &reason)) {
        case kyCloudPairRecord::NoRecord:
            if (!nameOfAnotherPair(scene, settings, name))
                return path;
            note(QStringLiteral("%1 has no record %2, and its name is also that of another pair's cloud")
                     .arg(shownPath(path + QLatin1Char('/')), kyCloudPairRecord::fileName()));
            break;
        case kyCloudPairRecord::Refused:
            note(reason);
            break;
        case kyCloudPairRecord::Own: // found above
        case kyCloudPairRecord::Missing:
            break;
        }
    }
    // Reached when nothing was found. A successful search returns earlier and leaves the caller's
    // list as it was.
    if (refused)
        *refused += why;
    return QString();
}

// Judges the plain name alone. Its test for a folder without a record is the reverse of the one in
// cloudFolder, and the two must stay in step, or the log would give a reason that does not match
// the folder chosen.
QString kyRandomGapRun::whyNotUsed(const kyNetScene& scene, const Settings& settings, const QString& dataPath)
{
    const QString path = gapsTest(dataPath) + cloudName(scene, settings);
    const QString upper = scene.getPartName(settings.upperPart);
    const QString lower = scene.getPartName(settings.lowerPart);
    QString reason;
    switch (kyCloudPairRecord::judge(path, dataPath, upper, lower, &reason)) {
    case kyCloudPairRecord::Refused:
        return reason;
    case kyCloudPairRecord::NoRecord:
        if (!kyGapCloudNames::gapFiles(path).isEmpty() && nameOfAnotherPair(scene, settings, QFileInfo(path).fileName()))
            return QStringLiteral("%1 holds gap files without a record %2, and its name is also that of another "
                                  "pair's cloud")
                .arg(shownPath(path + QLatin1Char('/')), kyCloudPairRecord::fileName());
        return QString();
    case kyCloudPairRecord::Own:
    case kyCloudPairRecord::Missing:
        return QString();
    }
    return QString();
}

kyRandomGapRun::Outcome kyRandomGapRun::generateGapCloud(kyNetScene& scene, const Settings& settings,
                                                         const QString& dataPath, unsigned seed,
                                                         const Progress& progress)
{
    Outcome out;
    out.seed = seed;
    const bool cloud = settings.cloud;
    // Outside cloud mode one member is made whatever settings.tests says; a negative count in
    // cloud mode becomes 0.
    const int tests = cloud ? std::max(0, settings.tests) : 1;
    FolderInUse inUse;
    if (cloud) {
        // A write of a cloud there that was killed is finished or undone
        // first: what it leaves tells whose the folder is.
        out.folder = cloudFolder(scene, settings, dataPath);
        QString chosen;
        // Recovery can change the folder's record and files, and with them the choice, so the
        // folder is chosen again after each recovery. The loop ends when the choice repeats: A and
        // again A takes one pass, A then B recovers B as well. Three passes are the limit.
        for (int pass = 0; pass < 3 && chosen != out.folder; ++pass) {
            chosen = out.folder;
            for (const QString& line : kySaveTransaction::recover(chosen))
                sessionLog.writeLine(line);
            out.folder = cloudFolder(scene, settings, dataPath);
        }
        inUse.hold(out.folder);
        kyOwnFile::makeFolder(out.folder);
        const QString name = cloudName(scene, settings);
        // A different last component means that the cloud went to a numbered form. whyNotUsed then
        // tells whether the plain name was refused or the pair's own cloud simply lies elsewhere.
        if (QFileInfo(out.folder).fileName() != name) {
            out.notUsed = whyNotUsed(scene, settings, dataPath);
            if (out.notUsed.isEmpty())
                sessionLog.writeLine(QStringLiteral("Random gap generation: the pair's cloud is in %1")
                                         .arg(QFileInfo(out.folder).fileName()));
            else
                sessionLog.writeLine(QStringLiteral("Random gap generation: the folder %1 is not used: %2; this "
                                                    "cloud is written to %3")
                                         .arg(name, out.notUsed, QFileInfo(out.folder).fileName()));
        }
    }
    Slot slot;
    // In this case started stays false, so ok() is false too, although in cloud mode the folder
    // has been made by now.
    if (!collectSlotNodes(scene, settings, slot))
        return out;
    out.started = true;
    sessionLog.writeLine(QStringLiteral("Random gap generation: seed %1, %2 test(s), %3 slot point(s)")
                             .arg(seed)
                             .arg(tests)
                             .arg(slot.size()));

    // The fields of every member, made in parallel a chunk at a time.
    QVector<QVector<float>> fields;
    QVector<QVector<float>> chunk;
    // For 70 tests the chunks start at 0, 32 and 64 and hold 32, 32 and 6 members. The start is
    // passed on so that members are numbered through the whole run, not within a chunk.
    for (int first = 0; first < tests && !out.stopped; first += chunkSize()) {
        const int count = std::min(chunkSize(), tests - first);
        kyRandomGapField::generateMembers(slot.positions, settings.field, seed, first, count, chunk);
        for (int k = 0; k < count && !out.stopped; ++k) {
            fields.append(std::move(chunk[k]));
            ++out.members;
            // Asked after the member has been kept, so a Stop at the fifth member leaves five
            // fields; the rest of the chunk, though already made, is dropped.
            if (progress && !progress(first + k + 1, tests))
                out.stopped = true;
        }
    }

    if (!cloud) {
        // With modulate the field is added to the gaps saved in the slot, otherwise it replaces
        // them.
        if (!fields.isEmpty())
            applyToSlot(scene, slot, fields.first(), settings.modulate);
        out.written = out.members;
        scene.setCalcOutdated(true);
        return out;
    }
    // A stopped run writes the members made before the Stop, as one save.
    writeCloud(scene, settings, slot, fields, out);
    return out;
}

// Queues the files of all members in one save and commits it at the end. The model is not changed
// for members made of proper numbers: their values are worked out by memberValue while the bytes
// are made.
void kyRandomGapRun::writeCloud(kyNetScene& scene, const Settings& settings, const Slot& slot,
                                const QVector<QVector<float>>& fields, Outcome& out)
{
    // The value of a record in member i: the field's value on the slot's
    // records (added to the prior gap with modulate), the model's initial
    // gap elsewhere; as applyToSlot sets them, a later slot entry of the
    // same sub-area winning.
    QVector<int> slotEntry(scene.subAreas.size(), -1);
    for (int k = 0; k < slot.size(); ++k)
        slotEntry[slot.subAreas.at(k)] = k;
    const bool modulate = settings.modulate;
    // The inner function refers to the field and to locals of this method instead of copying them,
    // so it must not be used after writeCloud returns; commit() is called well before that.
    auto memberValue = [&scene, &slot, &slotEntry, modulate](const QVector<float>& field) {
        return [&scene, &slot, &slotEntry, &field, modulate](int area, int layer) {
            const int k = slotEntry.at(area);
            // A field shorter than the slot falls through to the model's own gap.
            if (k >= 0 && k < field.size() && slot.records.at(k) == layer)
                return modulate ? slot.initialGaps.at(k) + field.at(k) : field.at(k);
            return scene.subAreas.at(area).gaps.at(layer).initialGap;
        };
    };
    // A member holding a value that is no number goes, as a lone gap file
    // would, whole to its ".bad" name and counts as failed.
    bool baseNumbers = true;
    // Records outside the slot have the same value in every member, so they are checked once here.
    // The slot's own records are left out, since a field may replace them.
    for (int a = 0; a < scene.subAreas.size(); ++a) {
        const QVector<kyLayerGap>& gaps = scene.subAreas.at(a).gaps;
        const int k = slotEntry.at(a);
        for (int j = 0; j < gaps.size(); ++j)
            if (!(k >= 0 && slot.records.at(k) == j))
                baseNumbers = baseNumbers && !std::isnan(gaps.at(j).initialGap);
    }

    const kyCalcNet* net = currentNetOf(scene);
    if (net)
        net->gapFileContent(true); // the layout made current here, read by every thread below
    kySaveTransaction cloud(out.folder);
    cloud.setDurableOnce(true);
    for (int i = 0; i < fields.size(); ++i) {
        const QVector<float>& field = fields.at(i);
        bool numbers = baseNumbers;
        const auto value = memberValue(field);
        // Tests the final value, so with modulate a prior gap that is no number is caught as well
        // as a bad field value.
        for (int k = 0; k < slot.size() && numbers; ++k)
            numbers = !std::isnan(value(slot.subAreas.at(k), slot.records.at(k)));
        const QString binName = out.folder + QLatin1Char('/') + kyGapCloudNames::memberGapFile(i);
        if (!numbers) {
            // This member is written alone, outside the common save, by way of the model. The last
            // call restores the saved gaps and needs add = false: with true a prior gap of 0.5
            // would come back as 1.0. They must be back before commit(), because the queued
            // functions read the scene.
            applyToSlot(scene, slot, field, modulate);
            out.failed.append(writeMember(scene, binName, QString()));
            applyToSlot(scene, slot, slot.initialGaps, false);
            continue;
        }
        // The file number is the member's index, so a failed member leaves a hole in the numbering
        // and the later ones keep their numbers.
        cloud.addFile(binName, [&scene, memberValue, &field]() { return scene.gapBinaryBytes(memberValue(field)); });
        if (net)
            cloud.addFile(net->gapFileName(out.folder + QStringLiteral("/txtgap") + QString::number(i), true, false),
                          [net, memberValue, &field]() { return net->gapFileContent(memberValue(field)); });
    }
    // The folder's pair, written with its members (a run stopped before its
    // first member writes nothing).
    if (!fields.isEmpty())
        cloud.addFile(out.folder + QLatin1Char('/') + kyCloudPairRecord::fileName(),
                      kyCloudPairRecord::bytes(scene.getPartName(settings.upperPart),
                                               scene.getPartName(settings.lowerPart)));
    // Members set aside as failed were never part of this save and are taken off: 10 fields with 2
    // failures give 8 written.
    if (cloud.commit()) {
        out.written = fields.size() - out.failed.size();
    } else {
        // Put in front so that the failure of the whole cloud is named before the single members;
        // written keeps its initial 0.
        out.failed.prepend(cloud.failedFile());
        sessionLog.writeLine(QStringLiteral("Random gap generation: ") + cloud.errorText()
                             + QStringLiteral(": no file of the cloud written"));
    }
    for (const QString& f : out.failed)
        sessionLog.writeLine(QStringLiteral("Random gap generation: cannot write ") + f);
}
