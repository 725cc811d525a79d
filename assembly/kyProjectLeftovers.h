#pragma once
// What interrupted saves of the program left in a project's folders, found
// and finished or removed when the project is opened:
//  - the journals of saves of several files (kySaveTransaction): a save
//    marked committed is completed, any other undone (its temporaries and
//    the backups "*.kysave-TOKEN.old" handled as the journal says);
//  - temporaries "*.kysave-TOKEN" and backups "*.kysave-TOKEN.old" that no
//    journal of the folder or a folder above it lists any more (in the
//    folders below the project's: in its own folder only what a journal
//    lists is touched);
//  - the temporary folders ".kyln-part-<host>-<pid>" of exports and gap
//    translations for the cluster solver whose process no longer runs;
//  - an empty random gap cloud folder "gaps_TEST/randGap_*" that a
//    generation killed before its first member left.
// Only the project's folder and the folders below it are searched (a few
// levels deep, never through a link, hidden folders not entered), only
// names of the patterns above are touched, and only regular files and real
// folders; what a save or generation of a process still running holds
// (its lock on the journal, the temporary or the cloud folder; the pid of a
// temporary folder) is left alone.

#include <QString>
#include <QStringList>

class kyProjectLeftovers
{
public:
    // Finishes or removes what interrupted saves left under the folder;
    // the lines say what was done, one per save, folder or kind of file
    // (empty when nothing was found).
    static QStringList clean(const QString& projectFolder);

    // How deep below the project's folder the search goes, and how many
    // folders it reads at most.
    static constexpr int maxDepth = 6;
    static constexpr int maxFolders = 4096;
};
