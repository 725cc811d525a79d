#pragma once
// Where the files the program writes land. A file is written inside its
// root folder: the data folder or the temp folder when the file's name lies
// in one of them (the deeper one when both hold it), else the folder its name
// gives. A symbolic link planted in a project must not carry a write
// anywhere else, so:
//  - a file name that is a link whose end lies inside the root is written
//    through the link; a link that leads outside (or nowhere, or in a loop)
//    is replaced by the file, and the session log says so;
//  - a write replaces only a regular file (or such a link, where it leads
//    to a regular file or to nothing): a folder, a device, a named pipe or
//    a socket at its name, or a link that leads to one of them (inside the
//    root or outside), is refused, naming it;
//  - a file whose folder (some folder between the root and the file) is a
//    link that leads outside the root is refused, with a message that names
//    the file and the folder;
//  - a folder made for the program's files is made only inside the root.
// Links above the root are the user's own setup and are followed.
// The safe file writer, the save transaction, the appending text writer and
// the session log take their targets from here.

#include <QString>

struct stat;

class kyOwnFile
{
public:
    // The folder the file must stay in (absolute, "." and ".." removed).
    static QString rootOf(const QString& path);

    // The file a write of path replaces: the end of path's chain of links
    // when that lies inside the root, else path itself (absolute), whose
    // link the write replaces. Empty, with *refusal naming the file and
    // the folder, when the file's folder leads outside the root.
    static QString target(const QString& path, QString* refusal = nullptr);

    // Why a write may not replace what stands at file (a name target()
    // gave, shown as path in the text): a folder, a device, a named pipe or
    // a socket, or a link that leads to one of them ("it leads to a named
    // pipe, not a regular file"), the null device included. Empty for a
    // regular file, a link that target() left in place and that leads to a
    // regular file or to nothing (the write replaces it), and a name
    // nothing stands at.
    static QString notReplaceable(const QString& file, const QString& path);

    // Why a rename over file (shown as path) is not allowed: file belongs to
    // another user and lies in a folder with the sticky bit that is not this
    // user's (/tmp), where only a file's owner may remove or replace it.
    // Empty when the rename may go ahead.
    static QString renameRefusal(const QString& file, const QString& path);

    // How a write reaches a file that stands at its name already: a rename
    // puts a new file in its place, an append writes into the file itself.
    enum class Reach { Replace, Append };
    // The one rule on other users' files in a folder with the sticky bit
    // (/tmp), for a file whose status is st in a folder whose status is
    // folderStatus (shown as path and folder): a replace is refused where
    // only the file's owner may replace it (renameRefusal); an append is
    // refused whenever the file belongs to another user there, whoever owns
    // the folder and whatever this process may do, since what it writes
    // would be that user's to read. Empty when the write may go ahead.
    static QString stickyFolderRefusal(const struct stat& st, const struct stat& folderStatus, const QString& path,
                                       const QString& folder, Reach reach);

    // "it belongs to another user (NAME, uid N)".
    static QString belongsTo(unsigned uid);

    // The note a write that replaced the link at file (a name target()
    // gave: the link leads outside the root, nowhere or round in a loop)
    // leaves in the session log; empty when file is no link.
    static QString linkReplaced(const QString& file, const QString& path);

    // Before an append to path: a link in path's place that leads outside
    // the root is removed, so that the append starts a file of its own. Returns the file to open, or an empty name with
    // *error set when the folder leads outside the root, a folder, a device,
    // a named pipe or a socket stands at the name, or another user's file
    // in a folder with the sticky bit (stickyFolderRefusal).
    static QString appendTarget(const QString& path, QString* error = nullptr);

    // Makes the folder and its parents inside the root of the folder; false,
    // with *error naming the folder, when it cannot be made or an existing
    // part of it leads outside the root.
    static bool makeFolder(const QString& folder, QString* error = nullptr);

    // The end of path's chain of links (absolute; path itself when it is no
    // link), wherever it leads and whether anything is there or not; empty
    // for a chain that leads round in a loop or is too long to follow.
    static QString linkEnd(const QString& path);

    // True when path is a symbolic link (followed or not).
    static bool isLink(const QString& path);
};
