#pragma once
// The random initial gap of one slot (the gap between an upper and a lower
// part) of the current net: its points, the replacement or modulation of its
// initial gap by a random field, and the writing of a cloud of random
// initial gaps as gap binary files (with the net's text gap files beside
// them) into a folder under "<data>/gaps_TEST/". Main thread; the fields of
// a cloud are made in parallel (gaps/kyRandomGapField.h), its files made and
// written in parallel as one save.

#include "gaps/kyRandomGapField.h"

#include <QStringList>
#include <QVector>

#include <functional>

class kyNetScene;

class kyRandomGapRun
{
public:
    enum Plane { PlaneXY, PlaneXZ, PlaneYZ };

    struct Settings {
        int upperPart = 0;
        int lowerPart = 0;
        kyRandomGapField::Params field; // alpha, beta, amplitude, term count
        bool isotropic = true;          // the folder name then leaves beta out
        int tests = 1;                  // members of a cloud (1 outside cloud mode)
        bool modulate = false;          // add to the slot's prior initial gap
        bool cloud = true;              // write a cloud, leave the model as it was
        Plane plane = PlaneXY;
        float shear1 = 0.0f;            // degrees, along the first axis
        float shear2 = 0.0f;            // degrees, along the second axis
    };

    // The slot of the current net: per taken sub-area (in net order) its
    // index, its record between the two parts, the position of its first
    // node (in layer order) on the part of the smaller index, and that
    // record's initial gap. A sub-area without the record or without such a
    // node is not taken.
    struct Slot {
        QVector<int> subAreas;
        QVector<int> records;
        QVector<kyV3d> positions;
        QVector<float> initialGaps;
        int size() const { return subAreas.size(); }
    };

    struct Outcome {
        bool started = false;  // the slot had points
        bool stopped = false;  // the progress callback asked to stop
        unsigned seed = 0;     // the run seed; member i is reproducible from it
        int members = 0;       // members generated
        int written = 0;       // members whose gap file and text file were both written
        // The files that failed: the cloud's first (when none of it was
        // written), and the ".bad" file of each member holding a value that
        // is no number.
        QStringList failed;
        QString folder;        // the cloud folder (cloud mode)
        // Why the folder of the cloud's name was not used, when the cloud
        // went to another (whyNotUsed).
        QString notUsed;
        bool ok() const { return started && !stopped && failed.isEmpty(); }
    };

    // (done, total) after each member; returning false stops the run after
    // that member.
    using Progress = std::function<bool(int done, int total)>;

    // The slot's points, laid into the settings' plane and sheared; false
    // (slot empty) when no sub-area of the current net was taken.
    static bool collectSlotNodes(const kyNetScene& scene, const Settings& settings, Slot& slot);
    // Plane: X-Z makes (x, y, z) into (x, z, y), Y-Z into (y, z, x). Shear
    // (degrees, applied when above 1e-5 radians): x += y tan(shear1), then
    // y += x tan(shear2) with the new x.
    static void layIntoPlane(QVector<kyV3d>& points, Plane plane, float shear1, float shear2);
    // Sets the initial gap of every slot record to values[k] (plus the
    // slot's prior initial gap with add). values holds one value per slot
    // point.
    static void applyToSlot(kyNetScene& scene, const Slot& slot, const QVector<float>& values, bool add);
    // Adds values[k] to the slot record's initial gap as it stands now.
    static void addToSlot(kyNetScene& scene, const Slot& slot, const QVector<float>& values);

    // One generation run with the run seed `seed`. Cloud mode: creates the
    // cloud folder (with its parents; before the slot is examined), then
    // writes member i as "testGap_<i>.bin" and the net's text file with the
    // prefix "txtgap<i>", the model left as it was. The cloud is one result,
    // written as a save is (kySaveTransaction, made durable once): every
    // file of it or none, the files of an earlier cloud of the name left
    // whole when it fails or is killed; a stopped run writes the members
    // made before the Stop that way. The files are made and written on
    // several threads. Otherwise: one member replaces (or
    // modulates) the slot's initial gap and the calculation is marked
    // outdated; the caller runs it.
    static Outcome generateGapCloud(kyNetScene& scene, const Settings& settings, const QString& dataPath,
                                    unsigned seed, const Progress& progress = Progress());

    // Writes the model's initial gaps as the gap binary file binName and
    // the current net's text gap file with the prefix textPrefix; the first
    // file that failed, empty when both were written.
    static QString writeMember(const kyNetScene& scene, const QString& binName, const QString& textPrefix);

    // The cloud folder of the settings, where a cloud of them is written:
    // "<data>/gaps_TEST/" + its name (kyGapCloudNames::randomCloudFolder).
    // Different pairs of parts can be given one name; the folder records its
    // pair (kyCloudPairRecord), and a name that holds another pair's cloud
    // is not used: the cloud goes to the pair's own folder among the name
    // and its numbered forms ("<name> (2)", "<name> (3)", ...), else to the
    // first of them that is free: missing, empty of gap files and without a
    // record, or, for the name itself, a folder without a record that an
    // earlier version wrote for this pair (no other pair of the scene's
    // parts is given its name, by this rule or the earlier one).
    static QString cloudFolder(const kyNetScene& scene, const Settings& settings, const QString& dataPath);
    // The folder of that cloud that exists: the one among the name and its
    // numbered forms whose record names the pair; else, without a record,
    // the name's folder or the one earlier versions named by their rule
    // (kyGapCloudNames::randomCloudFolderOldRule), unless another pair of
    // the scene's parts is given that name too, by either rule, whose cloud
    // it may be; empty when none exists. A folder is read as the generator
    // writes it (kyCloudPairRecord): never a link, and only for the pair
    // its record names. refused (when given) receives, for each folder of
    // those names that exists and was passed over, the folder or its record
    // and why (a link, a record that cannot be read, another pair's).
    static QString findCloudFolder(const kyNetScene& scene, const Settings& settings, const QString& dataPath,
                                   QStringList* refused = nullptr);
    // Why the folder of the settings' name is not where their cloud is
    // written (another pair's record, a record that cannot be read, a link,
    // gap files of an earlier version whose name is another pair's too);
    // empty when it is.
    static QString whyNotUsed(const kyNetScene& scene, const Settings& settings, const QString& dataPath);
    // Whether a pair of the scene's parts other than the settings' pair (by
    // name) is given the folder name, by this rule or the earlier one.
    static bool nameOfAnotherPair(const kyNetScene& scene, const Settings& settings, const QString& name);

private:
    // The files of the members' fields, written as one save into out.folder.
    static void writeCloud(kyNetScene& scene, const Settings& settings, const Slot& slot,
                           const QVector<QVector<float>>& fields, Outcome& out);
};
