#include "assembly/kyProjectLeftovers.h"

#include "common/kyPendingWrites.h"

QStringList kyProjectLeftovers::clean(const QString& projectFolder)
{
    return kyPendingWrites::clean(projectFolder);
}
