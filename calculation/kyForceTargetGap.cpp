/*
 * Hands the shared wording, range and precision to the prompt service and returns its answer
 * unchanged.
 */
#include "kyForceTargetGap.h"

#include "common/kyPromptService.h"

QString kyForceTargetGap::title()
{
    return QStringLiteral("Forces calculation");
}

QString kyForceTargetGap::label()
{
    return QStringLiteral("The gap should be reduced to ... [mm]:");
}

double kyForceTargetGap::ask(QWidget* parent, bool* ok)
{
    // Zero is a valid target, so only ok can tell a cancelled question from an answer.
    return prompts().real(parent, title(), label(), value, minimum, maximum, decimals, ok);
}
