#include "kyLegendTicks.h"

#include "common/kyNumberText.h"
#include "dialogs/kyDialogSupport.h"
#include "view3d/kyGlScene.h"

#include <QSet>

#include <algorithm>
#include <cmath>

QVector<kyLegendTick> kyLegendTicks::ticks(const QString& lowerText, const QString& upperText, bool percent,
                                           bool logarithmic, int field, int digits)
{
    // The editors hold what the program showed (the locale's form, or the
    // C form of a text set under another locale, which this one may read
    // otherwise: "1.000" under German) or what a user typed and the editor
    // took: read as the dialogs read their fields.
    const float lower = fieldValue(lowerText), upper = fieldValue(upperText);
    return ticks(lower, upper, percent, logarithmic, field, digits);
}

namespace {

// The six texts at a number of decimals, top first, in the user's locale's
// form ("0,20" under German), as the range editors show their numbers.
QVector<kyLegendTick> ticksAt(float lower, float upper, bool percent, bool logarithmic, bool force, int digits)
{
    QVector<kyLegendTick> out;
    for (int e = 5; e >= 0; --e) {
        const double v = double(lower) + e * double(upper - lower) / 5.0;
        kyLegendTick tick;
        tick.y = 19 + 63 * (5 - e);
        if (percent) {
            tick.text = kyShownNumber(100.0 * v, 'f', digits) + QLatin1Char('%');
            tick.x = 30;
        } else if (logarithmic) {
            tick.text = kyShownNumber(std::log10(v + 1.0), 'f', digits);
            tick.x = 30;
        } else {
            tick.text = kyShownNumber(v, force ? 'e' : 'f', digits);
            tick.x = 35;
        }
        out.append(tick);
    }
    return out;
}

bool allDistinct(const QVector<kyLegendTick>& ticks)
{
    QSet<QString> seen;
    for (const kyLegendTick& t : ticks)
        seen.insert(t.text);
    return seen.size() == ticks.size();
}

} // namespace

QVector<kyLegendTick> kyLegendTicks::ticks(float lower, float upper, bool percent, bool logarithmic, int field,
                                           int digits)
{
    if (upper - lower < 0.0001f)
        upper = lower + 0.0001f;
    const bool force = field == kyFIELD_TANG_FORCE || field == kyFIELD_NORMAL_FORCE || field == kyFIELD_MEAN_FORCE
                       || field == kyFIELD_MAX_FORCE;
    const bool gapLog = logarithmic && field == kyFIELD_GAP;
    digits = std::max(0, digits);
    // The chosen number of decimals, or as many more as it takes for the six
    // ticks to read differently (a narrow range shown at few decimals would
    // label two ticks alike). A range too narrow for a float to resolve is
    // shown at the chosen count.
    const QVector<kyLegendTick> chosen = ticksAt(lower, upper, percent, gapLog, force, digits);
    if (allDistinct(chosen))
        return chosen;
    for (int d = digits + 1; d <= maxDigits; ++d) {
        const QVector<kyLegendTick> more = ticksAt(lower, upper, percent, gapLog, force, d);
        if (allDistinct(more))
            return more;
    }
    return chosen;
}
