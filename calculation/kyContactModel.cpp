#include "kyContactModel.h"

#include "kyCalcAssembly.h"
#include "kyCalcHole.h"
#include "kyCalcNet.h"
#include "kyCalcNetSet.h"
#include "kyCalcQuad.h"
#include "kyCalcStage.h"
#include "kyFastenerHistoryRecord.h"
#include "kyFrictionRecord.h"
#include "kyGravityMatrix.h"
#include "kyPartRecord.h"
#include "kyProblemSet.h"

#include "common/kyMainServices.h"
#include "common/kyProjectDescription.h"

#include <algorithm>
#include <type_traits>

namespace {

// Lays values out one after another, each in a form that cannot run into
// the next (lists and texts carry their length).
class InputLayout
{
public:
    explicit InputLayout(int expected) { m_bytes.reserve(expected); }

    template <class T>
    void value(const T& v)
    {
        static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value, "plain numbers only");
        if constexpr (std::is_enum<T>::value)
            value(qint32(v));
        else
            m_bytes.append(reinterpret_cast<const char*>(&v), int(sizeof v));
    }
    void value(const kyV3d& v)
    {
        const float xyz[3] = {v.x, v.y, v.z};
        m_bytes.append(reinterpret_cast<const char*>(xyz), int(sizeof xyz));
    }
    void value(const QString& text)
    {
        value(text.size());
        m_bytes.append(reinterpret_cast<const char*>(text.constData()), int(text.size() * sizeof(QChar)));
    }
    template <class T>
    void value(const QVector<T>& list)
    {
        value(list.size());
        for (const T& v : list)
            value(v);
    }
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

} // namespace

kyContactModel::kyContactModel(kyCalcAssembly* assembly)
    : m_assembly(assembly)
{
    problemSet = new kyProblemSet(this);
}

kyContactModel::~kyContactModel()
{
    qDeleteAll(partRecords);
    partRecords.clear();
    complexNodes.clear();
    subAreas.clear();
    delete netSet;
    netSet = nullptr;
    delete problemSet;
    problemSet = nullptr;
}

void kyContactModel::setCalcOutdated(bool outdated, bool /*running*/)
{
    calcOutdated = outdated;
    // "Running" only while a run of solves is in progress, whatever changes
    // within it (the run's trials and what it puts back); outside one (an
    // undo or redo of an arrangement, an edit) nothing calculates, and the
    // indicator shows the results as they are.
    if (netSet && netSet->inSolveRun())
        mainServices().setCalcState(2);
    else
        mainServices().setCalcState(!outdated && (!netSet || netSet->solvedNetsCurrent()) ? 0 : 1);
}

void kyContactModel::showCalcState() const
{
    if (netSet && netSet->inSolveRun())
        mainServices().setCalcState(2);
    else
        mainServices().setCalcState(resultsCurrent() ? 0 : 1);
}

kyContactModel::OutdatedFlag& kyContactModel::OutdatedFlag::operator=(bool value)
{
    if (value) {
        m_model->m_calculatedFor.asked = true;
        ++m_raised;
    } else {
        m_model->noteCalculatedFor(m_model->calculationInputDigest());
    }
    return *this;
}

void kyContactModel::noteCalculatedFor(const QByteArray& inputs)
{
    CalculatedFor& point = m_calculatedFor;
    point.calculated = true;
    point.inputs = inputs;
    point.stamp = currentResultsStamp();
    point.asked = false;
}

kyContactModel::OutdatedFlag::operator bool() const
{
    const CalculatedFor& point = m_model->m_calculatedFor;
    // The cheap tests first: a solve or a writer of results changes the
    // stamp, an ask is noted; the inputs are laid out only when both hold.
    if (point.asked || !point.calculated || point.stamp != m_model->currentResultsStamp())
        return true;
    return m_model->calculationInputDigest() != point.inputs;
}

quint64 kyContactModel::currentResultsStamp() const
{
    return netSet ? netSet->resultsStamp() : 0;
}

bool kyContactModel::outdatedFor(const QByteArray& inputs) const
{
    const CalculatedFor& point = m_calculatedFor;
    return point.asked || !point.calculated || point.stamp != currentResultsStamp() || inputs != point.inputs;
}

bool kyContactModel::resultsCurrent() const
{
    if (calcOutdated)
        return false;
    return !netSet || netSet->solvedNetsCurrent();
}

void kyContactModel::resultsReplaced()
{
    if (netSet)
        netSet->newResultsStamp();
}

QByteArray kyContactModel::calculationInputDigest() const
{
    // What a solve reads that can change while the project is open (what of
    // it the project's files do not keep: inputsTheFilesDoNotKeep). What
    // is read once at the open and never changed after (the nodes' places
    // and normals, the stiffness and flexibility matrices, the nets'
    // structure) is left out; so is what the solve writes (results).
    int expected = 256;
    for (const kySubArea& s : subAreas)
        expected += 8 + 4 * s.gaps.size();
    InputLayout d(expected);
    // The settings, every field of the record the solve reads them from;
    // then the parts held or free.
    solveSettings.forEachField([&d](const char*, const auto& field) { d.value(field); });
    d.value(freePartIndex);
    d.value(fixedParts);
    d.value(trialSubAreas);
    // The relative problem's build where the solve reads it.
    if (solveSettings.relativeProblem)
        d.value(problemSet ? problemSet->relativeBuilds : -1);
    d.value(m_assembly ? m_assembly->projectDescription().absoluteDisplacements : false);
    for (const kyMotionGroup& g : partKindList()) {
        d.value(g.name);
        d.value(g.motion);
        d.value(QVector<int>(g.members.begin(), g.members.end()));
    }
    // The nets' order and activity, which decide the current net (whose
    // monitor points a run computes). Which nets a run solves is told apart
    // by the nets solved (kyCalcNetSet::solvedNetsCurrent).
    if (netSet) {
        d.value(netSet->order());
        for (int k = 0; k < netSet->netCount(); ++k)
            d.value(netSet->netAt(k) ? int(netSet->netAt(k)->active) : -1);
    }
    // The initial gaps in force.
    d.value(subAreas.size());
    for (const kySubArea& s : subAreas) {
        d.value(s.gaps.size());
        for (const kyLayerGap& g : s.gaps)
            d.value(g.initialGap);
    }
    if (!m_assembly)
        return d.take();
    // The holes with their fixtures, and the current stage: its parts, its
    // gravity switch, its terms with their loads: every field of what the
    // calculation reads of them (kyCalcHole, kyCalcStage, kyCalcFixture).
    // A hole's shift (its tangential gap) bounds the tangential rows of the
    // 3-D problem alone: the 2-D solve does not read it.
    const bool shiftsRead = solveSettings.solve3d;
    for (const kyCalcHole& h : m_assembly->calcHoles()) {
        d.value(h.partIndices);
        d.value(h.netLocations);
        d.value(h.startPositions);
        d.value(h.size);
        if (shiftsRead)
            d.value(h.shift);
        d.value(h.number);
        d.value(h.hasFixture);
        d.value(h.fixtureType);
        d.value(h.fixtureName);
        d.value(h.fixturePartCount);
        d.value(h.fixtureHasDiameter);
        d.value(h.fixtureDiameter);
    }
    kyCalcStage stage;
    const bool hasStage = m_assembly->calcStage(stage);
    d.value(hasStage);
    if (hasStage) {
        d.value(stage.parts);
        d.value(stage.loadIncluded);
        // A probe's result is taken from the results: it is no input.
        d.value(int(std::count_if(stage.fixtures.begin(), stage.fixtures.end(),
                                  [](const kyCalcFixture& f) { return f.loadsTheStack(); })));
        for (const kyCalcFixture& f : stage.fixtures) {
            if (!f.loadsTheStack())
                continue;
            d.value(f.type);
            d.value(f.name);
            d.value(f.subAreaIndex);
            d.value(f.normal);
            d.value(f.partIndices);
            d.value(f.startPositions);
            d.value(f.force);
            d.value(f.forceN);
            d.value(f.clampForces);
            d.value(f.drillForces);
        }
    }
    // The nets' gravity matrices, which Load gravity replaces, where they
    // are read: with the stage's external load switched on.
    if (hasStage && stage.loadIncluded && netSet)
        for (int k = 0; k <= netSet->netCount(); ++k) {
            const kyCalcNet* net = netSet->netByIndex(k);
            d.value(net ? net->gravityMatrices.size() : -1);
            if (!net)
                continue;
            for (const kyGravityMatrix& m : net->gravityMatrices) {
                d.value(m.partNumber);
                d.value(m.is3D);
                d.value(m.nodes.size());
                for (const kyNodeGravity& g : m.nodes) {
                    d.value(g.nodeId);
                    d.value(g.values);
                }
            }
        }
    // The records of the stage count where they are read: its history in
    // the fastener-order mode (an install adds a record that its undo
    // leaves), its friction records with friction.
    if (solveSettings.fastenerOrderMode)
        if (const QVector<kyFastenerHistoryRecord>* history = m_assembly->stageHistory())
            for (const kyFastenerHistoryRecord& r : *history) {
                d.value(r.holeIndex);
                d.value(r.force);
                d.value(r.moment);
            }
    if (solveSettings.friction)
        if (const QVector<kyFrictionRecord>* records = m_assembly->stageFrictionRecords())
            for (const kyFrictionRecord& r : *records) {
                d.value(r.holeIndex);
                d.value(r.componentU);
                d.value(r.componentV);
                d.value(r.clearance);
                d.value(r.active);
            }
    return d.take();
}

QVector<kyContactModel::UnkeptInput> kyContactModel::unkeptInputs() const
{
    QVector<UnkeptInput> out;
    // What an open gives: the stage's external load off (its switch is not
    // in the stages file), the Solver page's primal problem in two
    // dimensions with the active-set method and no warm start, only the
    // default net solved. Away from it, an input counts only where a reopen
    // and Calculate give other results than those held beyond the solve's
    // tolerance.
    //
    // The load switched on counts where it loads a net a run solves (a
    // project without gravity values, or with every value 0, solves the
    // same problem either way), and where it loads the default net in two
    // dimensions: the other remedies lead to that solve, the one an open
    // gives, and a load it reads keeps the results out once they are
    // followed (a project whose 3-D matrices carry no load, say).
    kyCalcStage stage;
    if (m_assembly && m_assembly->calcStage(stage) && stage.loadIncluded && netSet) {
        bool loads = false;
        for (const kyCalcNet* net : netSet->netsARunSolves())
            loads = loads || (net && net->gravityLoadsSomething(solveSettings.solve3d));
        if (!loads && solveSettings.solve3d)
            loads = netSet->defaultNet() && netSet->defaultNet()->gravityLoadsSomething(false);
        if (loads)
            out.append(
                {QStringLiteral("the external load of stage \"%1\" switched on (Operations tab)").arg(stage.name),
                 QStringLiteral("switch that load off")});
    }
    // The 3-D problem is another problem: tangential rows at the holes,
    // with friction, the fixing in fasteners and drills, the tangential
    // gaps and the fastener-order mode, which only it reads. A part marked
    // "Free" is solved by its own loop in two dimensions (a 3-D solve of it
    // is refused). The formulation (dual, relative), the method and
    // "Improve previous solution" solve the same problem to the same
    // optimum within the solve's tolerance: their results are those a
    // reopen gives, and are the project's.
    if (freePartIndex < 0 && solveSettings.solve3d)
        out.append({QStringLiteral("the 3D problem (Customize > Solver)"),
                    QStringLiteral("switch \"Solve 3D problem\" off")});
    // Further nets solved after the default one move the nodes they share
    // with it.
    if (netSet && netSet->netsARunSolves().size() > 1)
        out.append({QStringLiteral("further nets solved after the default net (Customize > Multinets)"),
                    QStringLiteral("choose \"Selective computation\" with no further net checked")});
    return out;
}

QStringList kyContactModel::inputsTheFilesDoNotKeep() const
{
    QStringList out;
    for (const UnkeptInput& input : unkeptInputs())
        out << input.what;
    return out;
}

void kyContactModel::addNodeSubArea(int nodeIndex, int subAreaIndex)
{
    if (nodeIndex < 0 || nodeIndex >= complexNodes.size() || subAreaIndex < 0
        || subAreaIndex >= subAreas.size())
        return;
    complexNodes[nodeIndex].subAreas.append(subAreaIndex);
}

int kyContactModel::partIndexByName(const QString& name) const
{
    for (int i = 0; i < partRecords.size(); ++i)
        if (partRecords.at(i)->name() == name)
            return i;
    return -1;
}

QVector<kyMotionGroup> kyContactModel::partKindList() const
{
    QVector<kyMotionGroup> groups;
    for (const kyPartRecord* r : partRecords) {
        if (!r || r->kind != kyPartRecord::PART || r->motionWord().isEmpty())
            continue;
        std::vector<int> members;
        for (int g : r->groups)
            if (g >= 0 && g < partRecords.size() && partRecords.at(g)
                && partRecords.at(g)->kind == kyPartRecord::SUBAREA)
                members.push_back(partRecords.at(g)->number);
        groups.append(kyMotionGroup(r->name(), members, r->motionWord()));
    }
    return groups;
}

bool kyContactModel::isNodeOfFixedPart(int node) const
{
    if (node < 0 || node >= complexNodes.size())
        return false;
    return fixedParts.contains(complexNodes.at(node).partIndex);
}

QVector<int> kyContactModel::partsOfSubArea(int number) const
{
    if (number < 0)
        return QVector<int>();
    for (const kyPartRecord* r : partRecords)
        if (r->kind == kyPartRecord::SUBAREA && r->number == number)
            return r->members;
    return QVector<int>();
}

int kyContactModel::complexNodeIndex(int part, int id) const
{
    for (int i = 0; i < complexNodes.size(); ++i) {
        const kyComplexNode& n = complexNodes.at(i);
        if (n.partIndex == part && n.nodeId == id)
            return i;
    }
    return -1;
}

int kyContactModel::subAreaOfNodeInNet(int node, int net) const
{
    if (node < 0 || node >= complexNodes.size())
        return -1;
    for (int s : complexNodes.at(node).subAreas) {
        if (s < 0 || s >= subAreas.size())
            continue;
        const kyCalcNet* owner = subAreas.at(s).net;
        if (owner && owner->index() == net)
            return s;
    }
    return -1;
}

QVector<int> kyContactModel::nodesOfPartInNets(int part) const
{
    QVector<int> result;
    for (int i = 0; i < complexNodes.size(); ++i) {
        const kyComplexNode& n = complexNodes.at(i);
        if (n.partIndex != part)
            continue;
        bool take = n.subAreas.isEmpty();
        for (int s : n.subAreas) {
            if (take)
                break;
            if (s < 0 || s >= subAreas.size())
                continue;
            const kyCalcNet* owner = subAreas.at(s).net;
            if (owner && (owner->active || owner->index() == 0))
                take = true;
        }
        if (take)
            result.append(i);
    }
    return result;
}

kyCalcQuad* kyContactModel::quadrangleById(int id) const
{
    if (!netSet)
        return nullptr;
    for (int i = 0; i < netSet->order().size(); ++i) {
        const kyCalcNet* net = netSet->netAt(i);
        if (!net || !(net->active || solveSettings.computeAllNets == 1))
            continue;
        for (kyCalcQuad* q : net->quads)
            if (q && q->id == id)
                return q;
    }
    return nullptr;
}

void kyContactModel::resetSubAreaValues()
{
    resultsReplaced();
    for (kySubArea& s : subAreas) {
        const int pairs = std::min(s.layerCount() - 1, int(s.gaps.size()));
        for (int j = 0; j < pairs; ++j)
            s.gaps[j].gap = -1.0f;
    }
}

float kyContactModel::maxSubAreaValue() const
{
    float best = 0.0f;
    for (const kySubArea& s : subAreas)
        for (const kyLayerGap& g : s.gaps)
            best = std::max(best, g.gap);
    return best;
}
