#pragma once
// One named stage of the assembly sequence: the terms installed in it (the
// stage owns them), the parts present, an optional external load and the
// per-fixture records of the calculation, with its binary record.

#include "calculation/kyFastenerHistoryRecord.h"
#include "calculation/kyFrictionRecord.h"
#include "common/kyV3d.h"

#include <QString>
#include <QVector>

class QIODevice;
class kyThroughConnectionTerm;

class kyStage
{
public:
    kyStage() = default;
    ~kyStage();
    kyStage(const kyStage&) = delete;
    kyStage& operator=(const kyStage&) = delete;

    // Takes ownership and appends the term; a rivet, fastener or drill also
    // gets a history and a friction record.
    void addTerm(kyThroughConnectionTerm* term);
    // Takes ownership and inserts the term at index (0 .. term count); no
    // records are added.
    void insertTerm(int index, kyThroughConnectionTerm* term);
    // Removes and deletes the term at index; a hole fixture's first friction
    // record goes with it, history records stay.
    void removeTermAt(int index);
    // Takes the term at index out of the list without deleting it (the caller
    // owns it then); no record changes.
    kyThroughConnectionTerm* takeTermAt(int index);
    // Puts the pointer at index; the one that was there is left to the caller.
    void setTermAt(int index, kyThroughConnectionTerm* term);
    // Deletes every term and the friction records; history records stay.
    void clearTerms();
    // Replaces the terms by copies of the listed ones (records are added for
    // the copies, existing ones kept).
    void copyTermsFrom(const QVector<kyThroughConnectionTerm*>& source);
    // A copy of the term list (the stage keeps ownership).
    QVector<kyThroughConnectionTerm*> terms() const { return m_terms; }
    int termCount() const { return m_terms.size(); }
    kyThroughConnectionTerm* termAt(int index) const { return m_terms.at(index); }
    QString gravityLoadFile() const { return m_gravityLoadFile; }
    void setGravityLoadFile(const QString& file) { m_gravityLoadFile = file; }
    // Each fastener takes diameter, force along the normal and colour from the
    // first prototype of its name; its force becomes forceN times its normal.
    void updateFastenersFromLibrary(const QVector<kyThroughConnectionTerm*>& prototypes);

    // The first friction record of the hole, null when none.
    kyFrictionRecord* findResultRecord(int holeIndex);
    void removeResultRecord(int holeIndex);
    void clearHistory() { history.clear(); }
    // The list must not be empty.
    kyFastenerHistoryRecord& lastHistoryRecord() { return history.last(); }
    void setLastHistoryValues(double force, double moment);
    // Changes every hole index held by the terms and records of the stage:
    // indices above `from` move by delta (insertions pass delta 1 and the
    // inserted index minus one, removals delta -1 and the removed index).
    void shiftHoleIndices(int from, int delta);

    // The stage record; true.
    bool write(QIODevice* device) const;
    // Reads a stage record into this new stage. False when the record is
    // truncated, a count or length does not fit in the bytes left, or a term
    // record is not valid (a hole or unknown kind, a bad clamp).
    bool read(QIODevice* device);

    QString name;
    bool current = false;
    QVector<int> parts;
    kyV3d gravity;
    bool loadIncluded = false;
    QVector<kyFastenerHistoryRecord> history;
    QVector<kyFrictionRecord> frictionStates;

private:
    QVector<kyThroughConnectionTerm*> m_terms;
    QString m_gravityLoadFile;
};
