/*
 * Hands the folder and the callback unchanged to kyPendingWrites and returns its lines.
 */
#include "assembly/kyProjectLeftovers.h"

#include "common/kyPendingWrites.h"

QStringList kyProjectLeftovers::clean(const QString& projectFolder, const std::function<void(const QString&)>& say)
{
    return kyPendingWrites::clean(projectFolder, say);
}
