// The assembly as the contact model reads it (kyCalcAssembly): the holes with
// their installed fixtures, the current stage's terms and records, and the
// fixture sets of the solver tests.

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

#include <QHash>
#include <QPair>

namespace {

// The current stage's own fixtures and records, and the fixture each hole
// was linked to, kept while a run puts other fixtures in the stage; put back
// when it goes.
class KeptStage : public kyCalcAssembly::StageFixturesKept
{
public:
    // Takes the originals out of the stage rather than copying them aside, so a run can change or
    // delete the stage's terms without touching them. From here until the destructor this object
    // owns the originals, and the stage owns the clones.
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
        // Taking from the front until the stage is empty keeps the order: index i in m_terms is
        // the position the fixture had, which the destructor relies on.
        while (stage.termCount() > 0)
            m_terms.append(stage.takeTermAt(0));
        for (int i = 0; i < m_terms.size(); ++i) {
            kyThroughConnectionTerm* copy = m_terms.at(i)->clone();
            copies.insert(m_terms.at(i), copy);
            stage.insertTerm(i, copy);
        }
        // The old link is recorded before it is redirected. A hole with no fixture, or with one
        // that is not from this stage, is not found in copies and keeps its link through the
        // default value.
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
            // The check above compares only the pointer value, so the deleted stage is not
            // dereferenced. History, load and hole links are not put back on this path.
            qDeleteAll(m_terms);
            return;
        }
        // Deletes the run's fixtures. Holes may still point to them until the links are put back
        // at the end, so nothing in between may follow installedFixture.
        m_stage->clearTerms();
        // Hands ownership back to the stage, which is why m_terms is not deleted on this path.
        for (int i = 0; i < m_terms.size(); ++i)
            m_stage->insertTerm(i, m_terms.at(i));
        m_stage->history = m_history;
        m_stage->frictionStates = m_frictionStates;
        m_scene.lastFasteningLoad = m_load;
        // A hole removed during the run is looked up by pointer first and skipped, not
        // dereferenced.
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

// Copies one fixture into the contact model's plain form. The force fields filled depend on the
// type; those of the other kinds keep their defaults.
kyCalcFixture calcFixture(const kyThroughConnectionTerm& term)
{
    kyCalcFixture f;
    f.type = term.type;
    f.name = term.name;
    f.subAreaIndex = term.subAreaIndex;
    f.normal = term.normal;
    f.partIndices = term.partIndices;
    f.startPositions = term.startPositions;
    // The casts below are unchecked: type must agree with the term's real class. Rivets and
    // fasteners share kyFixtureTerm.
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

// Entry i describes holes[i]. A null hole still gets a default entry, so with {A, null, B} B stays
// at index 2.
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
        h.startPositions = hole->startPositions;
        h.size = hole->size;
        h.shift = hole->shift;
        h.number = hole->nameNumber();
        if (const kyThroughConnectionTerm* fixture = hole->installedFixture) {
            h.hasFixture = true;
            h.fixtureType = fixture->type;
            h.fixtureName = fixture->name;
            h.fixturePartCount = fixture->partCount();
            // Tested by class here, not by type, so a fixture that is no kyFixtureTerm leaves the
            // diameter fields at their defaults.
            if (const auto* withDiameter = dynamic_cast<const kyFixtureTerm*>(fixture)) {
                h.fixtureHasDiameter = true;
                h.fixtureDiameter = withDiameter->diameter;
            }
        }
        list.append(h);
    }
    return list;
}

// Without a current stage it returns false and leaves out untouched.
bool kyNetScene::calcStage(kyCalcStage& out) const
{
    const kyStage* stage = currentStagePtr();
    if (!stage)
        return false;
    out.name = stage->name;
    out.parts = stage->parts;
    out.loadIncluded = stage->loadIncluded;
    out.fixtures.clear();
    out.fixtures.reserve(stage->termCount());
    for (int t = 0; t < stage->termCount(); ++t) {
        const kyThroughConnectionTerm* term = stage->termAt(t);
        // A null term becomes a default fixture, so index t means the same in out.fixtures and in
        // the stage.
        out.fixtures.append(term ? calcFixture(*term) : kyCalcFixture());
    }
    return true;
}

// Points into the stage itself, so it is valid only as long as the stage is. Null means no current
// stage, as opposed to an empty history.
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

const QVector<kyFrictionRecord>* kyNetScene::stageFrictionRecords() const
{
    const kyStage* stage = currentStagePtr();
    return stage ? &stage->frictionStates : nullptr;
}

// The stage already works on clones when this returns, and destroying the result puts the
// originals back. Nested results must be destroyed in reverse order, and before the scene.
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
        // Clones are needed because clearTerms deletes the originals before the read can show
        // whether it succeeds.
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
    // Runs after success and failure alike, so a restored stage must hold its own copies, not
    // these objects.
    qDeleteAll(saved);
    // The stage's fixtures are new objects now, whether read or restored, so the holes are linked
    // again.
    relinkHolesToStage();
    return read;
}
