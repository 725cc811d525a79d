// Tangential bounds of the hole interfaces in the three-dimensional problem,
// from the hole's eccentricity and clearance or from the friction state.

#include "kyProblemSet.h"

#include "kyCalcAssembly.h"
#include "kyCalcHole.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kyFastenerHistoryRecord.h"
#include "kyFrictionRecord.h"
#include "kySubArea.h"

#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"
#include "solver/kyQuadraticProblem.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Three significant digits, with an exponent where that is shorter: 0.012345 gives 0.0123, 1234567
// gives 1.23e+06.
QString g3(double v)
{
    return QString::number(v, 'g', 3);
}

} // namespace

// Returns four lower bounds per interface, walking the holes in order with p as the running index:
// slip along tau, its negative, slip along n x tau, its negative. Such a pair encloses the slip:
// the first entry is its lower limit, the second the negated upper limit. Every hole must advance
// p by its full share, also when it sets no bound, or the bounds of later holes land on the wrong
// rows.
std::vector<double> kyProblemSet::holeShiftBounds(int count, double limit, QString* report) const
{
    // -1e300 bounds nothing, so each entry skipped below leaves its row free. A negative count
    // gives an empty vector.
    std::vector<double> bounds(size_t(std::max(count, 0)), -1e300);
    kyCalcAssembly* assembly = m_model->assembly();
    const QVector<kyFastenerHistoryRecord>* history = assembly->stageHistory();
    const double root2 = std::sqrt(2.0);
    int64_t p = 0;
    const QVector<kyCalcHole> holes = assembly->calcHoles();
    for (int j = 0; j < holes.size(); ++j) {
        const kyCalcHole& hole = holes.at(j);
        if (!hole.hasFixture) {
            // Three parts without a fixture have two interfaces, so eight entries stay free.
            p += 4 * std::max(hole.partIndices.size() - 1, 0);
            continue;
        }
        const int interfaces = std::max(hole.fixturePartCount - 1, 0);
        // This frame stands when the hole has no usable node: the second tangent is then z x x =
        // y.
        kyV3d n(0, 0, 1), tau(1, 0, 0);
        const int s = hole.netLocations.value(0, -1);
        if (s >= 0 && s < m_model->subAreas.size()) {
            const int a = m_model->subAreas.at(s).nodes.value(0, -1);
            if (a >= 0 && a < m_model->complexNodes.size()) {
                n = m_model->complexNodes.at(a).normal;
                tau = m_model->complexNodes.at(a).tangent;
            }
        }
        const kyV3d t2dir = n.cross(tau);
        const float L = hole.shift.length();
        // Without a fixture diameter the whole hole size counts as the difference.
        const float d = hole.size - (hole.fixtureHasDiameter ? hole.fixtureDiameter : 0.0f);
        float t1 = 0.0f, t2 = 0.0f, c;
        // A hole without a shift takes the caller's limit instead of its own clearance. Dividing
        // by the root of 2 makes a square whose corners lie at the full distance: limit 1 gives
        // about 0.707 per axis, and both axes at their end give a slip of 1.
        if (L < 1e-25f) {
            c = float(limit / root2);
        } else {
            // Only the tangential parts of the shift are used; a part along the normal is dropped
            // here, though it still counts in L.
            t1 = tau.dot(hole.shift);
            t2 = t2dir.dot(hole.shift);
            // A fastener wider than its hole leaves no clearance: its slip
            // is held at the shift (bounds of a negative difference would
            // cross, and no slip would keep them), as the friction passes
            // hold it at their recorded slip.
            c = float(double(std::max(d, 0.0f)) / root2);
        }
        // The report gives the diameters' difference as it is, the limits
        // as they are applied.
        const double diamDiff = L < 1e-25f ? double(c) * root2 : double(d);
        if (report)
            *report += QStringLiteral("HoleId: ") + QString::number(j) + QStringLiteral(" Ecc.: ") + g3(L)
                + QStringLiteral(" DiamDiff: ") + g3(diamDiff) + QStringLiteral(" EccT1.: ") + g3(t1)
                + QStringLiteral(" EccT2.: ") + g3(t2) + QStringLiteral(" LimitsT1.: ") + g3(c - t1)
                + QStringLiteral(" ") + g3(c + t1) + QStringLiteral(" LimitsT2.: ") + g3(c - t2)
                + QStringLiteral(" ") + g3(c + t2) + QStringLiteral("\r\n");
        const int kind = hole.fixtureType;
        // The scene's settings, which the solver page shows and switches.
        const bool fixing = (kind == 1 && m_model->solveSettings.fixTangentialInFasteners)
                            || (kind == 4 && m_model->solveSettings.fixTangentialInDrills);
        // The hole is already in the report at this point, although its rows stay free.
        if (!fixing) {
            p += 4 * interfaces;
            continue;
        }
        // Fastener-order mode: the hole's own history record (its latest one)
        // against the stage's last record, the fastener being installed now.
        const kyFastenerHistoryRecord* h = nullptr;
        // This width stays when order mode is on but the stage has no history: the slip may then
        // move by limit to either side of 0.
        double w = limit;
        if (m_model->solveSettings.fastenerOrderMode && history && !history->isEmpty()) {
            // Searched from the end so that the latest record of a hole with several wins.
            for (int k = history->size() - 1; k >= 0 && !h; --k)
                if (history->at(k).holeIndex == j)
                    h = &history->at(k);
            // Width 0 pins the slip, width 1000 leaves it practically free. With a recorded 0.05,
            // width 0 gives 0.05 and -0.05, so the slip must be exactly 0.05; width 1000 gives
            // -999.95 and -1000.05. A hole without a record is pinned at 0.
            w = h && h->holeIndex == history->last().holeIndex ? 1000.0 : 0.0;
        }
        // In this mode force and moment hold slips along the two tangents, as
        // recordCurrentFastenerForce stores them.
        const double hT1 = h ? h->force : 0.0;
        const double hT2 = h ? h->moment : 0.0;
        const kyFrictionRecord* R = assembly->stageResultRecord(j);
        for (int q = 0; q < interfaces; ++q, p += 4) {
            // A group of four is written whole or not at all, which keeps the writes through b
            // inside the vector.
            if (p + 3 >= int64_t(bounds.size())) {
                p += 4;
                continue;
            }
            double* b = bounds.data() + p;
            // Order mode takes precedence over friction when both are set.
            if (m_model->solveSettings.fastenerOrderMode) {
                b[0] = hT1 - w;
                b[1] = -w - hT1;
                b[2] = hT2 - w;
                b[3] = -w - hT2;
            } else if (m_model->solveSettings.friction) {
                // Without a record the four entries stay at -1e300 and the interface slips freely.
                if (R) {
                    // The range is centred on the recorded slip, and updateFriction sets its
                    // width: clearance 0 holds the slip at componentU. With componentU 0.1 and
                    // clearance 0.2 the entries are -0.1 and -0.3, a slip from -0.1 to 0.3.
                    b[0] = R->componentU - R->clearance;
                    b[1] = -R->clearance - R->componentU;
                    b[2] = R->componentV - R->clearance;
                    b[3] = -R->clearance - R->componentV;
                }
            } else {
                // With t1 = 0.1 and c = 0.3 the entries are -0.2 and -0.4, so the slip stays
                // between -0.2 and 0.4, centred on the shift.
                b[0] = double(t1) - double(c);
                b[1] = -double(t1) - double(c);
                b[2] = double(t2) - double(c);
                b[3] = -double(t2) - double(c);
            }
        }
    }
    return bounds;
}

// Fills the gaps of the net's 3D problem from holeShiftBounds. Returns false only when that
// problem does not exist; a report that cannot be written is logged and does not change the
// result.
bool kyProblemSet::applyHoleShifts(int net, int count, double limit, bool writeReport)
{
    kyQuadraticProblem* P3 = findProblem(net, 0, true, 0);
    if (!P3)
        return false;
    QString report;
    const std::vector<double> bounds = holeShiftBounds(count, limit, &report);
    const int64_t m = P3->cnum;
    const int64_t e = count / 2;
    const size_t need = size_t(std::max<int64_t>(m + e, 0));
    // The second half of the tangential rows lies past cnum, so gaps must reach m + e. It is only
    // ever enlarged.
    if (P3->gaps.size() < need)
        P3->gaps.resize(need, 0.0);
    // The 2D problem's gaps go in first, so that the tangential bounds win wherever the two ranges
    // overlap.
    if (const kyQuadraticProblem* P2 = findProblem(net, 0, false, 0))
        for (int64_t i = 0; i < P2->cnum && i < int64_t(P2->gaps.size()) && i < int64_t(P3->gaps.size()); ++i)
            P3->gaps[size_t(i)] = P2->gaps[size_t(i)];
    // A row whose both sides are fixed or without a node (a hole off this
    // net in a project with fixed parts) has no unknown: it bounds nothing,
    // and a positive bound would make the problem infeasible.
    auto noUnknown = [P3](int64_t row) {
        // A row beyond the end of pairs is not treated as empty and receives its bound.
        return row < int64_t(P3->pairs.size()) && P3->pairs[size_t(row)].first < 0
               && P3->pairs[size_t(row)].second < 0;
    };
    // The interleaved pairs are split into two runs: even entries fill the last e rows below cnum,
    // odd ones the e rows from cnum on. For count 8 and m = 20, bounds 0, 2, 4, 6 go to rows 16 to
    // 19 and bounds 1, 3, 5, 7 to rows 20 to 23.
    for (int64_t i = 0; i < e; ++i) {
        if (m - e + i >= 0)
            P3->gaps[size_t(m - e + i)] = noUnknown(m - e + i) ? -1e300 : bounds[size_t(2 * i)];
        P3->gaps[size_t(m + i)] = noUnknown(m + i) ? -1e300 : bounds[size_t(2 * i + 1)];
    }
    if (writeReport && !report.isEmpty() && projectFolder().isEmpty()) {
        sessionLog.writeLine(QStringLiteral("holeShifts.txt is not written: no data folder is set"));
    } else if (writeReport && !report.isEmpty()) {
        QString error;
        if (!writeTextToFile(report, projectFolder() + QStringLiteral("/holeShifts.txt"), true, &error))
            sessionLog.writeLine(QStringLiteral("Could not write holeShifts.txt: ") + error);
    }
    return true;
}

// Decides for each type 1 fastener with a diameter and a record whether it is held or may slip,
// and writes this to the record that holeShiftBounds reads in friction mode. Returns true only
// when some active flag has flipped; a new slip or clearance alone does not count as a change.
bool kyProblemSet::updateFriction(int net)
{
    if (!findProblem(net, 0, true, 0))
        return false;
    kyCalcAssembly* assembly = m_model->assembly();
    bool changed = false;
    const QVector<kyCalcHole> holes = assembly->calcHoles();
    for (int j = 0; j < holes.size(); ++j) {
        const kyCalcHole& hole = holes.at(j);
        if (!hole.fixtureHasDiameter || hole.fixtureType != 1)
            continue;
        kyFrictionRecord* R = assembly->stageResultRecord(j);
        if (!R)
            continue;
        const int s = hole.netLocations.value(net, -1);
        if (s < 0 || s >= m_model->subAreas.size())
            continue;
        const kySubArea& sub = m_model->subAreas.at(s);
        const int a = sub.nodes.value(0, -1);
        if (a < 0 || a >= m_model->complexNodes.size())
            continue;
        const kyComplexNode& A = m_model->complexNodes.at(a);
        const bool old = R->active;
        const kyV3d n = A.normal;
        const kyV3d tau = A.tangent;
        const float gN = n.dot(A.appliedForce);
        const kyV3d Ft = A.force - n * A.force.dot(n);
        const kyV3d v = sub.relTangDispVector(0, QVector<int>{1}, m_model->complexNodes);
        // The axes are tau and n x tau as in holeShiftBounds, so componentU and componentV can
        // serve there as centres of the bounds.
        const double s1 = v.dot(tau);
        const double s2 = v.dot(n.cross(tau));
        // A fastener wider than its hole leaves no clearance: its slip is
        // held at 0, not at the (negative) difference, whose sign the rule
        // below would turn over in every pass.
        const double d = std::max(double(hole.size) - double(hole.fixtureDiameter), 0.0);
        // The recorded slip stays where the new one is the same on the
        // scale of the clearance.
        auto follow = [d](double& recorded, double slip) {
            if (!sameSlip(slip, recorded, d))
                recorded = slip;
        };
        // At the edge of the clearance, on the side of the slip.
        auto edge = [d](double slip) { return d > 0.0 ? (slip > 0 ? d : -d) : 0.0; };
        // Both axes must be clear of the edge by more than 1e-5. With d = 0 this never holds, and
        // the fastener is pinned below.
        if (d > std::fabs(s1) + 1e-5 && d > std::fabs(s2) + 1e-5) {
            // A held fastener keeps its recorded slip. One that was slipping records where it got
            // to before the force test, so if it now sticks it is held at that place.
            if (R->active) {
                follow(R->componentU, s1);
                follow(R->componentV, s2);
            }
            // For a unit normal the threshold is three times the size of gN: gN = 2 needs a
            // tangential force above 6. Equality, including no force at all, holds the fastener.
            if (Ft.length() > 0.3f * (n * (10.0f * gN)).length()) {
                R->clearance = d;
                R->active = true;
            } else {
                R->clearance = 0.0;
                R->active = false;
            }
        } else {
            R->clearance = 0.0;
            R->active = false;
            // Only the axis that reached the edge is moved there. With d = 0.2, slips 0.25 and
            // 0.05 set componentU to 0.2 and leave componentV at its earlier value.
            if (std::fabs(s1) > d - 1e-5)
                R->componentU = edge(s1);
            if (std::fabs(s2) > d - 1e-5)
                R->componentV = edge(s2);
        }
        if (R->active != old)
            changed = true;
    }
    return changed;
}

// Stores the slip of the fastener in the last history record, whose force and moment serve as
// slips along the two tangents. True also means that the stored values were already close enough;
// false means no 3D problem, no history, no usable 3D nodes, or a failed store.
bool kyProblemSet::recordCurrentFastenerForce(int net)
{
    const QVector<kyFastenerHistoryRecord>* history = m_model->assembly()->stageHistory();
    if (!findProblem(net, 0, true, 0) || !history || history->isEmpty())
        return false;
    const QVector<kyCalcHole> holes = m_model->assembly()->calcHoles();
    const int holeIndex = history->last().holeIndex;
    const kyCalcHole* hole = holeIndex >= 0 && holeIndex < holes.size() ? &holes.at(holeIndex) : nullptr;
    const kyComplexNode* A = nullptr;
    const kyComplexNode* B = nullptr;
    if (hole) {
        const int s = hole->netLocations.value(net, -1);
        if (s >= 0 && s < m_model->subAreas.size()) {
            const kySubArea& sub = m_model->subAreas.at(s);
            const int a = sub.nodeAt(0);
            const int b = sub.nodeAt(sub.layerCount() - 1);
            if (a >= 0 && a < m_model->complexNodes.size())
                A = &m_model->complexNodes.at(a);
            if (b >= 0 && b < m_model->complexNodes.size())
                B = &m_model->complexNodes.at(b);
        }
    }
    if (!A || !B) {
        // With fixed parts a hole may lie off this net, so missing nodes are then no reason to
        // warn.
        if (m_model->fixedParts.isEmpty())
            prompts().warning(mainServices().dialogParent(), QStringLiteral("Calculate forces error"),
                                  QStringLiteral("Not enough net nodes, cannot find nodes for all installed fasteners"));
        return false;
    }
    if (!A->is3D || !B->is3D)
        return false;
    // Relative tangential slip of the first layer against the last one, in
    // the first layer's frame (single precision like the node records).
    const kyV3d v = (A->displacement - A->normal * A->displacement.dot(A->normal))
                    - (B->displacement - B->normal * B->displacement.dot(B->normal));
    const float t1 = A->tangent.dot(v);
    const float t2 = A->normal.cross(A->tangent).dot(v);
    const kyFastenerHistoryRecord& last = history->last();
    // The tolerance scales with the larger of the old and new slip. Leaving near-equal values
    // untouched lets successive pass states compare as equal.
    if (sameSlip(double(t1), last.force, std::max(std::fabs(last.force), std::fabs(double(t1))))
        && sameSlip(double(t2), last.moment, std::max(std::fabs(last.moment), std::fabs(double(t2)))))
        return true;
    return m_model->assembly()->setStageLastHistoryValues(double(t1), double(t2));
}

// Compares exactly, without a tolerance: the passes leave a recorded slip as it is when the new
// one is nearly the same, so a settled state repeats bit for bit. The history values count only
// when both states have a history.
bool kyProblemSet::PassState::operator==(const PassState& other) const
{
    if (records.size() != other.records.size() || hasHistory != other.hasHistory
        || (hasHistory && (historyT1 != other.historyT1 || historyT2 != other.historyT2)))
        return false;
    for (int k = 0; k < records.size(); ++k) {
        const kyFrictionRecord& a = records.at(k);
        const kyFrictionRecord& b = other.records.at(k);
        if (a.holeIndex != b.holeIndex || a.componentU != b.componentU || a.componentV != b.componentV
            || a.clearance != b.clearance || a.active != b.active)
            return false;
    }
    return true;
}

// Takes the values the passes change: the stage's friction records and the slips of its last
// history record. The records are copied by value, so later passes do not alter the snapshot.
kyProblemSet::PassState kyProblemSet::passState() const
{
    PassState state;
    const kyCalcAssembly* assembly = m_model->assembly();
    if (const QVector<kyFrictionRecord>* records = assembly->stageFrictionRecords())
        state.records = *records;
    const QVector<kyFastenerHistoryRecord>* history = assembly->stageHistory();
    if (history && !history->isEmpty()) {
        state.hasHistory = true;
        state.historyT1 = history->last().force;
        state.historyT2 = history->last().moment;
    }
    return state;
}

// Puts a snapshot from passState back by overwriting records in place. It adds and removes none: a
// hole that no longer has a record is skipped.
void kyProblemSet::restorePassState(const PassState& state)
{
    kyCalcAssembly* assembly = m_model->assembly();
    // The passes write the first record of each hole, the one the stage
    // finds for it.
    QSet<int> holes;
    for (const kyFrictionRecord& r : state.records) {
        // For records of holes 4, 4, 7 the second one is passed over; otherwise it would overwrite
        // the values just restored for hole 4.
        if (holes.contains(r.holeIndex))
            continue;
        holes.insert(r.holeIndex);
        if (kyFrictionRecord* now = assembly->stageResultRecord(r.holeIndex))
            *now = r;
    }
    if (state.hasHistory)
        assembly->setStageLastHistoryValues(state.historyT1, state.historyT2);
}
