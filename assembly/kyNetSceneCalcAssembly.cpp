// The assembly as the contact model reads it (kyCalcAssembly): the holes with
// their installed fixtures, the current stage's terms and records, and the
// fixture sets of the solver tests; and a digest of all a calculation reads.

#include "kyNetScene.h"

#include "kyClampTerm.h"
#include "kyDrillTerm.h"
#include "kyFixtureTerm.h"
#include "kyHoleTerm.h"
#include "kyStage.h"

#include "calculation/kyCalcHole.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcStage.h"
#include "calculation/kyFastenerHistoryRecord.h"
#include "calculation/kyFrictionRecord.h"
#include "calculation/kyProblemSet.h"

#include <QCryptographicHash>
#include <QHash>
#include <QPair>

#include <type_traits>

namespace {

// The current stage's own fixtures and records, and the fixture each hole
// was linked to, kept while a run puts other fixtures in the stage; put back
// when it goes.
class KeptStage : public kyCalcAssembly::StageFixturesKept
{
public:
    KeptStage(kyNetScene& scene, kyStage& stage)
        : m_scene(scene)
        , m_stage(&stage)
        , m_history(stage.history)
        , m_frictionStates(stage.frictionStates)
        , m_load(scene.lastFasteningLoad)
    {
        // The stage goes on with copies, each where its fixture was; the
        // holes follow their fixture to its copy.
        QHash<const kyThroughConnectionTerm*, kyThroughConnectionTerm*> copies;
        while (stage.termCount() > 0)
            m_terms.append(stage.takeTermAt(0));
        for (int i = 0; i < m_terms.size(); ++i) {
            kyThroughConnectionTerm* copy = m_terms.at(i)->clone();
            copies.insert(m_terms.at(i), copy);
            stage.insertTerm(i, copy);
        }
        for (kyHoleTerm* hole : scene.holes) {
            m_links.append({hole, hole->installedFixture});
            hole->installedFixture = copies.value(hole->installedFixture, hole->installedFixture);
        }
    }
    ~KeptStage() override
    {
        // The stage is gone (it cannot be while a run holds this): its own
        // fixtures go too.
        if (!m_scene.stages.contains(m_stage)) {
            qDeleteAll(m_terms);
            return;
        }
        m_stage->clearTerms();
        for (int i = 0; i < m_terms.size(); ++i)
            m_stage->insertTerm(i, m_terms.at(i));
        m_stage->history = m_history;
        m_stage->frictionStates = m_frictionStates;
        m_scene.lastFasteningLoad = m_load;
        for (const auto& link : m_links)
            if (m_scene.holes.contains(link.first))
                link.first->installedFixture = link.second;
    }

private:
    kyNetScene& m_scene;
    kyStage* m_stage;
    QVector<kyThroughConnectionTerm*> m_terms;
    QVector<kyFastenerHistoryRecord> m_history;
    QVector<kyFrictionRecord> m_frictionStates;
    kyNetScene::FasteningLoad m_load;
    QVector<QPair<kyHoleTerm*, kyThroughConnectionTerm*>> m_links;
};

kyCalcFixture calcFixture(const kyThroughConnectionTerm& term)
{
    kyCalcFixture f;
    f.type = term.type;
    f.name = term.name;
    f.subAreaIndex = term.subAreaIndex;
    f.normal = term.normal;
    f.partIndices = term.partIndices;
    f.startPositions = term.startPositions;
    if (term.type == kyTERM_RIVET || term.type == kyTERM_FASTENER) {
        const auto& fixture = static_cast<const kyFixtureTerm&>(term);
        f.force = fixture.force;
        f.forceN = fixture.forceN;
    } else if (term.type == kyTERM_CLAMP) {
        f.clampForces = static_cast<const kyClampTerm&>(term).forces;
    } else if (term.type == kyTERM_DRILL) {
        f.drillForces = static_cast<const kyDrillTerm&>(term).partForces;
    }
    return f;
}

} // namespace

QVector<kyCalcHole> kyNetScene::calcHoles() const
{
    QVector<kyCalcHole> list;
    list.reserve(holes.size());
    for (const kyHoleTerm* hole : holes) {
        kyCalcHole h;
        if (!hole) {
            list.append(h);
            continue;
        }
        h.partIndices = hole->partIndices;
        h.netLocations = hole->netLocations;
        h.size = hole->size;
        h.shift = hole->shift;
        h.number = hole->nameNumber();
        if (const kyThroughConnectionTerm* fixture = hole->installedFixture) {
            h.hasFixture = true;
            h.fixtureType = fixture->type;
            h.fixtureName = fixture->name;
            h.fixturePartCount = fixture->partCount();
            if (const auto* withDiameter = dynamic_cast<const kyFixtureTerm*>(fixture)) {
                h.fixtureHasDiameter = true;
                h.fixtureDiameter = withDiameter->diameter;
            }
        }
        list.append(h);
    }
    return list;
}

bool kyNetScene::calcStage(kyCalcStage& out) const
{
    const kyStage* stage = currentStagePtr();
    if (!stage)
        return false;
    out.parts = stage->parts;
    out.loadIncluded = stage->loadIncluded;
    out.fixtures.clear();
    out.fixtures.reserve(stage->termCount());
    for (int t = 0; t < stage->termCount(); ++t) {
        const kyThroughConnectionTerm* term = stage->termAt(t);
        out.fixtures.append(term ? calcFixture(*term) : kyCalcFixture());
    }
    return true;
}

const QVector<kyFastenerHistoryRecord>* kyNetScene::stageHistory() const
{
    const kyStage* stage = currentStagePtr();
    return stage ? &stage->history : nullptr;
}

bool kyNetScene::setStageLastHistoryValues(double force, double moment)
{
    kyStage* stage = currentStagePtr();
    if (!stage || stage->history.isEmpty())
        return false;
    stage->setLastHistoryValues(force, moment);
    return true;
}

kyFrictionRecord* kyNetScene::stageResultRecord(int holeIndex)
{
    kyStage* stage = currentStagePtr();
    return stage ? stage->findResultRecord(holeIndex) : nullptr;
}

std::unique_ptr<kyCalcAssembly::StageFixturesKept> kyNetScene::keepStageFixtures()
{
    kyStage* stage = currentStagePtr();
    if (!stage)
        return nullptr;
    return std::make_unique<KeptStage>(*this, *stage);
}

bool kyNetScene::replaceStageFixtures(const QString& file)
{
    kyStage* stage = currentStagePtr();
    QVector<kyThroughConnectionTerm*> saved;
    if (stage) {
        for (const kyThroughConnectionTerm* t : stage->terms())
            if (kyThroughConnectionTerm* copy = t ? t->clone() : nullptr)
                saved.append(copy);
        stage->clearTerms();
        // The holes must not keep the fixtures just deleted: a read would
        // take them for fixtures to replace.
        relinkHolesToStage();
    }
    const bool read = stage && readInstalledFixtures(file);
    if (!read && stage)
        stage->copyTermsFrom(saved);
    qDeleteAll(saved);
    relinkHolesToStage();
    return read;
}

namespace {

// Adds values to a digest, each in a form that cannot run into the next.
class DigestInput
{
public:
    template <class T>
    void value(const T& v)
    {
        static_assert(std::is_arithmetic<T>::value, "plain numbers only");
        m_hash.addData(reinterpret_cast<const char*>(&v), int(sizeof v));
    }
    void value(const kyV3d& v)
    {
        value(v.x);
        value(v.y);
        value(v.z);
    }
    void value(const QString& text)
    {
        const QByteArray bytes = text.toUtf8();
        value(bytes.size());
        m_hash.addData(bytes);
    }
    template <class T>
    void value(const QVector<T>& list)
    {
        value(list.size());
        for (const T& v : list)
            value(v);
    }
    QByteArray result() const { return m_hash.result(); }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

} // namespace

QByteArray kyNetScene::calculationInputDigest() const
{
    DigestInput d;
    // The settings: formulation, method, dimensions, the parts held or free,
    // the nets solved and their order, the tangential rows.
    d.value(int(problemType));
    d.value(int(solverMethod));
    d.value(relativeProblem);
    d.value(solve3d);
    d.value(refineLast);
    d.value(friction);
    d.value(fastenerOrderMode);
    d.value(stiffness);
    d.value(criticalGap);
    d.value(defaultTangentialGap);
    d.value(fixTangentialInFasteners);
    d.value(fixTangentialInDrills);
    d.value(computeAllNets);
    d.value(freePartIndex);
    d.value(fixedParts);
    d.value(trialSubAreas);
    d.value(problemSet ? problemSet->relativeBuilds : -1);
    d.value(project.absoluteDisplacements);
    for (const kyMotionGroup& g : partKindList()) {
        d.value(g.name);
        d.value(g.motion);
        d.value(QVector<int>(g.members.begin(), g.members.end()));
    }
    if (const kyCalcNetSet* nets = getCalcNetSet()) {
        d.value(nets->order());
        for (int k = 0; k < nets->netCount(); ++k)
            d.value(nets->netAt(k) ? int(nets->netAt(k)->active) : -1);
    }
    // The initial gaps in force.
    d.value(subAreas.size());
    for (const kySubArea& s : subAreas) {
        d.value(s.gaps.size());
        for (const kyLayerGap& g : s.gaps) {
            d.value(g.node1);
            d.value(g.node2);
            d.value(g.initialGap);
        }
    }
    // The holes with their fixtures, and the current stage: its parts, its
    // gravity switch, its terms with their loads.
    for (const kyCalcHole& h : calcHoles()) {
        d.value(h.partIndices);
        d.value(h.netLocations);
        d.value(h.size);
        d.value(h.shift);
        d.value(h.number);
        d.value(h.hasFixture);
        d.value(h.fixtureType);
        d.value(h.fixtureName);
        d.value(h.fixturePartCount);
        d.value(h.fixtureHasDiameter);
        d.value(h.fixtureDiameter);
    }
    // Where the holes stand: a Calculate reads the gap across each hole's
    // stack at its points.
    for (const kyHoleTerm* hole : holes)
        d.value(hole ? hole->startPositions : QVector<kyV3d>());
    d.value(currentStage);
    kyCalcStage stage;
    if (calcStage(stage)) {
        d.value(stage.parts);
        d.value(stage.loadIncluded);
        d.value(stage.fixtures.size());
        for (const kyCalcFixture& f : stage.fixtures) {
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
    // The records of the stage count where they are read: its history in
    // the fastener-order mode (an install adds a record that its undo
    // leaves), its friction records with friction.
    const kyStage* current = currentStagePtr();
    if (current && fastenerOrderMode) {
        for (const kyFastenerHistoryRecord& r : current->history) {
            d.value(r.holeIndex);
            d.value(r.force);
            d.value(r.moment);
        }
    }
    if (current && friction) {
        for (const kyFrictionRecord& r : current->frictionStates) {
            d.value(r.holeIndex);
            d.value(r.componentU);
            d.value(r.componentV);
            d.value(r.clearance);
            d.value(r.active);
        }
    }
    return d.result();
}
