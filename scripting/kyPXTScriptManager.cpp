/*
 * Publishes a table of native functions as global functions of the script engine, so that a script
 * statement can call them by name. A call passes through the adapter made for that native, which
 * turns the engine's arguments into plain values, runs the native and hands its result code back
 * as the value of the statement. When the code reports success, the adapter also tells the main
 * services that the project changed, except after openKvr. errorText turns such a code into the
 * text for the user.
 */
#include "kyPXTScriptManager.h"

#include "kyScriptNatives.h"
#include "kyScriptValue.h"

#include "common/kyMainServices.h"

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>

namespace {

// Indexed directly by result code, so the order is part of the contract with the natives. A new
// text goes at the end, and the upper bound in errorText has to move with it.
const char* const resultTexts[18] = {"OK",
                                     "Command arguments count is invalid",
                                     "First argument has invalid type",
                                     "Second argument has invalid type",
                                     "Third argument has invalid type",
                                     "Fourth argument has invalid type",
                                     "Fifth argument has invalid type",
                                     "Destination scene for term is invalid(nullptr)",
                                     "Fixture description is invalid",
                                     "Hole description is invalid",
                                     "Clamp description is invalid",
                                     "Probe description is invalid",
                                     "Point description is invalid",
                                     "Set description is invalid",
                                     "Unable to open project file",
                                     "Unexpected term type",
                                     "Fixture index is invalid",
                                     "Statement not applied"};

// The engine's side of a native: its arguments as plain values in, its
// result code out as a script number.
template <int (*native)(const kyScriptArguments&)>
QScriptValue adapter(QScriptContext* context, QScriptEngine*)
{
    // The native sees plain values and no engine types. The argument count is passed on as the
    // script gave it, so checking it is left to the native.
    kyScriptArguments args;
    const int n = context->argumentCount();
    args.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QScriptValue a = context->argument(i);
        // Numbers go through toInt32, which drops the fraction: 2.7 arrives as 2, and NaN as 0. An
        // argument that is neither number nor string, such as true or undefined, becomes a default
        // value, so that the arguments after it keep their positions.
        if (a.isNumber())
            args.append(kyScriptValue::fromNumber(a.toInt32()));
        else if (a.isString())
            args.append(kyScriptValue::fromString(a.toString()));
        else
            args.append(kyScriptValue());
    }
    const int code = native(args);
    // A project opened is a new history; any other change made by a script
    // is one that no undo step describes.
    if (code == kyScriptNatives::codeOk && native != &kyScriptNatives::openKvr)
        mainServices().projectChangedOutsideHistory();
    return QScriptValue(code);
}

// The engine calls a function with a context and itself, with no room for the native to run. The
// native is therefore a template argument, and each row points at an adapter of its own.
struct NativeEntry
{
    const char* name;
    QScriptEngine::FunctionSignature function;
};

using namespace kyScriptNatives;

// The names are what scripts type, so renaming one breaks existing scripts. The row order is the
// order nativeNames returns.
const NativeEntry natives[] = {
    {"OpenKvr", adapter<openKvr>},
    {"AddClampProbe", adapter<addClampProbe>},
    {"DeleteClampProbe", adapter<deleteClampProbe>},
    {"SelectSet", adapter<selectSet>},
    {"DeselectSet", adapter<deselectSet>},
    {"AddFFE", adapter<addFFE>},
    {"DeleteFFE", adapter<deleteFFE>},
    {"AddFFEToSelected", adapter<addFFEToSelected>},
    {"DeleteFFEFromSelected", adapter<deleteFFEFromSelected>},
    {"AddFFEToSet", adapter<addFFEToSet>},
    {"DeleteFFEFromSet", adapter<deleteFFEFromSet>},
    {"DeleteFixture", adapter<deleteFixture>},
    {"AddFixture", adapter<addFixture>},
    {"DeleteFixtureSet", adapter<deleteFixtureSet>},
    {"AddFixtureSet", adapter<addFixtureSet>},
    {"DeleteHolesSet", adapter<deleteHolesSet>},
    {"AddHolesSet", adapter<addHolesSet>},
    {"ClearHolesSet", adapter<clearHolesSet>},
    {"FillHolesSet", adapter<fillHolesSet>},
    {"DeleteAllFixtures", adapter<deleteAllFixtures>},
    {"RestoreAllFixtures", adapter<restoreAllFixtures>},
    {"ModifyFixtureSet", adapter<modifyFixtureSet>},
    {"RollbackFixtureSet", adapter<rollbackFixtureSet>},
    {"ModifyFixture", adapter<modifyFixture>},
    {"RollbackFixture", adapter<rollbackFixture>},
    {"NewStage", adapter<newStage>},
    {"CopyStage", adapter<copyStage>},
    {"DeleteStage", adapter<deleteStage>},
    {"SetCurrentStage", adapter<setCurrentStage>},
    {"RenameStage", adapter<renameStage>},
};

} // namespace

// registerNatives uses scriptEngine at once, so the base class must have set it up by the time
// this body runs.
kyPXTScriptManager::kyPXTScriptManager()
{
    registerNatives();
}

QString kyPXTScriptManager::errorText(int code) const
{
    // Keeps the index inside the table: 17 is its last entry, so -1 and 18 both end here.
    if (code < 0 || code > 17)
        return QStringLiteral("Undefined error");
    // A refused statement says why.
    if (code == kyScriptNatives::codeNotApplied && !notAppliedReason.isEmpty())
        return QString::fromLatin1(resultTexts[code]) + QStringLiteral(": ") + notAppliedReason;
    return QString::fromLatin1(resultTexts[code]);
}

QStringList kyPXTScriptManager::nativeNames()
{
    QStringList names;
    for (const NativeEntry& e : natives)
        names.append(QString::fromLatin1(e.name));
    return names;
}

void kyPXTScriptManager::registerNatives()
{
    QScriptValue global = scriptEngine->globalObject();
    // The 0 is the length property the script sees, not a limit: a call may pass more arguments
    // and the adapter reads them. Registering again replaces the properties of the same names.
    for (const NativeEntry& e : natives)
        global.setProperty(QString::fromLatin1(e.name), scriptEngine->newFunction(e.function, 0),
                           QScriptValue::KeepExistingFlags);
}
