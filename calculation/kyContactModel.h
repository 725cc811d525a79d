#pragma once
// The contact model of an open project: the part table, the contact nodes and
// sub-areas of every calculation net, the net set, the quadratic problems, the
// calculation settings and the calculation-outdated flag. What the
// calculation needs of the assembly (project description, holes, the current
// stage) it reads through the kyCalcAssembly it was made with. The assembly
// scene is built on it; a model made on its own (tests) gets a stand-in
// assembly.

#include "calculation/kyComplexNode.h"
#include "calculation/kySolverChoice.h"
#include "calculation/kySubArea.h"
#include "solver/kyMotionGroup.h"

#include <QString>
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
    // Sets the flag and the indicator: green when outdated, grey when not, red
    // while a run of solves (kyCalcSolveRun) is in progress, whatever the
    // run changes (running, which callers inside runs pass, says no more).
    void setCalcOutdated(bool outdated, bool running = false);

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
    int computeAllNets = 0;
    kyProblemSet* problemSet = nullptr;   // owned

    // Calculation settings.
    float lastMaxGap = 0.0f;
    float criticalGap = 0.2f;
    float defaultTangentialGap = 0.2f;
    bool refineLast = false;
    bool relativeProblem = false;
    bool solve3d = false;
    bool fastenerOrderMode = false;
    bool friction = false;
    float stiffness = 0.0f;
    kyProblemType problemType = kyPRIMAL;
    kySolverMethod solverMethod = kyASM;
    QVector<int> trialSubAreas;
    bool trialDataLoaded = false;
    bool fixTangentialInFasteners = true;
    bool fixTangentialInDrills = false;
    // The calculation-outdated flag. It reads as a bool; every setting to
    // true (by setCalcOutdated or an assignment) says that what the
    // calculation reads changed, and counts: a failed calculation is not
    // tried again while the count stays where it was (kyCalcNetSet).
    class OutdatedFlag
    {
    public:
        OutdatedFlag(bool value) : m_value(value) {}
        OutdatedFlag(const OutdatedFlag&) = delete;
        OutdatedFlag& operator=(bool value)
        {
            m_value = value;
            if (value)
                ++m_raised;
            return *this;
        }
        OutdatedFlag& operator=(const OutdatedFlag& other) { return *this = bool(other); }
        operator bool() const { return m_value; }
        // How often the flag was set so far.
        quint64 raised() const { return m_raised; }

    private:
        bool m_value;
        quint64 m_raised = 0;
    };
    OutdatedFlag calcOutdated{true};

private:
    kyCalcAssembly* m_assembly;
};
