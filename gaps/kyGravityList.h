#pragma once
// A gravity-load list: the gravity-matrix files of the nets with the
// direction and magnitude of the gravity they stand for.
//
//   Value = 9.81
//   Direction = 0 0 -1
//   GravityMatrix =GravMatrWing_0.bnr
//
// Lines are split at " =" (a blank and an equals sign); keys are found by
// containment (case-sensitive) and every line is tested for all three keys.
// A "GravityMatrix" value is a ".bnr" file relative to the list's folder,
// the blanks and tabs around it not part of the name (as "Value" and
// "Direction" take theirs, "GravityMatrix = GravMatrWing_0.bnr" names
// GravMatrWing_0.bnr); the integer between its last "_" and its last four
// characters is the net (0 the default net, k the k-th further net).

#include "common/kyV3d.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class kyGravityList
{
public:
    enum Result {
        Ok = 0,
        CannotOpen = 1,    // the list cannot be read
        ShortDirection = 2, // a "Direction" line with fewer than three values
        NotBnr = 3,        // a "GravityMatrix" value without ".bnr"
        NoValue = 4,       // no "Value" line
        ZeroGravity = 5,   // the direction scaled by the magnitude is zero
        NoSuchNet = 6,     // a net index below 0 or beyond the nets
        TooFewFiles = 7,   // a net lists fewer files than the independent bodies
        ReadFailed = 8,    // a gravity-matrix file could not be read
        NotANumber = 9     // a "Value" or "Direction" value is no finite number
    };

    // Reads and checks the list for a scene of netCount nets; nothing else
    // is touched. Ok, CannotOpen, ShortDirection, NotBnr, NoSuchNet, NoValue,
    // ZeroGravity or NotANumber (failedLine then the line); the lists are
    // empty on failure. When the file cannot
    // be read, error (when given) says why, naming the file.
    Result read(const QString& path, int netCount, QString* error = nullptr);
    // Parses the list's text; folder is the list file's folder.
    Result parse(const QByteArray& text, const QString& folder, int netCount);

    kyV3d gravity() const { return direction * magnitude; }

    // The line (from 1) of a failed parse, and its text as it stands.
    int failedLine = 0;
    QString failedText;
    // The net index a failed "GravityMatrix" line names (NoSuchNet).
    int failedNet = -1;
    bool hasValue = false;
    float magnitude = 0.0f;
    kyV3d direction;
    // Per net index, the full paths of its files in list order; indices that
    // no line names hold empty lists.
    QVector<QStringList> netFiles;
    // The same, the line (from 1) and the text of the line that names each.
    QVector<QVector<int>> netLines;
    QVector<QStringList> netLineTexts;
};
