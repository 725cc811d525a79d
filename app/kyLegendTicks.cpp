#include "kyLegendTicks.h"

#include "view3d/kyGlScene.h"

#include <cmath>

QVector<kyLegendTick> kyLegendTicks::ticks(const QString& lowerText, const QString& upperText, bool percent,
                                           bool logarithmic, int field, int digits)
{
    return ticks(lowerText.toFloat(), upperText.toFloat(), percent, logarithmic, field, digits);
}

QVector<kyLegendTick> kyLegendTicks::ticks(float lower, float upper, bool percent, bool logarithmic, int field,
                                           int digits)
{
    if (upper - lower < 0.0001f)
        upper = lower + 0.0001f;
    const bool force = field == kyFIELD_TANG_FORCE || field == kyFIELD_NORMAL_FORCE || field == kyFIELD_MEAN_FORCE
                       || field == kyFIELD_MAX_FORCE;
    QVector<kyLegendTick> out;
    for (int e = 5; e >= 0; --e) {
        const double v = double(lower) + e * double(upper - lower) / 5.0;
        kyLegendTick tick;
        tick.y = 19 + 63 * (5 - e);
        if (percent) {
            tick.text = QString::number(100.0 * v, 'f', digits) + QLatin1Char('%');
            tick.x = 30;
        } else if (logarithmic && field == kyFIELD_GAP) {
            tick.text = QString::number(std::log10(v + 1.0), 'f', digits);
            tick.x = 30;
        } else {
            tick.text = QString::number(v, force ? 'e' : 'f', digits);
            tick.x = 35;
        }
        out.append(tick);
    }
    return out;
}
