#pragma once
// The contact model of an open project: the part table, the contact nodes and
// sub-areas of every calculation net, the net set, the quadratic problems, the
// calculation settings and the calculation-outdated flag. What the
// calculation needs of the assembly (project description, holes, the current
// stage) it reads through the kyCalcAssembly it was made with. The assembly
// scene is built on it; a model made on its own (tests) gets a stand-in
// assembly.
//
// Whether the results are current is not a flag that every edit must set:
// the model keeps what the results it holds were calculated for (the
// inputs a solve read, laid out by calculationInputDigest, and the stamp of
// the results it stored) and compares that with the inputs in force
// whenever it is asked.

#include "calculation/kyComplexNode.h"
#include "calculation/kySolveSettings.h"
#include "calculation/kySubArea.h"
#include "solver/kyMotionGroup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class kyCalcAssembly;
class kyCalcNet;
class kyCalcNetSet;
class kyCalcQuad;
class kyPartRecord;
class kyProblemSet;

class kyContactModel
{
public:
    // The assembly is borrowed and must outlive the model.
    explicit kyContactModel(kyCalcAssembly* assembly);
    virtual ~kyContactModel();
    kyContactModel(const kyContactModel&) = delete;
    kyContactModel& operator=(const kyContactModel&) = delete;

    kyCalcAssembly* assembly() const { return m_assembly; }

    // Accessors.
    kyCalcNetSet* getCalcNetSet() const { return netSet; }
    // A copy of sub-area i; i must be valid.
    kySubArea getSubArea(int i) const { return subAreas.at(i); }
    void setSubArea(int i, const kySubArea& subArea) { subAreas[i] = subArea; }
    void setComplexNode(int index, const kyComplexNode& node) { complexNodes[index] = node; }
    // Appends the sub-area to the node's list when both indices are valid.
    void addNodeSubArea(int nodeIndex, int subAreaIndex);
    // Sets the flag (see OutdatedFlag) and the indicator: green when the
    // results are out of date, grey when they are current, red while a run
    // of solves (kyCalcSolveRun) is in progress, whatever the run changes
    // (running, which callers inside runs pass, says no more).
    void setCalcOutdated(bool outdated, bool running = false);
    // Shows on the indicator what the model decides: red while a run of
    // solves is in progress, else grey when the results are current
    // (resultsCurrent), green when they are not.
    void showCalcState() const;

    // ---- What the results were calculated for.
    // Everything a solve reads that can change while the project is open,
    // laid out byte for byte (see the .cpp): two equal fingerprints mean
    // that a solve reads the same inputs. No solve; a few bytes per layer
    // pair of the sub-areas, laid out in one pass.
    QByteArray calculationInputDigest() const;
    // The results every net a calculation solves (the default net, and the
    // further nets that are active, or all of them with compute-all) holds
    // are those of the inputs in force: calcOutdated reads false and each of
    // them was solved for these inputs (a model without nets: calcOutdated
    // reads false).
    bool resultsCurrent() const;
    // The inputs of the solve that the project's files do not keep, where
    // they stand away from what an open of the project gives and a reopen
    // and Calculate would give other results than those of the inputs in
    // force beyond the solve's tolerance: the current stage's external load
    // switched on where it loads a net a run solves, or the default net in
    // two dimensions (where following the other remedies leads, so that
    // they name every input that keeps the results out); the Solver page's 3-D
    // problem (with it what only that solve reads: the holes' tangential
    // gaps, the tangential gap limit and the fixing in fasteners and
    // drills, friction with the stage's friction records, the fastener-order
    // mode with the stage's history); further nets solved after the default
    // net (the Multinets page). Each comes with the words that name it and
    // with what to do to have results written (a clause: "switch that load
    // off"). The formulation, the method and "Improve previous solution"
    // solve the same problem to the same answer within the solve's
    // tolerance: they count not. The rest of what calculationInputDigest
    // lays out is kept by the files (the parts held or free, the
    // displacement mode, the initial gaps, the holes, the current stage's
    // parts and terms) or read by no solve (the trial selection of the
    // verifications). Empty: a reopen of the saved project calculates the
    // results held.
    struct UnkeptInput {
        QString what;
        QString remedy;
    };
    QVector<UnkeptInput> unkeptInputs() const;
    // Their words alone.
    QStringList inputsTheFilesDoNotKeep() const;
    // The results held are those a reopen of the saved project calculates
    // (within the solve's tolerance): current (resultsCurrent), and
    // calculated with none of the inputs of inputsTheFilesDoNotKeep. A save
    // writes results only then.
    bool resultsOfTheSavedProject() const { return resultsCurrent() && inputsTheFilesDoNotKeep().isEmpty(); }
    // The results held were calculated for these inputs (laid out by
    // calculationInputDigest as the solve read them) and nothing asks for a
    // calculation any more: what a solve that stored them notes.
    // calcOutdated = false notes the inputs in force.
    void noteCalculatedFor(const QByteArray& inputs);
    // What calcOutdated reads, for the inputs in force laid out already
    // (calculationInputDigest), which a run compares more than once.
    bool outdatedFor(const QByteArray& inputs) const;
    // What the results held were calculated for, as a run over trial inputs
    // keeps it and puts it back with the results (kyTrialResults).
    struct CalculatedFor {
        bool calculated = false; // a solve stored results for inputs
        QByteArray inputs;       // ... these (calculationInputDigest)
        quint64 stamp = 0;       // ... with this stamp (kyCalcNetSet::resultsStamp)
        bool asked = true;       // a calculation was asked for since
    };
    CalculatedFor calculatedFor() const { return m_calculatedFor; }
    void setCalculatedFor(const CalculatedFor& point) { m_calculatedFor = point; }
    // Drops the asks for a calculation made since the results were
    // calculated (an undo step asks, as every edit does): they are current
    // again exactly when the inputs and the stored results are those they
    // were calculated for.
    void dropCalculationAsks() { m_calculatedFor.asked = false; }
    // The results were replaced by something other than a solve of the
    // inputs in force (the trial sets of the solver tests, the values reset
    // before a quick solve): they are no calculation's results any more.
    void resultsReplaced();

    // Part-table queries.
    int partIndexByName(const QString& name) const;
    // The motion groups of the part table, which the free-part solve reads:
    // one per part record with a motion word ("Free" or "Rigid"), in record
    // order, with the record's name, its word and, as members, the numbers
    // of the sub-area records that hold the part, in project-file order.
    QVector<kyMotionGroup> partKindList() const;
    bool isNodeOfFixedPart(int node) const;
    // The parts of the sub-area part set with this number; empty when none.
    QVector<int> partsOfSubArea(int number) const;

    // Node, sub-area and net look-ups.
    int complexNodeIndex(int part, int id) const;
    int subAreaOfNodeInNet(int node, int net) const;
    QVector<int> nodesOfPartInNets(int part) const;
    kyCalcQuad* quadrangleById(int id) const;

    // Gap records of the sub-areas around a quick re-solve.
    void resetSubAreaValues();
    float maxSubAreaValue() const;

    QVector<kyPartRecord*> partRecords;   // owned
    QVector<int> fixedParts;
    int freePartIndex = -1;
    QVector<kyComplexNode> complexNodes;
    QVector<kySubArea> subAreas;
    kyCalcNetSet* netSet = nullptr;       // owned
    QVector<int> netPlainMatrixCounts;
    kyProblemSet* problemSet = nullptr;   // owned

    // How the problem is solved: every setting a solve reads, which the
    // solve reads from here alone (see kySolveSettings).
    kySolveSettings solveSettings;

    float lastMaxGap = 0.0f;
    float criticalGap = 0.2f;
    QVector<int> trialSubAreas;
    bool trialDataLoaded = false;
    // The calculation-outdated flag, read as a bool: true unless the
    // results held are those of the inputs in force (the last solve that
    // stored them read inputs equal to those in force now, and no
    // calculation was asked for since), decided when it is read. Setting it
    // to true asks for a calculation: the next one solves, whatever the
    // inputs (counted: a failed calculation is not tried again while the
    // count and the inputs stay where they were, kyCalcNetSet). Setting it
    // to false says that the results held are those of the inputs in force,
    // which are noted: only a solve that stored them, or what puts such
    // results back, does that.
    class OutdatedFlag
    {
    public:
        explicit OutdatedFlag(kyContactModel* model) : m_model(model) {}
        OutdatedFlag(const OutdatedFlag&) = delete;
        OutdatedFlag& operator=(bool value);
        OutdatedFlag& operator=(const OutdatedFlag& other) { return *this = bool(other); }
        operator bool() const;
        // How often a calculation was asked for so far.
        quint64 raised() const { return m_raised; }

    private:
        kyContactModel* m_model;
        quint64 m_raised = 0;
    };
    OutdatedFlag calcOutdated{this};

private:
    // The stamp of the results the nodes hold (0 without nets).
    quint64 currentResultsStamp() const;

    kyCalcAssembly* m_assembly;
    CalculatedFor m_calculatedFor;
};
