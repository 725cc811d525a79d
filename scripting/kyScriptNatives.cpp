#include "kyScriptNatives.h"

#include "kyArgumentTexts.h"
#include "kyScriptEdits.h"
#include "kyScriptManagerBase.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyKeptValues.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyStage.h"
#include "assembly/kyTermFunctions.h"
#include "common/kyMainServices.h"

#include <QSet>

#include <algorithm>
#include <cmath>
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

// A statement refused: the words go to the script manager, which shows
// them with the code's text.
int notApplied(const QString& why)
{
    if (currentScriptManager)
        currentScriptManager->notAppliedReason = why;
    return codeNotApplied;
}

// The values of a term a statement puts into the project, each one a save
// keeps; else the statement is refused with the words that say which.
int keptValues(const kyThroughConnectionTerm& term)
{
    const QString why = kyKeptValues::termValuesProblem(term);
    return why.isEmpty() ? codeOk : notApplied(why);
}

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

int allKept(const Terms& terms)
{
    for (const kyThroughConnectionTerm* t : terms.list)
        if (const int code = keptValues(*t))
            return code;
    return codeOk;
}

// A hole that joins the hole list, or takes new values, takes the default
// fastener of its diameter group (every hole of a group has the group's);
// only a hole that makes a new group brings its own, which the group then
// names. A statement that gives a hole a default fastener other than the
// one it would have is refused. `leaving` are the holes that leave their
// group first (those a rollback gives new values).
int defaultFastenersTaken(const kyNetScene& scene, const QVector<kyThroughConnectionTerm*>& terms,
                          const QSet<const kyHoleTerm*>& leaving)
{
    // Groups the statement makes: a diameter and its default fastener.
    QVector<QPair<float, QString>> made;
    for (const kyThroughConnectionTerm* t : terms) {
        const auto* hole = dynamic_cast<const kyHoleTerm*>(t);
        if (!hole)
            continue;
        const QString given = hole->defaultFastenerName();
        QString groupName;
        bool grouped = false;
        const int g = scene.diameterGroupIndex(hole->size);
        if (g >= 0) {
            for (int i : scene.diameterGroups.at(g).holeIndices) {
                const kyHoleTerm* member = scene.holeAt(i);
                if (member && !leaving.contains(member)) {
                    grouped = true;
                    groupName = scene.diameterGroups.at(g).defaultFastenerName;
                    break;
                }
            }
        }
        if (!grouped)
            for (const auto& m : made)
                if (std::fabs(m.first - hole->size) <= 5e-6f * std::fabs(m.first)) {
                    grouped = true;
                    groupName = m.second;
                    break;
                }
        if (!grouped) {
            made.append(qMakePair(hole->size, given));
            continue;
        }
        if (!given.isEmpty() && given != groupName)
            return notApplied(kyKeptValues::termWords(*hole)
                              + QStringLiteral(": its default fastener would be \"%1\", that of the holes of its "
                                               "diameter (%2), not \"%3\"; the default-fastener dialog names a "
                                               "diameter's fastener")
                                    .arg(groupName, QString::number(double(hole->size), 'g', 6), given));
    }
    return codeOk;
}

// The holes that removals at the positions (from the last listed to the
// first) would delete: one that holds a fixture is not deleted, and the
// statement is refused (else a later AddHolesSet would add a hole that was
// never taken away).
int holesFreeToDelete(const kyNetScene& scene, const QVector<int>& positions)
{
    QVector<kyHoleTerm*> list = scene.holes;
    for (int k = positions.size() - 1; k >= 0; --k) {
        const int at = positions.at(k);
        const kyHoleTerm* h = list.value(at);
        if (h && h->installedFixture)
            return notApplied(QStringLiteral("hole %1 (\"%2\") holds %3, and a hole that holds a fixture is not "
                                             "deleted; remove the fixture first")
                                  .arg(at)
                                  .arg(h->name, kyKeptValues::termWords(*h->installedFixture)));
        list.remove(at);
    }
    return codeOk;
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

// ---- the arguments of a native ----
//
// Each native declares the kinds of its arguments in a table: how many it
// takes, and for each position whether it must be a number or a string and
// what its text must read as. One routine checks a call against its table,
// position by position in order, and returns the code of the first check
// that fails: the argument count, the n-th argument of the wrong kind, or
// the code of a text that does not read. What the texts read as is kept for
// the native's body.

// What a call's argument texts read as.
struct Parsed
{
    int kind = -1;              // the kind a kind name names
    kyV3d normal;               // "Normal(x, y, z)"
    QVector<kyV3d> points;      // "Points(Vector3(...), ...)"
    QVector<int> kinds;         // "FixtureTypes(...)"
    QVector<int> indices;       // the index list of the call
    QVector<int> more;          // a second index list (net locations, stage positions)
    QVector<bool> states;       // "OldSelectedStates(...)"
    Terms terms;                // a list of terms
    TermPtr term;               // one term
};

// A check of the argument at a position (its kind already checked): codeOk,
// or the code to return. It may read the arguments before it.
using ArgumentCheck = int (*)(const kyScriptArguments& args, int i, const char* tag, Parsed& out);

enum ArgumentKind : char {
    End = 0,  // no more positions checked
    Number,   // a number
    String,   // a string
    Anything  // any value (its check decides)
};

struct ArgumentSpec
{
    ArgumentKind kind;
    ArgumentCheck check;
    const char* tag; // the tag of the text the check reads, where it takes one
};

constexpr int maxCheckedArguments = 6;
constexpr int anyCount = 1 << 30;

struct NativeSpec
{
    int minCount;
    int maxCount;
    ArgumentSpec args[maxCheckedArguments];
    // Run after every listed position passed.
    ArgumentCheck finish;
};

// The one checking routine.
int checkArguments(const NativeSpec& spec, const kyScriptArguments& args, Parsed& out)
{
    if (args.size() < spec.minCount || args.size() > spec.maxCount)
        return codeArgumentCount;
    for (int i = 0; i < args.size() && i < maxCheckedArguments && spec.args[i].kind != End; ++i) {
        const ArgumentSpec& a = spec.args[i];
        if ((a.kind == Number && !args.at(i).isNumber()) || (a.kind == String && !args.at(i).isString()))
            return typeCode(i + 1);
        if (a.check)
            if (const int code = a.check(args, i, a.tag, out))
                return code;
    }
    return spec.finish ? spec.finish(args, -1, nullptr, out) : codeOk;
}

// ---- argument checks ----

// An index list under the position's tag.
int indexListArg(const kyScriptArguments& args, int i, const char* tag, Parsed& out)
{
    return parseIndexList(argumentSeparator, args.at(i).text, QString::fromLatin1(tag), out.indices)
               ? codeOk
               : codeSetInvalid;
}

int oldStatesArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    return parseBoolList(argumentSeparator, args.at(i).text, QStringLiteral("OldSelectedStates"), out.states)
               ? codeOk
               : codeSetInvalid;
}

int clampOrProbeKindArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    out.kind = kindOf(args.at(i));
    return out.kind == kyTERM_CLAMP || out.kind == kyTERM_PROBE ? codeOk : codeUnexpectedKind;
}

int normalArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    return parseVector3(argumentSeparator, args.at(i).text, QStringLiteral("Normal"), out.normal, true)
               ? codeOk
               : codePointInvalid;
}

int pointsArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    return parsePointList(argumentSeparator, args.at(i).text, QStringLiteral("Points"), QStringLiteral("Vector3"),
                          out.points)
               ? codeOk
               : codeSetInvalid;
}

// The net node list that the logging command adds: read when it is a
// string, ignored otherwise.
int netLocationsArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    if (args.at(i).isString())
        parseIndexList(argumentSeparator, args.at(i).text, QStringLiteral("NetLocations"), out.more);
    return codeOk;
}

// A rivet, fastener or drill described whole.
int holeFixtureArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    const int kind = termKindOfText(argumentSeparator, args.at(i).text, QStringLiteral("Fixture"));
    out.term = isHoleFixtureKind(kind) ? readDescription(kind, args.at(i).text) : nullptr;
    return out.term ? codeOk : codeFixtureInvalid;
}

// The kind of the first argument, any kind up to a hole.
int termKindOfFirst(const kyScriptArguments& args, Parsed& out, int kindArgument = 0)
{
    out.kind = kindOf(args.at(kindArgument));
    return out.kind < 0 || out.kind > kyTERM_HOLE ? codeUnexpectedKind : codeOk;
}

// The common part of a term of the first argument's kind.
int likeTermArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    if (const int code = termKindOfFirst(args, out))
        return code;
    out.term.reset(createTerm(out.kind));
    return parseTermGeometry(argumentSeparator, args.at(i).text, QStringLiteral("Fixture"), *out.term)
               ? codeOk
               : codeFixtureInvalid;
}

// AddFixture: the term of the first argument's kind, from the third.
int addFixtureFinish(const kyScriptArguments& args, int, const char*, Parsed& out)
{
    if (const int code = termKindOfFirst(args, out))
        return code;
    out.term = readFixtureArgument(out.kind, args.at(2).text);
    return out.term ? codeOk : codeFixtureInvalid;
}

int fixtureTypesArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    return parseFixtureTypes(argumentSeparator, args.at(i).text, QStringLiteral("FixtureTypes"), out.kinds)
               ? codeOk
               : codeSetInvalid;
}

// The terms of the kinds read before.
int termListArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    return parseTermList(argumentSeparator, args.at(i).text, QStringLiteral("Fixtures"), QStringLiteral("Fixture"),
                         out.kinds, out.terms.list)
               ? codeOk
               : codeSetInvalid;
}

// The same, every term a rivet, fastener or drill.
int holeFixtureListArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    if (const int code = termListArg(args, i, nullptr, out))
        return code;
    for (const kyThroughConnectionTerm* t : out.terms.list)
        if (!t->isHoleFixture())
            return codeUnexpectedKind;
    return codeOk;
}

// The stage positions the logging command adds: one for every term.
int stageIndicesArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    return parseIndexList(argumentSeparator, args.at(i).text, QStringLiteral("StageIndices"), out.more)
                   && out.more.size() == out.terms.size()
               ? codeOk
               : codeSetInvalid;
}

// The holes of a hole set; the first argument must name the hole kind.
int holeListArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    if (kindOf(args.at(0)) != kyTERM_HOLE)
        return codeUnexpectedKind;
    return parseTermListOfKind(argumentSeparator, args.at(i).text, QStringLiteral("Holes"), QStringLiteral("Hole"),
                               kyTERM_HOLE, out.terms.list)
               ? codeOk
               : codeSetInvalid;
}

// The template of a set modification, of the first argument's kind (a
// fixture set's template may name any rivet, fastener or drill kind).
int setTemplateArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    if (const int code = termKindOfFirst(args, out))
        return code;
    const QString& text = args.at(i).text;
    const int templateKind =
        isHoleFixtureKind(out.kind) ? termKindOfText(argumentSeparator, text, QStringLiteral("Fixture")) : out.kind;
    out.term = isHoleFixtureKind(out.kind) && !isHoleFixtureKind(templateKind) ? nullptr
                                                                                : readDescription(templateKind, text);
    return out.term ? codeOk : typeCode(i + 1);
}

// The terms of a set as they were, each of its own kind.
int ownKindCopiesArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    if (const int code = termKindOfFirst(args, out))
        return code;
    return parseTermListOfOwnKinds(argumentSeparator, args.at(i).text, QStringLiteral("Fixtures"),
                                   QStringLiteral("Fixture"), out.terms.list)
               ? codeOk
               : codeSetInvalid;
}

// One position for every term read before.
int pairedIndicesArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    return indexListArg(args, i, "Indices", out) == codeOk && out.indices.size() == out.terms.size() ? codeOk : codeSetInvalid;
}

// The value of a single term, of the kind the second argument names.
int termValueArg(const kyScriptArguments& args, int i, const char*, Parsed& out)
{
    if (const int code = termKindOfFirst(args, out, 1))
        return code;
    out.term = readDescription(out.kind, args.at(i).text);
    return out.term && out.term->type == out.kind ? codeOk : typeCode(i + 1);
}

// ---- the tables ----

const NativeSpec addClampProbeSpec = {5,
                                      anyCount,
                                      {{String, clampOrProbeKindArg},
                                       {Number, nullptr},
                                       {String, normalArg},
                                       {String, pointsArg},
                                       {String, indexListArg, "Indices"},
                                       {Anything, netLocationsArg}},
                                      nullptr};
const NativeSpec oneNumberSpec = {1, 1, {{Number, nullptr}}, nullptr};
const NativeSpec selectSetSpec = {
    4, anyCount, {{String, nullptr}, {String, nullptr}, {String, indexListArg, "SelectedIndicies"}, {String, oldStatesArg}},
    nullptr};
const NativeSpec deselectSetSpec = {
    4, anyCount, {{String, nullptr}, {String, nullptr}, {String, indexListArg, "DeselectedIndicies"}, {String, oldStatesArg}},
    nullptr};
const NativeSpec addFFESpec = {
    4, anyCount, {{String, nullptr}, {Number, nullptr}, {Number, nullptr}, {Number, nullptr}}, nullptr};
const NativeSpec addFFEToSelectedSpec = {
    3, 3, {{String, nullptr}, {String, holeFixtureArg}, {String, indexListArg, "HoleIndices"}}, nullptr};
const NativeSpec deleteFFEFromSelectedSpec = {2, 2, {{String, nullptr}, {String, indexListArg, "HoleIndices"}}, nullptr};
const NativeSpec holeIndicesSpec = {1, 1, {{String, indexListArg, "HoleIndices"}}, nullptr};
const NativeSpec deleteFixtureSpec = {2, 3, {{String, nullptr}, {String, likeTermArg}, {Number, nullptr}}, nullptr};
const NativeSpec addFixtureSpec = {
    3, 4, {{String, nullptr}, {Number, nullptr}, {String, nullptr}, {Number, nullptr}}, addFixtureFinish};
const NativeSpec termSetSpec = {
    3, 3, {{String, fixtureTypesArg}, {String, indexListArg, "Indices"}, {String, termListArg}}, nullptr};
const NativeSpec fillHolesSetSpec = {
    3,
    4,
    {{String, fixtureTypesArg}, {String, indexListArg, "Indices"}, {String, holeFixtureListArg}, {String, stageIndicesArg}},
    nullptr};
const NativeSpec holeSetSpec = {3, 3, {{String, nullptr}, {String, indexListArg, "Indices"}, {String, holeListArg}}, nullptr};
const NativeSpec noArgumentSpec = {0, 0, {}, nullptr};
const NativeSpec restoreAllFixturesSpec = {2, 2, {{String, fixtureTypesArg}, {String, termListArg}}, nullptr};
const NativeSpec modifyFixtureSetSpec = {
    4, 4, {{String, nullptr}, {Number, nullptr}, {String, setTemplateArg}, {String, indexListArg, "Indices"}}, nullptr};
const NativeSpec rollbackFixtureSetSpec = {
    3, 3, {{String, nullptr}, {String, ownKindCopiesArg}, {String, pairedIndicesArg}}, nullptr};
const NativeSpec modifyFixtureSpec = {3, 3, {{Number, nullptr}, {String, nullptr}, {String, termValueArg}}, nullptr};
const NativeSpec oneStringSpec = {1, 1, {{String, nullptr}}, nullptr};
const NativeSpec renameStageSpec = {2, 2, {{Number, nullptr}, {String, nullptr}}, nullptr};

} // namespace

// ---- project ----

int openKvr(const kyScriptArguments& args)
{
    if (currentScriptManager)
        currentScriptManager->scene = nullptr;
    Parsed a;
    if (const int code = checkArguments(oneStringSpec, args, a))
        return code;
    kyMainServices& services = mainServices();
    // The project a script opens is not logged; every later open is.
    services.setScriptLogEnabled(false);
    const bool opened = services.openProjectForScript(args.at(0).text);
    services.setScriptLogEnabled(true);
    return opened && currentScriptManager && currentScriptManager->scene ? codeOk : codeOpenFailed;
}

// ---- clamps and probes ----

int addClampProbe(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(addClampProbeSpec, args, a))
        return code;
    kyNetScene* scene = currentScriptManager ? currentScriptManager->scene : nullptr;
    if (!scene)
        return codeNoScene;
    TermPtr t(createTerm(a.kind));
    t->name = a.kind == kyTERM_CLAMP ? QStringLiteral("ClampNew") : QStringLiteral("ProbeNew");
    t->normal = a.normal;
    t->startPositions = a.points;
    t->endPositions = a.points;
    t->partIndices = a.indices;
    t->netLocations = a.more;
    if (!fits(*scene, *t))
        return codeSetInvalid;
    if (const int code = keptValues(*t))
        return code;
    scene->addTermCopy(t.get());
    refresh("SFPR");
    return codeOk;
}

int deleteClampProbe(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(oneNumberSpec, args, a))
        return code;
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

int selectSet(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(selectSetSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    QString modeName = args.at(0).text;
    modeName.remove(QLatin1Char('"'));
    const int mode = selectionModeFromName(modeName);
    kyScriptEdits::setSelected(*scene, mode, a.indices, args.at(1).text == QLatin1String("Select"));
    kyScriptEdits::applySelectionMode(*scene, mode);
    return codeOk;
}

int deselectSet(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(deselectSetSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    const int mode = selectionModeFromName(args.at(0).text);
    // One old state for every listed item.
    if (a.states.size() < kyScriptEdits::listedTargetCount(*scene, mode, a.indices))
        return codeSetInvalid;
    kyScriptEdits::restoreSelected(*scene, mode, a.indices, a.states);
    kyScriptEdits::applySelectionMode(*scene, mode);
    return codeOk;
}

// ---- fixtures in holes ----

int addFFE(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(addFFESpec, args, a))
        return code;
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
    Parsed a;
    if (const int code = checkArguments(oneNumberSpec, args, a))
        return code;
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
    Parsed a;
    if (const int code = checkArguments(addFFEToSelectedSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allInRange(a.indices, scene->holes.size()))
        return codeIndexInvalid;
    if (!fits(*scene, *a.term))
        return codeFixtureInvalid;
    if (const int code = keptValues(*a.term))
        return code;
    const QSet<int> listed(a.indices.begin(), a.indices.end());
    for (int h = 0; h < scene->holes.size(); ++h)
        if (scene->holes.at(h)->selected && listed.contains(h))
            scene->installFixtureInHole(a.term.get(), h);
    refresh("SFP");
    return codeOk;
}

int deleteFFEFromSelected(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(deleteFFEFromSelectedSpec, args, a))
        return code;
    return removeHoleFixtures(a.indices);
}

int addFFEToSet(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(holeIndicesSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    // Every hole and its library fastener are checked before any is filled.
    if (!allInRange(a.indices, scene->holes.size()))
        return codeIndexInvalid;
    for (int h : a.indices)
        if (!scene->fixtureLibrary.findByName(scene->holes.at(h)->defaultFastenerName()))
            return codeIndexInvalid;
    for (int h : a.indices)
        scene->installFixtureInHole(scene->fixtureLibrary.findByName(scene->holes.at(h)->defaultFastenerName()), h);
    refresh("SFP");
    return codeOk;
}

int deleteFFEFromSet(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(holeIndicesSpec, args, a))
        return code;
    return removeHoleFixtures(a.indices);
}

// ---- single terms ----

int deleteFixture(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(deleteFixtureSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    const bool hole = a.kind == kyTERM_HOLE;
    // The position the logging command adds as a third argument names the
    // term where it agrees with the text (of two equal terms, the one the
    // session deleted); else, and in statements without it, the first term
    // that agrees with the text.
    int position = -1;
    if (args.size() == 3) {
        const int at = int(args.at(2).number);
        const kyThroughConnectionTerm* there = hole ? scene->holeAt(at) : scene->stageTermAt(at);
        if (there && there->sameValues(*a.term))
            position = at;
    }
    if (position < 0)
        position = hole ? kyScriptEdits::findHole(*scene, *a.term) : scene->indexOfEqualTerm(*a.term);
    // A hole in use is not deleted: the statement is refused, so that the
    // AddFixture that undoes it cannot add a second copy.
    if (hole && position >= 0)
        if (const int code = holesFreeToDelete(*scene, {position}))
            return code;
    if (position >= 0) {
        if (hole)
            scene->deleteHole(scene->holes.at(position));
        else
            scene->removeStageTermAt(position);
    }
    refresh("SHFP");
    return codeOk;
}

int addFixture(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(addFixtureSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!fits(*scene, *a.term))
        return codeFixtureInvalid;
    if (const int code = keptValues(*a.term))
        return code;
    if (a.kind == kyTERM_HOLE)
        if (const int code = defaultFastenersTaken(*scene, {a.term.get()}, {}))
            return code;
    const int holeIndex = args.at(1).number;
    if (a.term->isHoleFixture()) {
        const kyHoleTerm* hole = scene->holeAt(holeIndex);
        if (!hole)
            return codeIndexInvalid;
        static_cast<kyFixtureTerm*>(a.term.get())->holeIndex = holeIndex;
    }
    // The position the logging command adds as a fourth argument.
    if (args.size() == 4) {
        const int position = args.at(3).number;
        const int count = a.kind == kyTERM_HOLE ? scene->holes.size() : scene->stageTermCount();
        if (position < 0 || position > count)
            return codeIndexInvalid;
        if (a.kind == kyTERM_HOLE)
            kyScriptEdits::restoreHole(*scene, position, *a.term);
        else
            kyScriptEdits::restoreStageTerm(*scene, position, *a.term);
    } else if (a.term->isHoleFixture()) {
        scene->installFixtureInHole(a.term.get(), holeIndex);
    } else {
        scene->addTermCopy(a.term.get());
    }
    refresh("SHFP");
    return codeOk;
}

// ---- sets of terms ----

int deleteFixtureSet(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(termSetSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!validRemovals(scene->stageTermCount(), a.indices))
        return codeIndexInvalid;
    for (int k = a.indices.size() - 1; k >= 0; --k)
        scene->removeStageTermAt(a.indices.at(k));
    return codeOk;
}

int addFixtureSet(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(termSetSpec, args, a))
        return code;
    if (a.indices.size() != a.terms.size())
        return codeSetInvalid;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allFit(*scene, a.terms))
        return codeSetInvalid;
    if (const int code = allKept(a.terms))
        return code;
    if (!validInsertions(scene->stageTermCount(), a.indices) || !holesFree(*scene, a.terms))
        return codeIndexInvalid;
    for (int k = 0; k < a.indices.size(); ++k)
        kyScriptEdits::restoreStageTerm(*scene, a.indices.at(k), a.terms.at(k));
    scene->relinkHolesToStage();
    return codeOk;
}

int deleteHolesSet(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(holeSetSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!validRemovals(scene->holes.size(), a.indices))
        return codeIndexInvalid;
    // A hole in use is not deleted: the statement is refused, so that the
    // AddHolesSet that undoes it cannot add a hole that was never taken away.
    if (const int code = holesFreeToDelete(*scene, a.indices))
        return code;
    for (int k = a.indices.size() - 1; k >= 0; --k)
        scene->deleteHole(scene->holeAt(a.indices.at(k)));
    return codeOk;
}

int addHolesSet(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(holeSetSpec, args, a))
        return code;
    if (a.indices.size() != a.terms.size())
        return codeSetInvalid;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allFit(*scene, a.terms))
        return codeSetInvalid;
    if (const int code = allKept(a.terms))
        return code;
    if (const int code = defaultFastenersTaken(*scene, a.terms.list, {}))
        return code;
    if (!validInsertions(scene->holes.size(), a.indices))
        return codeIndexInvalid;
    for (int k = 0; k < a.indices.size(); ++k)
        kyScriptEdits::restoreHole(*scene, a.indices.at(k), a.terms.at(k));
    return codeOk;
}

int clearHolesSet(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(termSetSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allInRange(a.indices, scene->holes.size()))
        return codeIndexInvalid;
    kyScriptEdits::removeHoleFixtures(*scene, a.indices);
    return codeOk;
}

int fillHolesSet(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(fillHolesSetSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allFit(*scene, a.terms))
        return codeSetInvalid;
    if (const int code = allKept(a.terms))
        return code;
    if (!holesFree(*scene, a.terms))
        return codeIndexInvalid;
    if (args.size() == 4) {
        // From the lowest former position up, each term goes back where it was.
        const QVector<int>& positions = a.more;
        QVector<int> order(a.terms.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int x, int y) { return positions.at(x) < positions.at(y); });
        QVector<int> sorted;
        for (int k : order)
            sorted.append(positions.at(k));
        if (!validInsertions(scene->stageTermCount(), sorted))
            return codeIndexInvalid;
        for (int k : order)
            kyScriptEdits::restoreStageTerm(*scene, positions.at(k), a.terms.at(k));
    } else {
        for (const kyThroughConnectionTerm* t : a.terms.list)
            scene->installFixtureInHole(t, static_cast<const kyFixtureTerm*>(t)->holeIndex);
    }
    return codeOk;
}

int deleteAllFixtures(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(noArgumentSpec, args, a))
        return code;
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
    Parsed a;
    if (const int code = checkArguments(restoreAllFixturesSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allFit(*scene, a.terms))
        return codeSetInvalid;
    if (const int code = allKept(a.terms))
        return code;
    if (!holesFree(*scene, a.terms))
        return codeIndexInvalid;
    // Each term at the end of the stage, in list order, with its own name.
    for (const kyThroughConnectionTerm* t : a.terms.list)
        kyScriptEdits::restoreStageTerm(*scene, scene->stageTermCount(), *t);
    scene->relinkHolesToStage();
    refresh("SFPR");
    return codeOk;
}

// ---- modifications ----

int modifyFixtureSet(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(modifyFixtureSetSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allInRange(a.indices, kyScriptEdits::setTargetCount(*scene, a.kind)))
        return codeIndexInvalid;
    // Of the template only the values the mask names are taken.
    const unsigned mask = unsigned(args.at(1).number);
    if (a.kind == kyTERM_HOLE && (mask & kyScriptEdits::maskName)) {
        const QString why = kyKeptValues::holeNameProblem(a.term->name);
        if (!why.isEmpty())
            return notApplied(why);
    }
    // A hole keeps one point per part: its end point is its start point.
    if (a.kind == kyTERM_HOLE && (mask & kyScriptEdits::maskPosition)) {
        const kyThroughConnectionTerm& t = *a.term;
        for (int k = 0; k < t.startPositions.size() && k < t.endPositions.size(); ++k)
            if (!(t.startPositions.at(k) == t.endPositions.at(k)))
                return notApplied(QStringLiteral("the end point given on part %1 of the holes is not their start "
                                                 "point there; the hole definitions keep one point of a hole per part")
                                      .arg(k + 1));
    }
    kyScriptEdits::modifyTermSet(*scene, a.kind, unsigned(args.at(1).number), *a.term, a.indices);
    return codeOk;
}

int rollbackFixtureSet(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(rollbackFixtureSetSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!allFit(*scene, a.terms))
        return codeSetInvalid;
    if (const int code = allKept(a.terms))
        return code;
    QVector<const kyThroughConnectionTerm*> values;
    for (int k = 0; k < a.indices.size(); ++k) {
        const kyThroughConnectionTerm& copy = a.terms.at(k);
        const kyThroughConnectionTerm* target =
            copy.type == kyTERM_HOLE ? scene->holeAt(a.indices.at(k)) : scene->stageTermAt(a.indices.at(k));
        if (!target)
            return codeIndexInvalid;
        if (!kyScriptEdits::kindChangeAllowed(target->type, copy.type))
            return codeUnexpectedKind;
        values.append(&copy);
    }
    QSet<const kyHoleTerm*> leaving;
    for (int k = 0; k < a.indices.size(); ++k)
        if (a.terms.at(k).type == kyTERM_HOLE)
            leaving.insert(scene->holeAt(a.indices.at(k)));
    if (const int code = defaultFastenersTaken(*scene, a.terms.list, leaving))
        return code;
    kyScriptEdits::rollbackTermSet(*scene, a.indices, values);
    return codeOk;
}

namespace {

int modifyOne(const kyScriptArguments& args, bool keepIndex)
{
    Parsed a;
    if (const int code = checkArguments(modifyFixtureSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (!fits(*scene, *a.term))
        return typeCode(3);
    if (const int code = keptValues(*a.term))
        return code;
    const kyThroughConnectionTerm* target = scene->stageTermAt(args.at(0).number);
    if (!target)
        return codeIndexInvalid;
    if (!kyScriptEdits::kindChangeAllowed(target->type, a.kind))
        return codeUnexpectedKind;
    kyScriptEdits::modifyStageTerm(*scene, args.at(0).number, *a.term, keepIndex);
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

// ---- stages ----

namespace {

// A call on the stage its first argument names: checked against its table,
// then the action done and the trees refreshed (the marks of refresh).
int stageCall(const NativeSpec& spec, const kyScriptArguments& args,
              void (*action)(kyNetScene&, const kyScriptArguments&), const char* marks)
{
    Parsed a;
    if (const int code = checkArguments(spec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    if (args.at(0).number < 0 || args.at(0).number >= scene->stages.size())
        return codeIndexInvalid;
    action(*scene, args);
    refresh(marks);
    return codeOk;
}

} // namespace

int newStage(const kyScriptArguments& args)
{
    Parsed a;
    if (const int code = checkArguments(oneStringSpec, args, a))
        return code;
    kyNetScene* scene = currentScene();
    if (!scene)
        return codeNoScene;
    const QString why = kyKeptValues::stageNameProblem(args.at(0).text);
    if (!why.isEmpty())
        return notApplied(why);
    scene->createStage(args.at(0).text);
    refresh("SFPG");
    return codeOk;
}

int copyStage(const kyScriptArguments& args)
{
    return stageCall(
        oneNumberSpec, args, [](kyNetScene& s, const kyScriptArguments& a) { s.copyStage(a.at(0).number); }, "S");
}

int deleteStage(const kyScriptArguments& args)
{
    return stageCall(
        oneNumberSpec, args, [](kyNetScene& s, const kyScriptArguments& a) { s.deleteStage(a.at(0).number); },
        "SFPG");
}

int setCurrentStage(const kyScriptArguments& args)
{
    return stageCall(
        oneNumberSpec, args,
        [](kyNetScene& s, const kyScriptArguments& a) {
            s.setCurrentStage(a.at(0).number);
            s.relinkHolesToStage();
        },
        "SFPG");
}

int renameStage(const kyScriptArguments& args)
{
    // A name the stages file cannot keep is refused (after the checks of
    // the call itself).
    Parsed a;
    if (const int code = checkArguments(renameStageSpec, args, a))
        return code;
    if (const kyNetScene* scene = currentScene())
        if (args.at(0).number >= 0 && args.at(0).number < scene->stages.size()) {
            const QString why = kyKeptValues::stageNameProblem(args.at(1).text);
            if (!why.isEmpty())
                return notApplied(why);
        }
    return stageCall(
        renameStageSpec, args,
        [](kyNetScene& s, const kyScriptArguments& a) { s.stages[a.at(0).number]->name = a.at(1).text; }, "S");
}

} // namespace kyScriptNatives
