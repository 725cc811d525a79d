/*
 * Looks the slot up in the receiver's meta-object before connecting, so a missing slot gives a
 * plain false without Qt's run-time warning.
 */
#include "kySlotConnection.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>

bool connectToSlot(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    if (!sender || !receiver)
        return false;
    // indexOfSlot compares exact text, so stray spaces must go first.
    const QByteArray slotName = QMetaObject::normalizedSignature(slot);
    if (receiver->metaObject()->indexOfSlot(slotName.constData()) < 0)
        return false;
    // The codes of the SIGNAL and SLOT macros.
    const QByteArray signalName = QByteArray("2") + QMetaObject::normalizedSignature(signal);
    return bool(QObject::connect(sender, signalName.constData(), receiver, (QByteArray("1") + slotName).constData()));
}
