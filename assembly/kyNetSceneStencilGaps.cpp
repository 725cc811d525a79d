// The initial gap of the sub-areas interpolated from the stencils, the
// rebuild of the stencils' interpolation and the stencil update before a
// fastener is removed.

#include "kyNetScene.h"

#include "kyFixtureTerm.h"
#include "kyHoleTerm.h"
#include "kyStage.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyCounted.h"
#include "common/kyErrorTexts.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "gaps/kyStencil.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

// Carries initial gaps from the stencils into the layer pairs of the sub-areas. A pair whose two
// parts have a stencil takes its value there at a contact node; where the stencil gives none, the
// pair is filled from nearby nodes that have one. The interpolation choice is gathered into one
// settings object, from which the stencils' interpolators are built, and the sub-areas follow once
// the gaps are interpolated again. Removing a fastener takes the same path: a master point
// changes, its stencil is rebuilt, the gaps are interpolated and the problem set loads them.
kyInterpolationSettings kyNetScene::interpolationSettings() const
{
    kyInterpolationSettings s;
    s.type = interpolationType;
    s.degree = polynomialDegree;
    s.gridFactor = splineGridFactor;
    s.naturalSpline = naturalSpline;
    s.excludeBoundaryPoints = excludeEdgePoints;
    return s;
}

// The order of the two parts does not matter: a stencil with part1 = 2 and part2 = 1 is found for
// (1, 2) as well as for (2, 1). The first match wins and -1 means none. The index does not tell
// which way round the stencil lies, so callers compare part1 themselves.
int kyNetScene::findStencil(int partA, int partB) const
{
    for (int i = 0; i < stencils.size(); ++i) {
        const kyStencil* s = stencils.at(i);
        if ((s->part1 == partA && s->part2 == partB) || (s->part1 == partB && s->part2 == partA))
            return i;
    }
    return -1;
}

// Works in two stages: the first asks the stencils for each layer pair, the second fills those
// that got missingGap from neighbouring nodes. Returns how many pairs stay without a value, while
// set receives how many had a stencil and a valid node, those without a value included. Both set
// and notCopied may be null.
int kyNetScene::interpolateGapFromStencils(int* set, QStringList* copies, QString* notCopied)
{
    struct Entry {
        int area;
        int layer;
    };
    QVector<Entry> missing;
    int reached = 0;
    const int type = interpolationType;
    auto position = [this](int node) { return complexNodes.at(node).position; };
    auto validNode = [this](int node) { return node >= 0 && node < complexNodes.size(); };
    auto isFixed = [this](int part) { return fixedParts.contains(part); };

    for (int i = 0; i < subAreas.size(); ++i) {
        kySubArea& s = subAreas[i];
        const int pairs = std::min(s.layerCount() - 1, int(s.gaps.size()));
        for (int g = 0; g < pairs; ++g) {
            const int N1 = s.nodeAt(g), N2 = s.nodeAt(g + 1);
            const int P1 = s.parts.value(g, -1), P2 = s.parts.value(g + 1, -1);
            const int k = findStencil(P1, P2);
            if (k < 0)
                continue;
            // The stencil's first part decides which node is used, but when just one of the two
            // parts is fixed, the node of the other part is taken. queryOf follows the same rule,
            // so change both together.
            int node = stencils.at(k)->part1 == P1 ? N1 : N2;
            if (isFixed(P1) && !isFixed(P2))
                node = N2;
            else if (isFixed(P2) && !isFixed(P1))
                node = N1;
            // A layer without a contact node lends the other node's place.
            if (!validNode(node))
                node = node == N1 ? N2 : N1;
            if (!validNode(node))
                continue;
            const float H = stencils.at(k)->gapAt(position(node), type, quadTolerance);
            s.gaps[g].initialGap = H;
            s.gaps[g].gap = -1.0f;
            if (H == kyStencil::missingGap)
                missing.append(Entry{i, g});
            ++reached;
        }
    }

    // Pairs the stencils do not reach: the inverse-square-distance mean of
    // the three nearest nodes of the part whose sub-area in the same net has
    // an initial gap in that record, among the r + 1 nearest nodes of the
    // part; r starts at 3 and grows by one each time the list is gone
    // through. When a pass fills nothing, r goes at once to the smallest
    // width at which a pair can be filled, and when no width can fill any
    // pair the rest stay missing.
    struct Query {
        kyCalcNet* net = nullptr;
        int part = -1;
        kyV3d point;
    };
    auto queryOf = [&](const Entry& e) {
        Query q;
        const kySubArea& s = subAreas.at(e.area);
        const int N1 = s.nodeAt(e.layer), N2 = s.nodeAt(e.layer + 1);
        const int P1 = s.parts.value(e.layer, -1), P2 = s.parts.value(e.layer + 1, -1);
        const int k = findStencil(P1, P2);
        int node = N1, part = P1;
        if (k >= 0 && stencils.at(k)->part1 != P1) {
            node = N2;
            part = P2;
        }
        if (isFixed(P1) != isFixed(P2)) {
            node = isFixed(P1) ? N2 : N1;
            part = isFixed(P1) ? P2 : P1;
        }
        // Without absolute displacements the search runs on part 0 from the node of layer e.layer,
        // whatever the stencil and the fixed parts say.
        if (!project.absoluteDisplacements) {
            node = N1;
            part = 0;
        }
        if (!validNode(node))
            node = node == N1 ? N2 : N1;
        q.net = s.net;
        q.part = part;
        q.point = validNode(node) ? position(node) : kyV3d();
        return q;
    };
    auto gapRecord = [&](const kyCalcNet* net, int node, int layer) -> const kyLayerGap& {
        return subAreas.at(subAreaOfNodeInNet(node, net->index())).gaps.at(layer);
    };
    // The smallest r >= from at which the entry has three nodes with a gap
    // among its r + 1 nearest; -1 when it has not even among all of them.
    auto widthNeeded = [&](const Entry& e, int from) {
        const Query q = queryOf(e);
        if (!q.net)
            return -1;
        auto enough = [&](int width) {
            return q.net->nearestNodesWithGap(width, q.point, q.part, e.layer).size() >= 3;
        };
        const int all = std::numeric_limits<int>::max() - 1;
        if (!enough(all))
            return -1;
        // Growing steps find a width that is enough, then halving finds the smallest. From 4 the
        // tries are 4, 9 and 19; if 19 is the first to do, the search goes on between 10 and 19.
        // This relies on a wider search never finding fewer nodes, and the test of all above makes
        // sure that the growth ends.
        int lo = std::max(from, 0), hi = lo;
        while (!enough(hi)) {
            lo = hi + 1;
            hi = hi >= all / 2 ? all : 2 * hi + 1;
        }
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (enough(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        return hi;
    };

    int r = 3;
    int cursor = 0;
    bool filledInPass = false;
    while (!missing.isEmpty()) {
        const Entry e = missing.at(cursor);
        const Query q = queryOf(e);
        bool filled = false;
        if (q.net) {
            const QVector<int> found = q.net->nearestNodesWithGap(r, q.point, q.part, e.layer);
            if (found.size() >= 3) {
                float weights = 0.0f, sum = 0.0f;
                float exact = 0.0f;
                bool atNode = false;
                // Each node weighs 1 / d2. Gaps 1, 2 and 4 at distances 1, 2 and 2 have the
                // weights 1, 0.25 and 0.25, which gives 2.5 / 1.5 = 1.67. A node at the very point
                // hands over its own gap, as its weight would be a division by zero.
                for (int i = 0; i < 3 && !atNode; ++i) {
                    const float G = gapRecord(q.net, found.at(i), e.layer).initialGap;
                    const kyV3d d = q.point - position(found.at(i));
                    const float d2 = d.dot(d);
                    if (d2 == 0.0f) {
                        atNode = true;
                        exact = G;
                        break;
                    }
                    weights += 1.0f / d2;
                    sum += G / d2;
                }
                kyLayerGap& target = subAreas[e.area].gaps[e.layer];
                target.initialGap = atNode ? exact : sum / weights;
                target.gap = -1.0f;
                missing.remove(cursor);
                filled = true;
                filledInPass = true;
            }
        }
        // Removing a filled entry moves the next one to cursor, so only an unfilled entry steps
        // on. With 3 entries and cursor 2, a fill leaves 2 entries and cursor 2 lies past the end,
        // which ends the pass.
        const bool wrap = filled ? cursor >= missing.size() : cursor + 1 >= missing.size();
        if (!filled)
            ++cursor;
        if (!wrap || missing.isEmpty())
            continue;
        cursor = 0;
        if (filledInPass) {
            ++r;
        } else {
            // Going straight to the smallest sufficient width saves passes that could fill
            // nothing. When every entry answers -1 the loop has to be left here, as it would
            // otherwise never end.
            int next = -1;
            for (const Entry& m : missing) {
                const int w = widthNeeded(m, r + 1);
                if (w >= 0 && (next < 0 || w < next))
                    next = w;
            }
            if (next < 0)
                break;
            r = std::max(r + 1, next);
        }
        filledInPass = false;
    }
    if (!missing.isEmpty())
        sessionLog.writeLine(QStringLiteral("Initial gap interpolated from the stencils: %1 no value (-5000): "
                                            "fewer than three nodes with a gap to take it from.")
                                 .arg(missing.size() == 1 ? QStringLiteral("1 layer pair has")
                                                          : QStringLiteral("%1 layer pairs have").arg(missing.size())));

    if (set)
        *set = reached;
    // The copies of the initial-gap files go into the project's "BestFit"
    // folder when it exists; the folder is not made here.
    const QString why = writeBestFitCopies(QStringLiteral("Initial gap interpolated from the stencils"), copies);
    if (notCopied)
        *notCopied = why;
    setCalcOutdated(true);
    return missing.size();
}

// Builds what the chosen type needs: trigonometric polynomials for 1, side interpolators for 2 and
// nothing for other types, which therefore cannot fail. Failing stencils are gathered first so
// that a single message names them all. The gaps of the sub-areas are not touched here.
void kyNetScene::applyStencilInterpolation()
{
    const kyInterpolationSettings settings = interpolationSettings();
    QStringList failed;
    for (kyStencil* s : stencils) {
        bool ok = true;
        if (settings.type == 1)
            ok = s->buildTrigPolynoms(settings.degree);
        else if (settings.type == 2)
            ok = s->buildSideInterpolators(settings);
        if (!ok)
            failed << getPartName(s->part1) + QLatin1Char('/') + getPartName(s->part2);
    }
    if (failed.isEmpty())
        return;
    prompts().message(mainServices().dialogParent(), kyPromptService::Warning,
                      QStringLiteral("Interpolation type warning"),
                      QStringLiteral("LINEAR interpolation is used between: ") + failed.join(QStringLiteral(", "))
                          + QStringLiteral("\r\n") + QStringLiteral("There are no or not enough special stg points"),
                      kyPromptService::Ok, kyPromptService::Ok);
}

// position counts the terms of the current stage. Only a fastener passes, which is also what
// permits the cast to kyFixtureTerm, and only the stencil between parts 1 and 2 is changed.
// Without a master point named like the hole nothing happens; otherwise the first such point is
// changed and the search ends.
void kyNetScene::updateStencilForTerm(int position)
{
    const kyStage* stage = currentStagePtr();
    if (!stage || position < 0 || position >= stage->termCount())
        return;
    const kyThroughConnectionTerm* term = stage->termAt(position);
    if (!term || term->type != kyTERM_FASTENER)
        return;
    const kyHoleTerm* hole = holeAt(static_cast<const kyFixtureTerm*>(term)->holeIndex);
    const int k = findStencil(1, 2);
    if (!hole || k < 0 || hole->netLocations.value(0, -1) < 0)
        return;
    kyStencil* stencil = stencils.at(k);
    for (int i = 0; i < stencil->masterIndices.size(); ++i) {
        kyStgPoint p = stencil->masterPoint(i);
        if (p.name != hole->name)
            continue;
        p.value = 10000.0f;
        stencil->setMasterPoint(i, p);
        const kyInterpolationSettings settings = interpolationSettings();
        // The order matters: the stencil is rebuilt from the new master value, the sub-areas then
        // read the stencil, and the problem set loads the result last.
        stencil->rebuildInterpolation(&settings);
        interpolateGapFromStencils();
        if (problemSet)
            problemSet->loadInitialGaps(0);
        return;
    }
}
