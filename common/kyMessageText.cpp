/*
 * Formats one value twice, for the user and for the log, with equal format and precision.
 */
#include "common/kyMessageText.h"

#include "common/kyNumberText.h"

kyMessageText kyMessageText::number(double value, char format, int precision)
{
    return kyMessageText(kyShownNumber(value, format, precision), QString::number(value, format, precision), Both{});
}

kyMessageText kyMessageText::number(double value, int width, char format, int precision)
{
    // Only the log text is padded here; kyShownNumber pads its own.
    return kyMessageText(kyShownNumber(value, width, format, precision),
                         QString::number(value, format, precision).rightJustified(width, QLatin1Char(' ')), Both{});
}
