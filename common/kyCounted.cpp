/*
 * Builds the "count noun" text; only exactly 1 takes the singular, so 0 and -1 get the plural.
 */
#include "common/kyCounted.h"

QString counted(qint64 count, const QString& singular, const QString& plural)
{
    const QString noun = count == 1 ? singular : (plural.isEmpty() ? singular + QLatin1Char('s') : plural);
    return QString::number(count) + QLatin1Char(' ') + noun;
}
