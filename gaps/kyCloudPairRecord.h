#pragma once
// The record that a random gap cloud's folder keeps of the pair of parts
// whose gaps it holds. A folder name joins the two part names and mends
// them (characters unfit for a path replaced, each name cut to 64 bytes), so
// different pairs can be given one name; the record names the pair exactly,
// so that a cloud never replaces another pair's cloud and a look-up finds
// only its own pair's. Folders written before the record existed have none.
//
// A cloud is read as it is written: its folder is a folder of the project,
// never a link (the generator writes through none), and its record a
// regular file of at most 64 KiB, never a link, a named pipe or a device.
// Whatever is refused is said with the folder, the record and the reason.

#include <QByteArray>
#include <QString>

class kyCloudPairRecord
{
public:
    enum State {
        None,       // the folder holds no record (an earlier version's, or a user's)
        Pair,       // the record names a pair
        Unreadable  // a record that names no pair, or is no record of ours
    };

    // The record's file in a cloud folder.
    static QString fileName();
    // The record of the pair, as written: a small JSON object with the two
    // part names as the project gives them.
    static QByteArray bytes(const QString& upperPart, const QString& lowerPart);
    // Reads the folder's record; upper and lower (when given) get the
    // pair's names when it names one; why (when given) says, for
    // Unreadable, what the record is ("is a named pipe", "is a link to
    // /etc/passwd", "is no valid record: ...").
    static State read(const QString& folder, QString* upperPart = nullptr, QString* lowerPart = nullptr,
                      QString* why = nullptr);
    // Whether the folder's record names exactly this pair.
    static bool names(const QString& folder, const QString& upperPart, const QString& lowerPart);

    // Why the folder cannot be read as a cloud of the project whose data
    // folder is root: a link (where it leads: outside the project, in a
    // loop, nowhere), no folder, or a folder that lies outside root through
    // a link above it; empty when it can (or does not exist).
    static QString folderRefusal(const QString& folder, const QString& root);

    // Why a folder listed by the program (not named by the user) is not
    // read: it leads outside the project, or is a link in a loop or to
    // nothing; empty when it lies in the project (links inside it are
    // followed).
    static QString outsideRefusal(const QString& folder, const QString& root);

    // Why the member (a file of a cloud the user chose, or looked up) is
    // not read: a link whose end lies neither in the project (root) nor in
    // the cloud's folder, or a link in a loop or to nothing; empty when it
    // is read.
    static QString memberRefusal(const QString& member, const QString& cloud, const QString& root);

    // What the folder is for the pair (upper, lower) of the project whose
    // data folder is root.
    enum Use {
        Missing,  // nothing of that name
        Own,      // its record names the pair
        NoRecord, // a folder without a record
        Refused   // *why names the folder or its record and says why
    };
    static Use judge(const QString& folder, const QString& root, const QString& upperPart,
                     const QString& lowerPart, QString* why = nullptr);

    // How a link is described in a refusal: "a link to X, outside the
    // project", "a link in a loop", "a link to X, which does not exist", or
    // "a link to X".
    static QString describeLink(const QString& path, const QString& root);
};
