#pragma once
// The record that a random gap cloud's folder keeps of the pair of parts
// whose gaps it holds. A folder name joins the two part names and mends
// them (characters unfit for a path replaced, each name cut to 64 bytes), so
// different pairs can be given one name; the record names the pair exactly,
// so that a cloud never replaces another pair's cloud and a look-up finds
// only its own pair's. Folders written before the record existed have none.

#include <QByteArray>
#include <QString>

class kyCloudPairRecord
{
public:
    enum State {
        None,       // the folder holds no record (an earlier version's, or a user's)
        Pair,       // the record names a pair
        Unreadable  // a record that names no pair
    };

    // The record's file in a cloud folder.
    static QString fileName();
    // The record of the pair, as written: a small JSON object with the two
    // part names as the project gives them.
    static QByteArray bytes(const QString& upperPart, const QString& lowerPart);
    // Reads the folder's record; upper and lower (when given) get the
    // pair's names when it names one.
    static State read(const QString& folder, QString* upperPart = nullptr, QString* lowerPart = nullptr);
    // Whether the folder's record names exactly this pair.
    static bool names(const QString& folder, const QString& upperPart, const QString& lowerPart);
};
