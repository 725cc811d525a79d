/*
 * Formats stage actions as script calls, then passes a statement to the main services; nothing
 * here changes a stage or checks an index.
 */
#include "kyStageEdits.h"

#include "kyScriptLog.h"

#include "common/kyMainServices.h"

namespace kyStageEdits {

QString newStageStatement(const QString& name)
{
    return QStringLiteral("NewStage(") + kyScriptLog::quoted(name) + QStringLiteral(");");
}

QString copyStageStatement(int index)
{
    return QStringLiteral("CopyStage(%1);").arg(index);
}

QString deleteStageStatement(int index)
{
    return QStringLiteral("DeleteStage(%1);").arg(index);
}

QString setCurrentStageStatement(int index)
{
    return QStringLiteral("SetCurrentStage(%1);").arg(index);
}

QString renameStageStatement(int index, const QString& name)
{
    // The index is filled in before the name is joined on, so a name holding "%1" stays as typed.
    return QStringLiteral("RenameStage(%1, ").arg(index) + kyScriptLog::quoted(name) + QStringLiteral(");");
}

void record(const QString& statement)
{
    kyMainServices& services = mainServices();
    services.appendScriptStatement(statement);
    services.projectChangedOutsideHistory();
}

} // namespace kyStageEdits
