/*
 * Converts one token to a gap value and asks the user before accepting an unusually large one; the
 * caller's value is written only on success.
 */
#include "kyStgGapValue.h"

#include "common/kyMainServices.h"
#include "common/kyPromptService.h"

#include <cmath>

bool parseStgGapValue(const QString& token, float& value)
{
    bool ok = false;
    const float v = token.toFloat(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    // The size counts, not the sign: -12 asks, while exactly 10 passes without a question.
    if (std::fabs(v) > 10.0f) {
        const QString text = QStringLiteral("There is a value ") + token + QStringLiteral("\r\n")
                             + QStringLiteral("It means that gap is bigger then 10 mm. Is it correct?")
                             + QStringLiteral("\r\n");
        const int answer = prompts().message(mainServices().dialogParent(), kyPromptService::Warning,
                                             QStringLiteral("Warning"), text,
                                             kyPromptService::Yes | kyPromptService::No, kyPromptService::NoButton);
        // Any answer other than Yes refuses the value.
        if (answer != kyPromptService::Yes)
            return false;
    }
    value = v;
    return true;
}
