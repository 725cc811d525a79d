#pragma once
// What the contact calculation needs of the assembly it runs on: the project
// description, the holes with their installed fixtures, the current stage
// (its parts, gravity switch and terms, and the records the calculation keeps
// in it), and the fixture sets of the solver tests, which it puts back
// afterwards. The assembly scene implements it; a contact model made without
// a scene gets a stand-in.

#include <QString>
#include <QVector>

#include <memory>

class kyCalcNet;
struct kyCalcHole;
struct kyCalcStage;
struct kyFastenerHistoryRecord;
struct kyFrictionRecord;
struct kyProjectDescription;

class kyCalcAssembly
{
public:
    // Part count and names, the displacement mode and the net files.
    virtual const kyProjectDescription& projectDescription() const = 0;
    // Path of the project file (the solver tests write beside it).
    virtual QString projectPath() const = 0;
    // Every hole in hole order.
    virtual QVector<kyCalcHole> calcHoles() const = 0;
    // The current stage; false (stage untouched) when there is none.
    virtual bool calcStage(kyCalcStage& stage) const = 0;
    // The current stage's fastener history, which the three-dimensional
    // passes read; null without a current stage.
    virtual const QVector<kyFastenerHistoryRecord>* stageHistory() const = 0;
    // Stores the two values in the current stage's last history record;
    // false (nothing stored) without a current stage or a history record.
    virtual bool setStageLastHistoryValues(double force, double moment) = 0;
    // The current stage's first friction record of the hole, which the
    // three-dimensional passes read and update; null when none or without a
    // current stage.
    virtual kyFrictionRecord* stageResultRecord(int holeIndex) = 0;
    // The current stage's friction records in their order; null without a
    // current stage.
    virtual const QVector<kyFrictionRecord>* stageFrictionRecords() const = 0;
    // Replaces the current stage's fixtures by those of an installed-fixtures
    // file and relinks the holes to them. False when there is no current
    // stage or the file cannot be read; the stage then keeps its fixtures.
    virtual bool replaceStageFixtures(const QString& file) = 0;

    // What keepStageFixtures hands out: while it lives the current stage
    // works on copies of its fixtures; when it goes, however the run that
    // held it ended, the stage holds its own fixtures again (the same ones,
    // in their order, with their values), the records it had, and every
    // hole is linked as it was.
    class StageFixturesKept
    {
    public:
        virtual ~StageFixturesKept() = default;
    };
    // Sets the current stage's fixtures aside for a run that puts other
    // fixtures in their place (replaceStageFixtures); null (nothing kept)
    // without a current stage.
    virtual std::unique_ptr<StageFixturesKept> keepStageFixtures() { return nullptr; }

    // What follows a solve (an assembly without monitor points or holes
    // does nothing): the monitor points of net read again, the old ones
    // removed; their values from the results of the solved net; every
    // hole's gap from the stored results of the current solve.
    virtual void reloadMonitorPoints(int net) { (void)net; }
    virtual void computeMonitorPointValues(const kyCalcNet* net) { (void)net; }
    virtual void updateHoleGaps() {}

protected:
    ~kyCalcAssembly() = default;
};
