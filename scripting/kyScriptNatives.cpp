#include "kyScriptNatives.h"

#include "kyArgumentTexts.h"
#include "kyScriptEdits.h"
#include "kyScriptManagerBase.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyTermFunctions.h"
#include "common/kyMainServices.h"

#include <QSet>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace kyScriptNatives {

namespace {

using TermPtr = std::unique_ptr<kyThroughConnectionTerm>;

// Terms read from a text, owned here.
struct Terms
{
    QVector<kyThroughConnectionTerm*> list;
    ~Terms() { qDeleteAll(list); }
    int size() const { return list.size(); }
    const kyThroughConnectionTerm& at(int i) const { return *list.at(i); }
};

// The code of the n-th argument (1-based) of the wrong type.
int typeCode(int n)
{
    return n + 1;
}

kyNetScene* currentScene()
{
    return mainServices().currentScene();
}

// A kind name argument: its double quotes removed, then looked up.
int kindOf(const kyScriptValue& v)
{
    QString t = v.text;
    t.remove(QLatin1Char('"'));
    return fixtureTypeFromName(t);
}

bool isHoleFixtureKind(int kind)
{
    return kind == kyTERM_RIVET || kind == kyTERM_FASTENER || kind == kyTERM_DRILL;
}

// The workspace trees and repaints that follow a change: S stage, F
// fastener, P probe, H hole, R repaint of the window, G redraw of the view.
void refresh(const char* marks)
{
    kyMainServices& services = mainServices();
    for (const char* m = marks; *m; ++m) {
        switch (*m) {
        case 'S': services.rebuildStageTree(); break;
        case 'F': services.rebuildFastenerTree(); break;
        case 'P': services.rebuildProbeTree(); break;
        case 'H': services.rebuildHoleTree(); break;
        case 'R': services.forceRepaint(); break;
        case 'G': services.updateView(); break;
        default: break;
        }
    }
}

// Removals of listed positions from the last listed to the first: each must
// address a term of the list as it is at that moment.
bool validRemovals(int count, const QVector<int>& positions)
{
    for (int k = positions.size() - 1; k >= 0; --k) {
        if (positions.at(k) < 0 || positions.at(k) >= count)
            return false;
        --count;
    }
    return true;
}

// Insertions at listed positions in list order.
bool validInsertions(int count, const QVector<int>& positions)
{
    for (int p : positions) {
        if (p < 0 || p > count)
            return false;
        ++count;
    }
    return true;
}

bool allInRange(const QVector<int>& indices, int count)
{
    for (int i : indices)
        if (i < 0 || i >= count)
            return false;
    return true;
}

// Every rivet, fastener and drill among the terms names an existing empty
// hole, and no two name the same hole.
bool holesFree(const kyNetScene& scene, const Terms& terms)
{
    QSet<int> used;
    for (const kyThroughConnectionTerm* t : terms.list) {
        if (!t->isHoleFixture())
            continue;
        const int h = static_cast<const kyFixtureTerm*>(t)->holeIndex;
        const kyHoleTerm* hole = scene.holeAt(h);
        if (!hole || hole->installedFixture || used.contains(h))
            return false;
        used.insert(h);
    }
    return true;
}

// A term that is to join the scene or give its values to one of the scene's
// terms: one start and one end point per part, and parts of the project.
bool fits(const kyNetScene& scene, const kyThroughConnectionTerm& t)
{
    if (t.startPositions.size() != t.partIndices.size() || t.endPositions.size() != t.partIndices.size())
        return false;
    for (int p : t.partIndices)
        if (p < 0 || p >= scene.project.partCount)
            return false;
    return true;
}

bool allFit(const kyNetScene& scene, const Terms& terms)
{
    for (const kyThroughConnectionTerm* t : terms.list)
        if (!fits(scene, *t))
            return false;
    return true;
}

// A new term of the kind for a description: a drill-class term for any
// hole-fixture kind, so that per-part forces read whatever the kind.
TermPtr descriptionTerm(int kind)
{
    TermPtr t(isHoleFixtureKind(kind) ? createTerm(kyTERM_DRILL) : createTerm(kind));
    if (t)
        t->type = kind;
    return t;
}

// The description of a term of the kind, read with the reader of the kind
// and its tag ("Fixture", "Clamp", "Probe", "Hole"); null when rejected or
// when it names another kind.
TermPtr readDescription(int kind, const QString& text)
{
    QString tag;
    switch (kind) {
    case kyTERM_CLAMP: tag = QStringLiteral("Clamp"); break;
    case kyTERM_PROBE: tag = QStringLiteral("Probe"); break;
    case kyTERM_HOLE: tag = QStringLiteral("Hole"); break;
    default: tag = QStringLiteral("Fixture"); break;
    }
    TermPtr t = descriptionTerm(kind);
    if (!t || !parseTermDescription(argumentSeparator, text, tag, *t, true))
        return nullptr;
    return t;
}

// A term of the kind given by the statement, read under the tag "Fixture":
// its whole description, or (as older logs write it) its common part.
TermPtr readFixtureArgument(int kind, const QString& text)
{
    TermPtr t(createTerm(kind));
    if (!t)
        return nullptr;
    if (!parseTermDescription(argumentSeparator, text, QStringLiteral("Fixture"), *t, true)) {
        t.reset(createTerm(kind));
        if (!parseTermGeometry(argumentSeparator, text, QStringLiteral("Fixture"), *t))
            return nullptr;
    }
    return t->type == kind ? std::move(t) : nullptr;
}

} // namespace

// ---- project ----

int openKvr(const kyScriptArguments& args)
{
    if (currentScriptManager)
        currentScriptManager->scene = nullptr;
    if (args.size() != 1)
        return codeArgumentCount;
    if (!args.at(0).isString())
        return typeCode(1);
    kyMainServices& services = mainServices();
    // The project a script opens is not logged; every later open is.
    services.setScriptLogEnabled(false);
    services.openProjectForScript(args.at(0).text);
    services.setScriptLogEnabled(true);
    return currentScriptManager && currentScriptManager->scene ? codeOk : codeOpenFailed;
}

// ---- clamps and probes ----

int addClampProbe(const kyScriptArguments& args)
{
    if (args.size() < 5)
        return codeArgumentCount;
    if (!args.at(0).isString())
        return typeCode(1);
    const int kind = kindOf(args.at(0));
    if (kind != kyTERM_CLAMP && kind != kyTERM_PROBE)
        return codeUnexpectedKind;
    if (!args.at(1).isNumber())
        return typeCode(2);
    if (!args.at(2).isString())
        return typeCode(3);
    kyV3d normal;
    if (!parseVector3(argumentSeparator, args.at(2).text, QStringLiteral("Normal"), normal, true))
        return codePointInvalid;
    if (!args.at(3).isString())
        return typeCode(4);
    QVector<kyV3d> points;
    if (!parsePointList(argumentSeparator, args.at(3).text, QStringLiteral("Points"), QStringLiteral("Vector3"),
                        points))
        return codeSetInvalid;
    if (!args.at(4).isString())
        return typeCode(5);
    QVector<int> parts;
    if (!parseIndexList(argumentSeparator, args.at(4).text, QStringLiteral("Indices"), parts))
        return codeSetInvalid;
    // The net node list the logging command adds as a sixth argument.
    QVector<int> netLocations;
    if (args.size() > 5 && args.at(5).isString())
        parseIndexList(argumentSeparator, args.at(5).text, QStringLiteral("NetLocations"), netLocations);
    kyNetScene* scene = currentScriptManager ? currentScriptManager->scene : nullptr;
    if (!scene)
        return codeNoScene;
    TermPtr t(createTerm(kind));
    t->name = kind == kyTERM_CLAMP ? QStringLiteral("ClampNew") : QStringLiteral("ProbeNew");
    t->normal = normal;
    t->startPositions = points;
    t->endPositions = points;
    t->partIndices = parts;
    t->netLocations = netLocations;
    if (!fits(*scene, *t))
        return codeSetInvalid;
    scene->addTermCopy(t.get());
    refresh("SFPR");
    return codeOk;
}

int deleteClampProbe(const kyScriptArguments& args)
{
    if (args.size() != 1)
        return codeArgumentCount;
    if (!args.at(0).isNumber())
        return typeCode(1);
    const int index = args.at(0).number;
    if (index == -1)
        return codeIndexInvalid;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (index < 0 || index >= scene->stageTermCount())
        return codeIndexInvalid;
    scene->removeStageTermAt(index);
    refresh("SFP");
    return codeOk;
}

// ---- selection ----

namespace {

// The checks common to SelectSet and DeselectSet: the mode, the index list
// (its tag given) and the old states.
int readSelection(const kyScriptArguments& args, const QString& indexTag, QVector<int>& indices,
                  QVector<bool>& states)
{
    if (args.size() < 4)
        return codeArgumentCount;
    if (!args.at(0).isString())
        return typeCode(1);
    if (!args.at(1).isString())
        return typeCode(2);
    if (!args.at(2).isString())
        return typeCode(3);
    if (!parseIndexList(argumentSeparator, args.at(2).text, indexTag, indices))
        return codeSetInvalid;
    if (!args.at(3).isString())
        return typeCode(4);
    if (!parseBoolList(argumentSeparator, args.at(3).text, QStringLiteral("OldSelectedStates"), states))
        return codeSetInvalid;
    return codeOk;
}

} // namespace

int selectSet(const kyScriptArguments& args)
{
    QVector<int> indices;
    QVector<bool> states;
    const int code = readSelection(args, QStringLiteral("SelectedIndicies"), indices, states);
    if (code != codeOk)
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    QString modeName = args.at(0).text;
    modeName.remove(QLatin1Char('"'));
    const int mode = selectionModeFromName(modeName);
    kyScriptEdits::setSelected(*scene, mode, indices, args.at(1).text == QLatin1String("Select"));
    kyScriptEdits::applySelectionMode(*scene, mode);
    return codeOk;
}

int deselectSet(const kyScriptArguments& args)
{
    QVector<int> indices;
    QVector<bool> states;
    const int code = readSelection(args, QStringLiteral("DeselectedIndicies"), indices, states);
    if (code != codeOk)
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    const int mode = selectionModeFromName(args.at(0).text);
    // One old state for every listed item.
    if (states.size() < kyScriptEdits::listedTargetCount(*scene, mode, indices))
        return codeSetInvalid;
    kyScriptEdits::restoreSelected(*scene, mode, indices, states);
    kyScriptEdits::applySelectionMode(*scene, mode);
    return codeOk;
}

// ---- fixtures in holes ----

int addFFE(const kyScriptArguments& args)
{
    if (args.size() < 4)
        return codeArgumentCount;
    for (int n = 1; n <= 4; ++n)
        if (n == 1 ? !args.at(0).isString() : !args.at(n - 1).isNumber())
            return typeCode(n);
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    const int library = args.at(2).number;
    if (library < 0 || library >= scene->fixtureLibrary.prototypes.size())
        return codeIndexInvalid;
    // An occupied or missing hole takes nothing.
    scene->installFixtureInHole(scene->fixtureLibrary.termAt(library), args.at(3).number);
    refresh("SFPG");
    return codeOk;
}

int deleteFFE(const kyScriptArguments& args)
{
    if (args.size() != 1)
        return codeArgumentCount;
    if (!args.at(0).isNumber())
        return typeCode(1);
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    const int index = args.at(0).number;
    if (index == -1)
        return codeOk;
    if (index < 0 || index >= scene->stageTermCount())
        return codeIndexInvalid;
    scene->removeStageTermAt(index);
    refresh("SFPR");
    return codeOk;
}

namespace {

// Removes the fixture of every listed hole (the holes checked first).
int removeHoleFixtures(const QVector<int>& holes)
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allInRange(holes, scene->holes.size()))
        return codeIndexInvalid;
    kyScriptEdits::removeHoleFixtures(*scene, holes);
    refresh("SFP");
    return codeOk;
}

} // namespace

int addFFEToSelected(const kyScriptArguments& args)
{
    if (args.size() != 3)
        return codeArgumentCount;
    if (!args.at(0).isString())
        return typeCode(1);
    if (!args.at(1).isString())
        return typeCode(2);
    const int kind = termKindOfText(argumentSeparator, args.at(1).text, QStringLiteral("Fixture"));
    TermPtr fixture = isHoleFixtureKind(kind) ? readDescription(kind, args.at(1).text) : nullptr;
    if (!fixture)
        return codeFixtureInvalid;
    if (!args.at(2).isString())
        return typeCode(3);
    QVector<int> holes;
    if (!parseIndexList(argumentSeparator, args.at(2).text, QStringLiteral("HoleIndices"), holes))
        return codeSetInvalid;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allInRange(holes, scene->holes.size()))
        return codeIndexInvalid;
    if (!fits(*scene, *fixture))
        return codeFixtureInvalid;
    const QSet<int> listed(holes.begin(), holes.end());
    for (int h = 0; h < scene->holes.size(); ++h)
        if (scene->holes.at(h)->selected && listed.contains(h))
            scene->installFixtureInHole(fixture.get(), h);
    refresh("SFP");
    return codeOk;
}

int deleteFFEFromSelected(const kyScriptArguments& args)
{
    if (args.size() != 2)
        return codeArgumentCount;
    if (!args.at(0).isString())
        return typeCode(1);
    if (!args.at(1).isString())
        return typeCode(2);
    QVector<int> holes;
    if (!parseIndexList(argumentSeparator, args.at(1).text, QStringLiteral("HoleIndices"), holes))
        return codeSetInvalid;
    return removeHoleFixtures(holes);
}

int addFFEToSet(const kyScriptArguments& args)
{
    if (args.size() != 1)
        return codeArgumentCount;
    if (!args.at(0).isString())
        return typeCode(1);
    QVector<int> holes;
    if (!parseIndexList(argumentSeparator, args.at(0).text, QStringLiteral("HoleIndices"), holes))
        return codeSetInvalid;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    // Every hole and its library fastener are checked before any is filled.
    if (!allInRange(holes, scene->holes.size()))
        return codeIndexInvalid;
    for (int h : holes)
        if (!scene->fixtureLibrary.findByName(scene->holes.at(h)->defaultFastenerName()))
            return codeIndexInvalid;
    for (int h : holes)
        scene->installFixtureInHole(scene->fixtureLibrary.findByName(scene->holes.at(h)->defaultFastenerName()), h);
    refresh("SFP");
    return codeOk;
}

int deleteFFEFromSet(const kyScriptArguments& args)
{
    if (args.size() != 1)
        return codeArgumentCount;
    if (!args.at(0).isString())
        return typeCode(1);
    QVector<int> holes;
    if (!parseIndexList(argumentSeparator, args.at(0).text, QStringLiteral("HoleIndices"), holes))
        return codeSetInvalid;
    return removeHoleFixtures(holes);
}

// ---- single terms ----

int deleteFixture(const kyScriptArguments& args)
{
    if (args.size() != 2)
        return codeArgumentCount;
    if (!args.at(0).isString())
        return typeCode(1);
    if (!args.at(1).isString())
        return typeCode(2);
    const int kind = kindOf(args.at(0));
    if (kind < 0 || kind > kyTERM_HOLE)
        return codeUnexpectedKind;
    TermPtr like(createTerm(kind));
    if (!parseTermGeometry(argumentSeparator, args.at(1).text, QStringLiteral("Fixture"), *like))
        return codeFixtureInvalid;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (kind == kyTERM_HOLE) {
        // The first hole that agrees with the text; one in use is kept.
        const int h = kyScriptEdits::findHole(*scene, *like);
        if (h >= 0)
            scene->deleteHole(scene->holes.at(h));
    } else {
        const int position = kyScriptEdits::findStageTerm(*scene, *like);
        if (position >= 0)
            scene->removeStageTermAt(position);
    }
    refresh("SHFP");
    return codeOk;
}

int addFixture(const kyScriptArguments& args)
{
    if (args.size() != 3 && args.size() != 4)
        return codeArgumentCount;
    if (!args.at(0).isString())
        return typeCode(1);
    if (!args.at(1).isNumber())
        return typeCode(2);
    if (!args.at(2).isString())
        return typeCode(3);
    // The position the logging command adds as a fourth argument.
    if (args.size() == 4 && !args.at(3).isNumber())
        return typeCode(4);
    const int kind = kindOf(args.at(0));
    if (kind < 0 || kind > kyTERM_HOLE)
        return codeUnexpectedKind;
    TermPtr term = readFixtureArgument(kind, args.at(2).text);
    if (!term)
        return codeFixtureInvalid;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!fits(*scene, *term))
        return codeFixtureInvalid;
    const int holeIndex = args.at(1).number;
    if (term->isHoleFixture()) {
        const kyHoleTerm* hole = scene->holeAt(holeIndex);
        if (!hole)
            return codeIndexInvalid;
        static_cast<kyFixtureTerm*>(term.get())->holeIndex = holeIndex;
    }
    if (args.size() == 4) {
        const int position = args.at(3).number;
        const int count = kind == kyTERM_HOLE ? scene->holes.size() : scene->stageTermCount();
        if (position < 0 || position > count)
            return codeIndexInvalid;
        if (kind == kyTERM_HOLE)
            kyScriptEdits::restoreHole(*scene, position, *term);
        else
            kyScriptEdits::restoreStageTerm(*scene, position, *term);
    } else if (term->isHoleFixture()) {
        scene->installFixtureInHole(term.get(), holeIndex);
    } else {
        scene->addTermCopy(term.get());
    }
    refresh("SHFP");
    return codeOk;
}

// ---- sets of terms ----

namespace {

// The arguments of DeleteFixtureSet, AddFixtureSet, ClearHolesSet and
// FillHolesSet: kinds, positions and the terms of the kinds.
int readTermSet(const kyScriptArguments& args, QVector<int>& indices, Terms& terms)
{
    if (!args.at(0).isString())
        return typeCode(1);
    QVector<int> kinds;
    if (!parseFixtureTypes(argumentSeparator, args.at(0).text, QStringLiteral("FixtureTypes"), kinds))
        return codeSetInvalid;
    if (!args.at(1).isString())
        return typeCode(2);
    if (!parseIndexList(argumentSeparator, args.at(1).text, QStringLiteral("Indices"), indices))
        return codeSetInvalid;
    if (!args.at(2).isString())
        return typeCode(3);
    if (!parseTermList(argumentSeparator, args.at(2).text, QStringLiteral("Fixtures"), QStringLiteral("Fixture"), kinds,
                       terms.list))
        return codeSetInvalid;
    return codeOk;
}

} // namespace

int deleteFixtureSet(const kyScriptArguments& args)
{
    if (args.size() != 3)
        return codeArgumentCount;
    QVector<int> indices;
    Terms terms;
    const int code = readTermSet(args, indices, terms);
    if (code != codeOk)
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!validRemovals(scene->stageTermCount(), indices))
        return codeIndexInvalid;
    for (int k = indices.size() - 1; k >= 0; --k)
        scene->removeStageTermAt(indices.at(k));
    return codeOk;
}

int addFixtureSet(const kyScriptArguments& args)
{
    if (args.size() != 3)
        return codeArgumentCount;
    QVector<int> indices;
    Terms terms;
    const int code = readTermSet(args, indices, terms);
    if (code != codeOk)
        return code;
    if (indices.size() != terms.size())
        return codeSetInvalid;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allFit(*scene, terms))
        return codeSetInvalid;
    if (!validInsertions(scene->stageTermCount(), indices) || !holesFree(*scene, terms))
        return codeIndexInvalid;
    for (int k = 0; k < indices.size(); ++k)
        kyScriptEdits::restoreStageTerm(*scene, indices.at(k), terms.at(k));
    scene->relinkHolesToStage();
    return codeOk;
}

namespace {

int readHoleSet(const kyScriptArguments& args, QVector<int>& indices, Terms& holes)
{
    if (!args.at(0).isString())
        return typeCode(1);
    if (!args.at(1).isString())
        return typeCode(2);
    if (!parseIndexList(argumentSeparator, args.at(1).text, QStringLiteral("Indices"), indices))
        return codeSetInvalid;
    if (!args.at(2).isString())
        return typeCode(3);
    if (kindOf(args.at(0)) != kyTERM_HOLE)
        return codeUnexpectedKind;
    if (!parseTermListOfKind(argumentSeparator, args.at(2).text, QStringLiteral("Holes"), QStringLiteral("Hole"),
                             kyTERM_HOLE, holes.list))
        return codeSetInvalid;
    return codeOk;
}

} // namespace

int deleteHolesSet(const kyScriptArguments& args)
{
    if (args.size() != 3)
        return codeArgumentCount;
    QVector<int> indices;
    Terms holes;
    const int code = readHoleSet(args, indices, holes);
    if (code != codeOk)
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!validRemovals(scene->holes.size(), indices))
        return codeIndexInvalid;
    // A hole in use stays; the positions after it then address other holes,
    // as they did when the statement was logged.
    for (int k = indices.size() - 1; k >= 0; --k)
        scene->deleteHole(scene->holeAt(indices.at(k)));
    return codeOk;
}

int addHolesSet(const kyScriptArguments& args)
{
    if (args.size() != 3)
        return codeArgumentCount;
    QVector<int> indices;
    Terms holes;
    const int code = readHoleSet(args, indices, holes);
    if (code != codeOk)
        return code;
    if (indices.size() != holes.size())
        return codeSetInvalid;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allFit(*scene, holes))
        return codeSetInvalid;
    if (!validInsertions(scene->holes.size(), indices))
        return codeIndexInvalid;
    for (int k = 0; k < indices.size(); ++k)
        kyScriptEdits::restoreHole(*scene, indices.at(k), holes.at(k));
    return codeOk;
}

int clearHolesSet(const kyScriptArguments& args)
{
    if (args.size() != 3)
        return codeArgumentCount;
    QVector<int> holes;
    Terms terms;
    const int code = readTermSet(args, holes, terms);
    if (code != codeOk)
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allInRange(holes, scene->holes.size()))
        return codeIndexInvalid;
    kyScriptEdits::removeHoleFixtures(*scene, holes);
    return codeOk;
}

int fillHolesSet(const kyScriptArguments& args)
{
    if (args.size() != 3 && args.size() != 4)
        return codeArgumentCount;
    QVector<int> holes;
    Terms terms;
    const int code = readTermSet(args, holes, terms);
    if (code != codeOk)
        return code;
    for (const kyThroughConnectionTerm* t : terms.list)
        if (!t->isHoleFixture())
            return codeUnexpectedKind;
    // The stage positions the logging command adds as a fourth argument.
    QVector<int> positions;
    if (args.size() == 4) {
        if (!args.at(3).isString())
            return typeCode(4);
        if (!parseIndexList(argumentSeparator, args.at(3).text, QStringLiteral("StageIndices"), positions)
            || positions.size() != terms.size())
            return codeSetInvalid;
    }
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allFit(*scene, terms))
        return codeSetInvalid;
    if (!holesFree(*scene, terms))
        return codeIndexInvalid;
    if (args.size() == 4) {
        // From the lowest former position up, each term goes back where it was.
        QVector<int> order(terms.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return positions.at(a) < positions.at(b); });
        QVector<int> sorted;
        for (int k : order)
            sorted.append(positions.at(k));
        if (!validInsertions(scene->stageTermCount(), sorted))
            return codeIndexInvalid;
        for (int k : order)
            kyScriptEdits::restoreStageTerm(*scene, positions.at(k), terms.at(k));
    } else {
        for (const kyThroughConnectionTerm* t : terms.list)
            scene->installFixtureInHole(t, static_cast<const kyFixtureTerm*>(t)->holeIndex);
    }
    return codeOk;
}

int deleteAllFixtures(const kyScriptArguments& args)
{
    if (!args.isEmpty())
        return codeArgumentCount;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    for (int i = scene->stageTermCount() - 1; i >= 0; --i)
        if (scene->stageTermAt(i)->type != kyTERM_HOLE)
            scene->removeStageTermAt(i);
    refresh("FSPR");
    return codeOk;
}

int restoreAllFixtures(const kyScriptArguments& args)
{
    if (args.size() != 2)
        return codeArgumentCount;
    if (!args.at(0).isString())
        return typeCode(1);
    QVector<int> kinds;
    if (!parseFixtureTypes(argumentSeparator, args.at(0).text, QStringLiteral("FixtureTypes"), kinds))
        return codeSetInvalid;
    if (!args.at(1).isString())
        return typeCode(2);
    Terms terms;
    if (!parseTermList(argumentSeparator, args.at(1).text, QStringLiteral("Fixtures"), QStringLiteral("Fixture"), kinds,
                       terms.list))
        return codeSetInvalid;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allFit(*scene, terms))
        return codeSetInvalid;
    if (!holesFree(*scene, terms))
        return codeIndexInvalid;
    // Each term at the end of the stage, in list order, with its own name.
    for (const kyThroughConnectionTerm* t : terms.list)
        kyScriptEdits::restoreStageTerm(*scene, scene->stageTermCount(), *t);
    scene->relinkHolesToStage();
    refresh("SFPR");
    return codeOk;
}

// ---- modifications ----

int modifyFixtureSet(const kyScriptArguments& args)
{
    if (args.size() != 4)
        return codeArgumentCount;
    if (!args.at(0).isString())
        return typeCode(1);
    if (!args.at(1).isNumber())
        return typeCode(2);
    if (!args.at(2).isString())
        return typeCode(3);
    const int kind = kindOf(args.at(0));
    if (kind < 0 || kind > kyTERM_HOLE)
        return codeUnexpectedKind;
    // The template of a fixture set may name any hole-fixture kind.
    const int templateKind =
        isHoleFixtureKind(kind) ? termKindOfText(argumentSeparator, args.at(2).text, QStringLiteral("Fixture")) : kind;
    TermPtr templ = isHoleFixtureKind(kind) && !isHoleFixtureKind(templateKind) ? nullptr
                                                                                : readDescription(templateKind,
                                                                                                  args.at(2).text);
    if (!templ)
        return typeCode(3);
    if (!args.at(3).isString())
        return typeCode(4);
    QVector<int> indices;
    if (!parseIndexList(argumentSeparator, args.at(3).text, QStringLiteral("Indices"), indices))
        return codeSetInvalid;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allInRange(indices, kyScriptEdits::setTargetCount(*scene, kind)))
        return codeIndexInvalid;
    kyScriptEdits::modifyTermSet(*scene, kind, unsigned(args.at(1).number), *templ, indices);
    return codeOk;
}

int rollbackFixtureSet(const kyScriptArguments& args)
{
    if (args.size() != 3)
        return codeArgumentCount;
    if (!args.at(0).isString())
        return typeCode(1);
    if (!args.at(1).isString())
        return typeCode(2);
    const int kind = kindOf(args.at(0));
    if (kind < 0 || kind > kyTERM_HOLE)
        return codeUnexpectedKind;
    // The terms as they were, each of its own kind (a set may list terms of
    // other kinds, which the modification left alone).
    Terms copies;
    if (!parseTermListOfOwnKinds(argumentSeparator, args.at(1).text, QStringLiteral("Fixtures"),
                                 QStringLiteral("Fixture"), copies.list))
        return codeSetInvalid;
    if (!args.at(2).isString())
        return typeCode(3);
    QVector<int> indices;
    if (!parseIndexList(argumentSeparator, args.at(2).text, QStringLiteral("Indices"), indices)
        || indices.size() != copies.size())
        return codeSetInvalid;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allFit(*scene, copies))
        return codeSetInvalid;
    QVector<const kyThroughConnectionTerm*> values;
    for (int k = 0; k < indices.size(); ++k) {
        const kyThroughConnectionTerm& copy = copies.at(k);
        const kyThroughConnectionTerm* target =
            copy.type == kyTERM_HOLE ? scene->holeAt(indices.at(k)) : scene->stageTermAt(indices.at(k));
        if (!target)
            return codeIndexInvalid;
        if (!kyScriptEdits::kindChangeAllowed(target->type, copy.type))
            return codeUnexpectedKind;
        values.append(&copy);
    }
    kyScriptEdits::rollbackTermSet(*scene, indices, values);
    return codeOk;
}

namespace {

int modifyOne(const kyScriptArguments& args, bool keepIndex)
{
    if (args.size() != 3)
        return codeArgumentCount;
    if (!args.at(0).isNumber())
        return typeCode(1);
    if (!args.at(1).isString())
        return typeCode(2);
    if (!args.at(2).isString())
        return typeCode(3);
    const int kind = kindOf(args.at(1));
    if (kind < 0 || kind > kyTERM_HOLE)
        return codeUnexpectedKind;
    TermPtr value = readDescription(kind, args.at(2).text);
    if (!value || value->type != kind)
        return typeCode(3);
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!fits(*scene, *value))
        return typeCode(3);
    const kyThroughConnectionTerm* target = scene->stageTermAt(args.at(0).number);
    if (!target)
        return codeIndexInvalid;
    if (!kyScriptEdits::kindChangeAllowed(target->type, kind))
        return codeUnexpectedKind;
    kyScriptEdits::modifyStageTerm(*scene, args.at(0).number, *value, keepIndex);
    refresh("HFPR");
    return codeOk;
}

} // namespace

int modifyFixture(const kyScriptArguments& args)
{
    return modifyOne(args, true);
}

int rollbackFixture(const kyScriptArguments& args)
{
    return modifyOne(args, false);
}

} // namespace kyScriptNatives
