/*
 * Generates random initial gaps for a splice joint and puts them into the scene's sub-areas, one
 * test after another. generate first resolves the part roles and lists the stacks of the current
 * net with their skin and splice points; random fields over these points are then drawn in
 * parallel, chunk by chunk, and applied serially, because every test passes through the same
 * scene. The point lists and the stack list are matched by position alone, so they must be built
 * and read in the same order. In cloud mode the gaps saved at the start are put back at the end.
 */
#include "arrangement/kySpliceGapRun.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyOwnFile.h"
#include "common/kyRandom.h"
#include "common/kySessionLog.h"
#include "gaps/kyGapCloudNames.h"

#include <QDir>

#include <algorithm>

namespace {

// The node of the sub-area's last layer on the part, -1 when none.
int lastNodeOn(const kySubArea& s, int part)
{
    if (part < 0)
        return -1;
    // Searched from the end, so that a part occurring in several layers yields its last layer with
    // a valid node; layers without a node are passed over.
    for (int j = s.parts.size() - 1; j >= 0; --j)
        if (s.parts.at(j) == part && s.nodeAt(j) >= 0)
            return s.nodeAt(j);
    return -1;
}

void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

bool kySpliceGapRun::findRoles(const kyNetScene& scene, Roles& roles, QString* error)
{
    roles = Roles();
    const int parts = scene.project.partCount;
    if (parts != 4) {
        fail(error, QStringLiteral("The splice generator needs exactly four parts, the model has %1.").arg(parts));
        return false;
    }
    for (int i = 0; i < parts; ++i) {
        const QString name = scene.getPartName(i);
        if (name == QLatin1String("skin"))
            roles.skin = i;
        else if (name == QLatin1String("splice"))
            roles.splice = i;
        else if (name == QLatin1String("bar"))
            roles.bar = i;
        else if (name == QLatin1String("corners"))
            roles.corners = i;
    }
    // With exactly four parts and four names to find, a duplicate name leaves some other role at
    // -1. Success therefore means that each name occurs once.
    if (roles.skin < 0 || roles.splice < 0 || roles.bar < 0 || roles.corners < 0) {
        fail(error, QStringLiteral("The splice generator needs parts named skin, splice, bar and corners."));
        return false;
    }
    return true;
}

kyRandomGapRun::Outcome kySpliceGapRun::generate(kyNetScene& scene, const kyRandomGapRun::Settings& settings,
                                                 const QString& dataPath, unsigned seed,
                                                 const kyRandomGapRun::Progress& progress, QString* error)
{
    kyRandomGapRun::Outcome out;
    out.seed = seed;
    const bool cloud = settings.cloud;
    // A negative test count becomes 0, and the generation loop then does not run. Without cloud
    // mode the count in the settings is ignored and a single test is made.
    const int tests = cloud ? std::max(0, settings.tests) : 1;
    if (cloud) {
        out.folder = dataPath + QStringLiteral("/gaps_TEST/")
                     + kyGapCloudNames::spliceCloudFolder(settings.field.amplitude, settings.field.alpha,
                                                          settings.field.beta, settings.isotropic, tests);
        kyOwnFile::makeFolder(out.folder);
    }
    // Taken before anything changes the gaps, as cloud mode restores the model from it.
    kyGapVector saved;
    scene.getSubAreaGaps(saved);
    if (scene.subAreas.isEmpty()) {
        fail(error, QStringLiteral("The model has no sub-areas."));
        return out;
    }
    Roles roles;
    if (!findRoles(scene, roles, error))
        return out;
    const kyCalcNet* net = scene.getCalcNetSet() ? scene.getCalcNetSet()->currentNet() : nullptr;
    if (!net) {
        fail(error, QStringLiteral("The model has no calculation net."));
        return out;
    }

    // Per sub-area with a skin node, in net order: its nodes of the roles.
    struct Stack {
        int subArea, skin, splice, bar, corners;
    };
    QVector<Stack> stacks;
    QVector<kyV3d> skinPoints, splicePoints;
    for (int k = 0; k < net->subAreaCount(); ++k) {
        const int index = net->subAreaIndex(k);
        if (index < 0 || index >= scene.subAreas.size())
            continue;
        const kySubArea& s = scene.subAreas.at(index);
        const Stack st{index, lastNodeOn(s, roles.skin), lastNodeOn(s, roles.splice), lastNodeOn(s, roles.bar),
                       lastNodeOn(s, roles.corners)};
        // Without a valid skin node there is no point for the total field, so the sub-area is left
        // out and its gaps stay as they are.
        if (st.skin < 0 || st.skin >= scene.complexNodes.size())
            continue;
        stacks.append(st);
        skinPoints.append(scene.complexNodes.at(st.skin).position);
        // A splice point is added only for stacks that keep a splice node. Setting the others to
        // -1 keeps the later walk through the splice field in step with this list.
        if (st.splice >= 0 && st.splice < scene.complexNodes.size())
            splicePoints.append(scene.complexNodes.at(st.splice).position);
        else
            stacks.last().splice = -1;
    }
    kyRandomGapRun::layIntoPlane(skinPoints, kyRandomGapRun::PlaneXZ, 0, 0);
    kyRandomGapRun::layIntoPlane(splicePoints, kyRandomGapRun::PlaneXZ, 0, 0);
    out.started = true;
    sessionLog.writeLine(QStringLiteral("Splice gap generation: seed %1, %2 test(s), %3 skin and %4 splice point(s)")
                             .arg(seed)
                             .arg(tests)
                             .arg(skinPoints.size())
                             .arg(splicePoints.size()));

    const int chunk = 32;
    QVector<QVector<float>> totals, splices;
    // Working in chunks limits the fields held at one time to 32 tests. For 70 tests the chunks
    // hold 32, 32 and 6.
    for (int first = 0; first < tests && !out.stopped; first += chunk) {
        const int count = std::min(chunk, tests - first);
        totals.resize(count);
        splices.resize(count);
        // Member m draws T, then W, from its own stream.
#pragma omp parallel for schedule(static, 1)
        for (int m = 0; m < count; ++m) {
            // The seed comes from the test's number in the whole run, not its place in the chunk:
            // with first = 32 and m = 1 it is number 33. T has to be drawn before W, since both
            // continue the same stream.
            kySrand(kyRandomGapField::memberSeed(seed, first + m));
            kyRandomGapField::generate(skinPoints, settings.field, totals[m]);
            kyRandomGapField::generate(splicePoints, settings.field, splices[m]);
        }
        for (int m = 0; m < count && !out.stopped; ++m) {
            const QVector<float>& T = totals.at(m);
            const QVector<float>& W = splices.at(m);
            // p counts stacks and indexes T; q counts only stacks with a splice node and indexes
            // W. Advancing q for any other stack would shift all later splice values.
            int p = 0, q = 0;
            for (const Stack& st : stacks) {
                kySubArea s = scene.getSubArea(st.subArea);
                if (st.splice >= 0) {
                    // With T = 0.5 and W = 0.2 the skin-splice gap becomes 0.2 and the gap from
                    // the splice to the bar or corners 0.3, which together give 0.5 again.
                    s.setPairGap(st.skin, st.splice, W.at(q), true);
                    if (st.bar >= 0)
                        s.setPairGap(st.splice, st.bar, T.at(p) - W.at(q), true);
                    if (st.corners >= 0)
                        s.setPairGap(st.splice, st.corners, T.at(p) - W.at(q), true);
                    ++q;
                } else {
                    if (st.bar >= 0)
                        s.setPairGap(st.skin, st.bar, T.at(p), true);
                    if (st.corners >= 0)
                        s.setPairGap(st.skin, st.corners, T.at(p), true);
                }
                ++p;
                // The changes were made on a local copy and reach the scene only here.
                scene.setSubArea(st.subArea, s);
            }
            ++out.members;
            const int k = first + m;
            if (cloud) {
                const QString binName = out.folder + QLatin1Char('/') + kyGapCloudNames::memberGapFile(k);
                const QString failed = kyRandomGapRun::writeMember(
                    scene, binName, out.folder + QStringLiteral("/txt_testGap") + QString::number(k));
                if (failed.isEmpty())
                    ++out.written;
                else
                    out.failed.append(failed);
            }
            // Asked after the test is complete, so a stop keeps the current test and its files and
            // ends both loops before the next one.
            if (progress && !progress(k + 1, tests))
                out.stopped = true;
        }
    }
    for (const QString& f : out.failed)
        sessionLog.writeLine(QStringLiteral("Splice gap generation: cannot write ") + f);
    if (cloud) {
        // Also reached after a stop or failed writes, so the model gets its gaps back in those
        // cases too.
        scene.setSubAreaGaps(saved);
    } else {
        // No file is written in this mode; the single test counts as written because it stays in
        // the model.
        out.written = out.members;
        scene.setCalcOutdated(true);
    }
    return out;
}
