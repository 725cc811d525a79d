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
    return log ? log->append(statement) : 0;
}

void kyTestServices::openProjectForScript(const QString& path)
{
    if (openForScript)
        openForScript(path);
}

} // namespace kytest
