#pragma once
// The quadratic problems of the contact model's nets (primal, dual and relative, in
// two and three dimensions) and the inputs of a solve: loads from the
// fixture forces and gravity, gaps from the initial gaps. The stiffness and
// flexibility files with their caches are read in kyProblemSetMatrices.cpp,
// the constraint maps are built in kyProblemSetConstraints.cpp.

#include "calculation/kyFrictionRecord.h"
#include "calculation/kySolverChoice.h"
#include "common/kyV3d.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <utility>
#include <vector>

class kyBackgroundTask;
class kyDenseMatrix;
struct kyDiameterGroup;
class kyContactModel;
class kyQuadraticProblem;

class kyProblemSet
{
public:
    // One solver combination of the solver test mode.
    struct TestConfiguration {
        int problemType = kyPRIMAL;
        int method = kyASM;
        bool relative = false;
    };
    // Displacements and forces of a part whose name holds "buttstrap".
    struct ButtstrapRecord {
        QString partName;
        int holeIndex = -1;
        QVector<kyV3d> displacements;
        QVector<kyV3d> forces;
    };

    explicit kyProblemSet(kyContactModel* model);
    ~kyProblemSet();
    kyProblemSet(const kyProblemSet&) = delete;
    kyProblemSet& operator=(const kyProblemSet&) = delete;

    kyContactModel* model() const { return m_model; }

    // ---- Problems.
    // The first problem with this key (net, dual 0/1, 3-D, kind 0 plain / 1
    // relative); null when none.
    kyQuadraticProblem* findProblem(int net, int dual, bool threeD, int kind) const;
    // A new primal problem of the net (owned), a free-part problem when
    // freePart is set; records the buttstrap parts.
    kyQuadraticProblem* addProblem(int net, bool threeD, bool freePart = false);
    // Builds and adds the dual problem of the net's primal problem from the
    // flexibility blocks (taken over); null when the primal problem is missing.
    // Deferred: the dual matrix is built at its first use (see
    // kyQuadraticProblem::createDualProblem).
    kyQuadraticProblem* addDualProblem(int net, bool threeD, const std::vector<kyDenseMatrix*>& flex,
                                       bool deferred = false);
    // Adds the dual problem of the net's primal problem with both its matrix
    // and its flexibility blocks left for their first use: the blocks are
    // then read by loadFlexibilityMatrices (net, first, names, threeD) in
    // the cache folder of now. Null when the primal problem is missing.
    kyQuadraticProblem* addDeferredDualProblem(int net, bool threeD, int first, const QStringList& names);
    // Adds the relative problem record (nothing computed); null without the
    // primal or the dual problem.
    kyQuadraticProblem* addRelativeProblem(int net, bool threeD);
    int problemCount() const { return m_problems.size(); }
    // Waits until every cache and state file still being written is on disk.
    void waitForCacheFiles();
    kyQuadraticProblem* problemAt(int i) const { return m_problems.at(i); }

    QVector<TestConfiguration> testConfigurations() const { return m_tests; }
    void setTestConfigurations(const QVector<TestConfiguration>& list) { m_tests = list; }
    // Solver test mode (kyProblemSetSolverTests.cpp): every test
    // configuration on every fixture set of the project folder's "fixinst/"
    // (else on the installed fixtures), one row each in "TestSolvers.csv" of
    // the project folder. A configuration whose problem the net lacks gets
    // no row (logged). False when the net or its primal problem is missing
    // or the table could not be written.
    bool runSolverTests(int netIndex, bool gapCalculation);
    static QString problemTypeName(int type);
    static QString solverMethodName(int method);
    // Node index -> position of its first entry in an unknown-node list (a
    // node is the one node of its part with its bulk-data id, so this is the
    // first position of the node with those ids).
    static QHash<int, int> firstPositions(const QVector<int>& list);
    // Below these figures a stored gap reads 0 and an approximate contact
    // force counts as 0. Each follows the net: 1e-5 (mm, daN) where its
    // largest length (initial gap, displacement, or the deformation its
    // loads give) reaches 0.1 mm and its largest load or force 100 daN,
    // 1e-4 of that length and 1e-7 of that force below.
    static double gapReadsZeroBelow(double largestLength);
    static double forceCountsBelow(double largestForce);
    // The deformation the loads of a net's primal problem give, the length
    // its solve's rounding follows: its largest load over its stiffest
    // diagonal entry (0 without loads or without its blocks).
    static double loadDeformation(const kyQuadraticProblem& P);

    // ---- Inputs of a solve.
    void resetSolutions();
    // Loads of the net's primal problem from the applied forces (and gravity
    // when the current stage has it on). False when the net or the problem
    // is missing or too small, or when the stage's load is on and a
    // calculation node has no gravity values (those before it are loaded).
    bool applyGravity(int net);
    // Why the current stage's external load, switched on, cannot be applied
    // to the net in the dimensions in force: the stage, and the first
    // calculation node that has no gravity values, with what to do. Empty
    // when the load is off or every calculation node has values.
    QString gravityRefusal(int net) const;
    // Gap vector of the net's 2-D primal problem: -initial gap per
    // constraint, written into the normal rows of its 3-D primal problem
    // too when it has one. False when the net or the 2-D problem is missing
    // or too small.
    bool loadInitialGaps(int net);
    // Stores the net's two-dimensional solution at its nodes and sub-areas:
    // gaps, displacements and contact forces (kyProblemSetResults.cpp).
    bool storeResults(int net);
    // The same for the three-dimensional solution: displacements with their
    // tangential parts, forces of the normal and tangential constraints.
    bool storeResults3D(int net);
    // ---- Forces for a target gap (kyProblemSetForces.cpp).
    // Each computation solves the net's problem in place; when it ends the
    // problems hold what the calculation left again (kySolveState), only
    // lastNodeReactions keeps the computation's reactions.
    // The force (daN) per fastener diameter group that closes the layer gaps
    // at the installed fasteners to at most delta; also the net's per-hole
    // forces, sums, maxima and counts. Empty when there is no fastener
    // constraint or the net's problem is missing.
    QVector<QPair<float, float>> computeFastenerForces(int net, float delta);
    // The force per calculation node (part index, force in N) that closes
    // every contact gap of the net to target; -1.0 reuses the last solve.
    QVector<QPair<float, float>> computeNodeForces(int net, float target);
    // Contact pressure of the net's calculation nodes: node force for gap 0
    // over the node's area in the net (0 where the area is 0).
    bool computePressure(int net);
    // Reactions of the last node-force solve.
    std::vector<double> lastNodeReactions;
    // Why the last fastener-force, node-force or pressure computation gave
    // nothing (the line the session log also holds); empty after one that
    // gave results or when no reason is known.
    QString forceFailure;
    // The computations of this kind, as their messages name them.
    enum ForceAction {
        ForcesOfRows = 0,   // "Forces": a solve with extra rows alone (the solver tests)
        FastenerForces = 1, // "Forces in fasteners"
        NodeForces = 2,     // "Forces in nodes"
        Pressure = 3        // "Pressure"
    };
    // Why the computation asked for cannot run on the net at all, before
    // anything is asked or changed (a part marked "Free"), in words that
    // name it; empty when it can.
    QString forceRefusal(int net, ForceAction action) const;
    // "<what the action computes> of net <k>", the start of every message
    // of the force computations ("Pressure of net 0").
    static QString forceSubject(int net, ForceAction action);
    // How a solve with extra rows is posed: formulation, relative flag and
    // method (the scene's settings for the force actions, a test
    // configuration for the solver test mode), and what solved it.
    struct ExtraRowSolve {
        int formulation = kyPRIMAL;
        bool relative = false;
        int method = kyASM;
        // Primal and relative problems: the interior-point and Lemke
        // methods, which give no reactions of extra rows, are replaced by
        // the active-set method (else the solve ends with the method's own
        // status). The dual formulation always takes gradient projection.
        bool replaceMethod = true;
        kyQuadraticProblem* solved = nullptr; // out: the problem solved
        int methodUsed = -1;                  // out: the method that ran
    };
    // The scene's formulation, relative flag and method.
    ExtraRowSolve sceneExtraRowSolve() const;
    // Solves the net's problem without loads on P's own rows (m + the 3-D
    // extra rows) followed by extraPairs with extraValues, each reversing a
    // row of P; the reactions of every row go to reactions. False (with the
    // reason in forceFailure and the session log) when a needed problem or
    // its matrices are missing or the solve failed.
    bool solveWithExtraRows(int net, const std::vector<std::pair<int, int>>& extraPairs,
                            const std::vector<double>& extraValues,
                            std::vector<double>& reactions, ExtraRowSolve& how);
    // Builds the matrix of the net's relative problem (asks the user). False
    // when the user declined (why left empty) or when it cannot be built
    // (why, when given, says why).
    bool createRelativeProblem(int net, bool threeD, QString* why = nullptr);
    // Why the net's dual problem (relative: its relative problem, which is
    // built from the dual one) cannot be built, in a user's words, as a
    // clause to follow "cannot be built: ": what is held, which rows depend
    // on each other, what to choose instead. Empty when it can: the net's
    // contact rows are independent. Where rows depend on each other (a
    // node between two held parts has a row to each on its one unknown)
    // the dual operator is singular.
    QString dualFormulationRefusal(int net, bool threeD, bool relative) const;
    // Relative problems built so far (a calculation refused for want of one
    // may succeed after a build).
    int relativeBuilds = 0;
    static void buildRelativeConstraintMap(int m, int e, const std::vector<int>& pairs,
                                           std::vector<std::pair<int, int>>& map);
    // The rows of a three-dimensional solve of the dual problem D with e
    // reverse tangential rows: D's own rows (its unknowns are the forces of
    // the primal rows, forward tangential rows included), then one row per
    // reverse row, which is the negative side of its forward row's force;
    // the gaps likewise (0 for the added rows).
    static void dualRows3D(const kyQuadraticProblem& D, int e, std::vector<std::pair<int, int>>& pairs,
                           std::vector<double>& gaps);
    // The rows of a three-dimensional solve of the relative problem for the
    // primal problem P with e reverse tangential rows: one per row of P (its
    // unknown is the relative displacement of that row), a reverse row
    // bounding its forward row's unknown from above.
    static std::vector<std::pair<int, int>> relativeRows3D(const kyQuadraticProblem& P, int e);

    // ---- Stiffness and flexibility (kyProblemSetMatrices.cpp).
    // 0, 1 a file cannot be read or does not match (short, wrong size, not
    // matching the net's unknowns or their order, a value that is not a
    // finite number), 3 a text file's first line gives no node count, 4 a
    // block is not positive definite. A failed read leaves the problem as it
    // was, except for 4 (found by the factorisation: the problem then holds
    // the blocks without factors). The file that failed and why are in
    // failedMatrixFile and failedMatrixReason.
    int loadRigidityMatrices(int net, int first, int end, const QStringList& names);
    QString failedMatrixFile;
    QString failedMatrixReason;
    // One flexibility matrix per block of the net's primal problem: from the
    // file list, else from a validated cache, else by inversion (cached).
    std::vector<kyDenseMatrix*> loadFlexibilityMatrices(int net, int first, const QStringList& names,
                                                        bool threeD);
    // The same with the caches in folder (a cache folder path ending in '/').
    std::vector<kyDenseMatrix*> loadFlexibilityMatrices(int net, int first, const QStringList& names,
                                                        bool threeD, const QString& folder);
    // The folder whose "calc_tmp" holds the caches; the data folder when empty.
    QString dataFolder;
    // That folder (the project's), where the reports of the solves lie;
    // empty when neither is set.
    QString projectFolder() const;
    // Its "calc_tmp/"; empty without a folder (then the stiffness is not
    // loaded, with the reason, and the reports are not written).
    QString cacheFolder() const;

    // ---- Constraint maps (kyProblemSetConstraints.cpp).
    bool buildNodeConstraintMap(int net);
    bool buildNodeConstraintMap3D(int net);
    bool collectFastenerNodes3D(int net, int count, int* destination);
    QList<int> collectFastenerNodes(int net, int& entryCount, double* values,
                                    QList<kyDiameterGroup>& groups, float offset, int* holeIndices);
    void storeButtstrapResults(int net);

    // ---- Tangential bounds of the hole interfaces (kyProblemSetHoleShifts.cpp).
    // Four bounds per interface of every hole (T1 forward, T1 reversed, T2
    // forward, T2 reversed), -1e300 where no rule applies; the report lines
    // of the fixture holes are appended to report.
    std::vector<double> holeShiftBounds(int count, double limit, QString* report) const;
    // Writes the 2-D gaps and the bounds into the gap vector of the net's
    // 3-D problem and the report into "holeShifts.txt" in the project's
    // folder (a failed write is logged; none without writeReport). False
    // without a 3-D problem.
    bool applyHoleShifts(int net, int count, double limit, bool writeReport = true);
    // After a pass: per fastener with a friction record of the current stage,
    // records the slip and decides sliding (tangential force above 0.3 times
    // ten times the normal applied force, slip inside the clearance) or
    // sticking. The clearance is the hole's diameter less the fastener's, 0
    // for a fastener wider than its hole (an interference fit holds the
    // layers where they are). A slip that is the recorded one (sameSlip, on
    // the scale of the clearance) keeps the recorded value, so that a pass
    // that meets the state it read writes it back unchanged. True when any
    // fastener switched.
    bool updateFriction(int net);
    // Fastener-order mode, after a pass: the tangential slip of the first
    // layer against the last one at the hole of the stage's last history
    // record, stored in that record (T1 as its force, T2 as its moment)
    // unless both are the values it holds (sameSlip, on their own scale).
    // False without a 3-D problem, history record or 3-D nodes; a hole
    // without both nodes is reported in a message box unless parts are fixed.
    bool recordCurrentFastenerForce(int net);
    // Whether a slip found by a pass is the recorded one: within a part in
    // 10^6 of the scale (far below what moves a bound, far above the
    // rounding of two solves of nearly the same problem).
    static bool sameSlip(double found, double recorded, double scale)
    {
        return std::fabs(found - recorded) <= 1e-6 * scale;
    }
    // What the passes of the three-dimensional solve read of the current
    // stage and write back after each pass: its friction records and the
    // two values of its last history record. A pass whose written state is
    // the one it read is the last (kyCalcNetSet::solveNet3D).
    struct PassState {
        QVector<kyFrictionRecord> records;
        bool hasHistory = false;
        double historyT1 = 0.0;
        double historyT2 = 0.0;
        bool operator==(const PassState& other) const;
        bool operator!=(const PassState& other) const { return !(*this == other); }
    };
    PassState passState() const;
    // Puts the state back: the records the passes write (the first of each
    // hole) and the last history record's values.
    void restorePassState(const PassState& state);

    // ---- Rigid motion of a buttstrap part (kyProblemSetRigidMotion.cpp).
    // Index of the buttstrap record with exactly this part name; -1 when none.
    int findButtstrapPart(const QString& name) const;
    // Removes the mean shift and the fitted rotation of the part's hole nodes
    // from the displayed displacements (per the options below) and corrects
    // the contact forces by K times the removed rigid displacement. Returns
    // the mean shift; empty without a record or a 3-D problem of the net.
    QList<kyV3d> removeRigidMotion(int part, int net);
    // Puts back the displacements and forces stored after the last 3-D solve.
    void restoreRigidMotion(int part, int net);
    // The node of the list with the shortest (below 1000) / longest (above 0)
    // tangential displacement, the earlier on ties; -1 when none.
    int minTangentialNode(const QVector<int>& list) const;
    int maxTangentialNode(const QVector<int>& list) const;
    // The constraint list of a net: (first node, second node, initial gap)
    // per distinct lower node, fixed-fixed pairs and pairs of which neither
    // node is a node of the net left out.
    struct NetConstraint {
        int node1;
        int node2;
        float initialGap;
    };
    QVector<NetConstraint> netConstraints(int net) const;
    // Number of part interfaces over the assembly's holes.
    int holeInterfaceCount() const;

    QList<ButtstrapRecord*> buttstrapParts; // owned
    bool removeShift = false;
    bool removeRotation = false;
    bool rotationAboutZOnly = false;
    bool automaticRotationCentre = true;
    int selectedButtstrap = 0;

private:
    void recordButtstrapParts();

    // The computation under way, which its messages name; the outermost
    // one holds (a pressure computes node forces: they stay the pressure's).
    ForceAction m_forceAction = ForcesOfRows;
    struct ForceActionScope {
        ForceActionScope(kyProblemSet* set, ForceAction action);
        ~ForceActionScope();
        kyProblemSet* set;
        ForceAction before;
    };

    kyContactModel* m_model;
    QVector<kyQuadraticProblem*> m_problems; // owned
    QVector<TestConfiguration> m_tests;
    // Writers of the flexibility caches still under way (owned).
    std::vector<kyBackgroundTask*> m_cacheWriters;
};
