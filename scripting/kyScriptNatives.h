#pragma once
// The native script functions: what the statements of a script log do when
// they run. Each takes the arguments of its call and returns a result code
// (0 when it got as far as changing the scene, else the code of the first
// check that failed, with nothing changed). Every argument, index and list
// length is checked before anything changes, so that no script can leave a
// half-made change or reach outside the scene's lists. The natives change
// the scene directly: they push no undo command and write nothing to the
// script log (the script runner logs the statements it ran). What a call's
// arguments must be is one table per native, checked by one routine.

#include "kyScriptValue.h"

namespace kyScriptNatives {

// Result codes (texts in kyPXTScriptManager::errorText).
enum Code {
    codeOk = 0,
    codeArgumentCount = 1,
    codeFirstArgument = 2, // n-th argument of the wrong type: n + 1
    codeNoScene = 7,
    codeFixtureInvalid = 8,
    codePointInvalid = 12,
    codeSetInvalid = 13,
    codeOpenFailed = 14,
    codeUnexpectedKind = 15,
    codeIndexInvalid = 16,
    // A value that the statement gives and that a save could not keep, or
    // that the statement cannot apply: refused, with the words that say why
    // in the script manager's notAppliedReason.
    codeNotApplied = 17
};

int openKvr(const kyScriptArguments& args);
int addClampProbe(const kyScriptArguments& args);
int deleteClampProbe(const kyScriptArguments& args);
int selectSet(const kyScriptArguments& args);
int deselectSet(const kyScriptArguments& args);
int addFFE(const kyScriptArguments& args);
int deleteFFE(const kyScriptArguments& args);
int addFFEToSelected(const kyScriptArguments& args);
int deleteFFEFromSelected(const kyScriptArguments& args);
int addFFEToSet(const kyScriptArguments& args);
int deleteFFEFromSet(const kyScriptArguments& args);
int deleteFixture(const kyScriptArguments& args);
int addFixture(const kyScriptArguments& args);
int deleteFixtureSet(const kyScriptArguments& args);
int addFixtureSet(const kyScriptArguments& args);
int deleteHolesSet(const kyScriptArguments& args);
int addHolesSet(const kyScriptArguments& args);
int clearHolesSet(const kyScriptArguments& args);
int fillHolesSet(const kyScriptArguments& args);
int deleteAllFixtures(const kyScriptArguments& args);
int restoreAllFixtures(const kyScriptArguments& args);
int modifyFixtureSet(const kyScriptArguments& args);
int rollbackFixtureSet(const kyScriptArguments& args);
int modifyFixture(const kyScriptArguments& args);
int rollbackFixture(const kyScriptArguments& args);
// The stage actions: a new stage (current, every part present), a copy of a
// stage, a stage deleted, the current stage, a stage's name.
int newStage(const kyScriptArguments& args);
int copyStage(const kyScriptArguments& args);
int deleteStage(const kyScriptArguments& args);
int setCurrentStage(const kyScriptArguments& args);
int renameStage(const kyScriptArguments& args);

} // namespace kyScriptNatives
