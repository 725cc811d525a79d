#pragma once
// What interrupted writes of the program left in a project's folders,
// finished or removed when the project is opened: exactly what the program
// recorded before it wrote (kyPendingWrites, the record folder of the
// project's folder): the journals of saves of several files
// (kySaveTransaction; a save marked committed is completed, any other
// undone), the temporaries of whole-file writes, the temporary folders of
// exports and gap translations for the cluster solver, and an empty random
// gap cloud folder that a generation killed before its first member left,
// and what the writes of the project into folders outside its own (a
// "-save" table beside it) left there, found by the notes they left in
// the record folder before they wrote (only where a note leads to a real
// folder of this user, and only this project's own writes there). Nothing
// else is searched: the open's time does not depend on the user's files
// under the folder. What a write that still runs recorded (its record is
// locked) is left alone. The open holds each folder's lock while it works
// there, as a save does (kyFolderLocks): it waits for a save of files
// there that runs, and a save that comes meanwhile waits for it.

#include <QString>
#include <QStringList>

#include <functional>

class kyProjectLeftovers
{
public:
    // Finishes or removes what interrupted writes recorded in the folder
    // left; the lines say what was done, one per write or file (empty when
    // nothing was pending), each also given to say as soon as it is final.
    static QStringList clean(const QString& projectFolder,
                             const std::function<void(const QString&)>& say = std::function<void(const QString&)>());
};
