/*
 * Hands the object to registerWinMain() while it lives and null afterwards, not the services
 * registered before it.
 */
#include "kyTestServices.h"

#include "scripting/kyScriptLog.h"

namespace kytest {

kyTestServices::kyTestServices()
{
    registerWinMain(nullptr, this);
}

kyTestServices::~kyTestServices()
{
    registerWinMain(nullptr, nullptr);
}

int kyTestServices::appendScriptStatement(const QString& statement)
{
    statements.append(statement);
    // Without a log the statement is still kept, and 0 is returned.
    return log ? log->append(statement) : 0;
}

bool kyTestServices::openProjectForScript(const QString& path)
{
    if (!openForScript)
        return false;
    openForScript(path);
    return true;
}

} // namespace kytest
