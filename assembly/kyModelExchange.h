#pragma once
// Model data exchanged with other tools from the open scene: the names of the
// files that the exports and merges derive from the file chosen, the two
// bulk-data merges (a copy of a bulk-data file with the contact constraints
// or the contact forces appended), the contact-zone export with its set-id
// companion, the hole-id file and the replacement of the coordinate grid.
//
// Derived names keep the folder text as given and change only the file name
// (so dots in folder names are never taken for a suffix); a derived name is
// never one of the files it was derived from. Every write goes through a
// temporary file renamed over the target when complete; a failure leaves
// the previous files whole and its message names the file.

#include <QByteArray>
#include <QString>
#include <QStringList>

class kyBdfModel;
class kyCalcNet;
class kyNetScene;

class kyModelExchange
{
public:
    enum MergeKind { ContactConstraints, ContactForces };

    // The largest bulk-data file a merge copies.
    static constexpr qint64 maxBulkDataBytes = qint64(2047) << 20;

    // The path with the suffix of its file name removed ("a.b/m.x.bdf" gives
    // "a.b/m.x"); a name without a suffix stays as it is.
    static QString withoutSuffix(const QString& path);
    // The merge output: the input's stem followed by "_contact.bdf" or
    // "_contForce.bdf" ("D:/m/wing.BDF" gives "D:/m/wing_contact.bdf").
    static QString mergeOutputName(const QString& input, MergeKind kind);
    // The contact-zone file: the name itself when its suffix is "jac" in any
    // letter case, else the name with ".jac" appended.
    static QString contactZoneName(const QString& chosen);
    // True when both name one existing file (links and "." resolved), or
    // are the same absolute path.
    static bool sameFile(const QString& a, const QString& b);

    // The lines of a bulk-data text (up to its first zero byte) that a merge
    // copies: split at CR and LF, empty lines dropped, each followed by CR
    // LF, up to and without the first line holding "ENDDATA" (and, for the
    // constraint merge, "MPCADD").
    static QByteArray copiedBulkData(const QByteArray& text, MergeKind kind);

    // Writes mergeOutputName(input): the copied lines of the input followed
    // by the contact constraints of the current net (with the model's own
    // constraint sets when a model is given) or, for the force merge, the
    // contact forces on the model's nodes (nothing when model is null).
    // `inputs` are further files the output must not replace (the model's
    // files); the files that the input's INCLUDE lines name are never
    // replaced either. False with *error set when the input cannot be read,
    // the output would replace an input, the bulk data cannot be formed or
    // the output cannot be written; nothing is written then. *output gets
    // the output's name in every case.
    static bool merge(kyNetScene& scene, const QString& input, MergeKind kind, const kyBdfModel* model,
                      const QStringList& inputs, QString* output, QString* error);

    // The contact-zone file of the current net and its set-id companion
    // (kyNetScene::contactSetIdFileName), written both or neither.
    static bool exportContactZone(kyNetScene& scene, const QString& jacPath, QString* error);

    // The hole-id text of the net: for every hole, in hole order, and every
    // pair of adjacent layers of its sub-area in the net that both hold a
    // contact node, the two bulk-data node ids, each followed by one blank.
    static QByteArray holeIdText(const kyNetScene& scene, const kyCalcNet& net);

    // Reads the grid file and makes it the scene's coordinate grid and the
    // project's grid file. On failure (*error names the file and the line)
    // the previous grid and its file name stay.
    static bool loadCoordinateGrid(kyNetScene& scene, const QString& path, QString* error);
};
