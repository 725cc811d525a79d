/*
 * Registers the log type once, so queued signals can carry it.
 */
#include "kyLoadingSignals.h"

kyLoadingSignals::kyLoadingSignals(QObject* parent)
    : QObject(parent)
{
    static const int registered = qRegisterMetaType<kyLogType>("kyLogType");
    Q_UNUSED(registered);
}
