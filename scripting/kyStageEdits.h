#pragma once
// The stage actions of the user (a new, copied, deleted, current or renamed
// stage) as script statements. The stage actions are not undo steps: each is
// written to the script log, so that the log replays it, and starts a new
// undo history, since the edits recorded before it may name positions of a
// stage that is no longer current or no longer there.

#include <QString>

namespace kyStageEdits {

QString newStageStatement(const QString& name);
QString copyStageStatement(int index);
QString deleteStageStatement(int index);
QString setCurrentStageStatement(int index);
QString renameStageStatement(int index, const QString& name);

// After a stage action of the user: its statement goes to the script log
// and the undo history starts anew.
void record(const QString& statement);

} // namespace kyStageEdits
