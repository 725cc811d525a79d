#pragma once
// Connects a signal to a slot given by its signature, for receivers known
// only as QObjects (the toolbars' receivers in the main window above them).

class QObject;

// Connects sender's signal (a signature such as "triggered()") to the
// receiver's slot ("onActionOpenProject()"); false, connecting nothing, when
// there is no receiver or it has no such slot.
bool connectToSlot(QObject* sender, const char* signal, QObject* receiver, const char* slot);
