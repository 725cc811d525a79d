#pragma once
// The contact model's calculation nets: the default net (index 0), the further nets in
// order of addition, and the order in which they are shown and solved. The net
// set owns and deletes its nets. The calculation driver comes with the contact
// calculation.

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class kyCalcNet;
class kyQuadraticProblem;
class kyContactModel;
class kyFreePartSceneData;

class kyCalcNetSet
{
public:
    explicit kyCalcNetSet(kyContactModel* model);
    ~kyCalcNetSet();
    kyCalcNetSet(const kyCalcNetSet&) = delete;
    kyCalcNetSet& operator=(const kyCalcNetSet&) = delete;

    // Takes ownership of the default net (a previous one is deleted).
    void setDefaultNet(kyCalcNet* net);
    kyCalcNet* defaultNet() const { return m_defaultNet; }
    // Appends a further net (owned) and its position to the order.
    void addNet(kyCalcNet* net);
    // The order becomes 0 .. n-1.
    void resetOrder();
    // Puts the net of list index `net` at order position `position`; false
    // (nothing changed) when either is outside the further nets.
    bool setOrderAt(int position, int net);
    // Number of further nets.
    int netCount() const { return m_nets.size(); }
    // The further net at order position i; null outside the order.
    kyCalcNet* netAt(int i) const;
    // The net of index k: the default net for 0, further net k-1 otherwise; null when none.
    kyCalcNet* netByIndex(int k) const;
    // The first net in set order whose active flag is set, else the default net.
    kyCalcNet* currentNet() const;
    const QVector<int>& order() const { return m_order; }
    kyContactModel* model() const { return m_model; }

    // ---- Calculation (kyCalcNetSetRun.cpp).
    // Solves the default net and the further nets (active ones, or all with
    // the model's compute-all flag) and writes each net's gap file
    // "<data>/calc_gap/calc<run>_net<k>.dat"; clears the outdated flag when
    // every net was solved. A run solves unless every one of these nets
    // holds the results of the inputs in force (solvedNetsCurrent). False
    // at the first net that fails. A run that failed is not tried again
    // while nothing changed: until the inputs change or a calculation is
    // asked for anew (kyContactModel::OutdatedFlag), computeNets gives the
    // same outcome at once, solving nothing and showing no box again.
    bool computeNets();
    // Whether the last computeNets gave the kept outcome of an earlier run
    // (it solved nothing and said nothing).
    bool lastRunRepeated() const { return m_runRepeated; }
    // Whether the results stored for the net of this index come from a
    // solve of the inputs as they stand: the outdated flag is clear and the
    // net was solved since the inputs last changed (in the last run of
    // computeNets, or by the last solve outside one).
    bool resultsCurrent(int netIndex) const;
    // The indexes of the nets resultsCurrent counts as solved, for a run
    // over trial inputs that keeps the results and puts them back, with the
    // nets they belong to, when it leaves the inputs as they were.
    const QVector<int>& currentNetIndexes() const { return m_currentNets; }
    void setCurrentNetIndexes(const QVector<int>& nets) { m_currentNets = nets; }
    // The nets a run of computeNets solves, in the order it solves them:
    // the default net (null when there is none), then the further nets that
    // are active, or all of them with compute-all.
    QVector<const kyCalcNet*> netsARunSolves() const;
    // Whether the nets solved since the results were last found out of date
    // are exactly those a run solves now (netsARunSolves); with the outdated
    // flag clear, the results of all of them are current.
    bool solvedNetsCurrent() const;
    // Which results the nets hold: a value of its own for each solve that
    // may have stored results (a failed one too), and the value the kept
    // results had when a run over trial inputs puts them back. Equal values
    // mean that the nodes hold the same results.
    quint64 resultsStamp() const { return m_resultsStamp; }
    void setResultsStamp(quint64 stamp) { m_resultsStamp = stamp; }
    // A value of its own for results that replace those held.
    void newResultsStamp() { m_resultsStamp = ++m_lastStamp; }
    // Solves one net and stores its results; nothing is stored when the
    // solve fails (lastMessage then names the net and the reason).
    bool solveNet(kyCalcNet* net);
    // The passes of the three-dimensional solve of a net (kyCalcNetSetRun.cpp);
    // with R the relative formulation.
    bool solveNet3D(kyCalcNet* net, kyQuadraticProblem* P, kyQuadraticProblem* D, kyQuadraticProblem* R);
    // The solve of a net with a freely moving part (kyCalcNetFreePart.cpp):
    // inputs, the free-part loop, and the results stored only on success.
    bool solveFreePartNet(kyCalcNet* net);
    // What the free-part loop needs of the model for a net: the nodes'
    // positions, normals, parts and layers, and the parts' motion groups.
    static kyFreePartSceneData freePartSceneData(const kyContactModel& model, const kyCalcNet& net);
    // Quick re-solve of the current net between the steps of the
    // arrangement tools.
    void solveCurrentNet();
    // Outcome of the last solve or run: Solved, SolvedWithUnattached (the
    // fixtures in unattachedFixtures got no load), Failed (lastMessage),
    // FrictionCapReached (the 3-D friction passes stopped on their cap; the
    // results of the last pass are stored, lastMessage says which net) or
    // Stopped (a Stop ended a solve: nothing of that net was stored, the
    // results stay out of date, and the next run solves again).
    enum RunStatus { Solved = 0, SolvedWithUnattached = 1, Failed = 2, FrictionCapReached = 3, Stopped = 4 };
    // The text of a run that a Stop ended while it solved net i.
    static QString stoppedText(int net);
    // The friction passes of the nets listed (net index, passes run) stopped
    // on their cap without settling: "Net 0: the friction passes stopped
    // after 1 pass without settling; ..." for the solve of one net, with
    // run set "The friction passes stopped without settling in net 0 (after
    // 30 passes) and net 1 (after 1 pass); ..." for a run, whatever the
    // count of nets.
    static QString frictionCapText(const QVector<QPair<int, int>>& nets, bool run);
    RunStatus lastStatus = Solved;
    QString lastMessage;
    // The friction cap of the last run of computeNets, when that run solved
    // and a net's passes stopped on it (frictionCapText); empty otherwise,
    // so that a run that solves nothing does not say it again.
    QString frictionCapMessage;
    // One entry per fixture, "NAME (stage position T)": a fixture that no
    // net could attach is listed once, and fixtures of one name each.
    QStringList unattachedFixtures;
    // The warning a run that solved without the loads of these fixtures
    // gives (on standard error in a batch run and in the session log); it
    // counts the fixtures and names the first ten.
    static QString unattachedWarning(const QStringList& names);
    // Folder of "calc_gap"; the data folder when empty.
    QString dataFolder;

    // Index of the net whose monitor points are loaded.
    int monitorNet = 0;
    // Number of calculation runs so far.
    int runCounter = 0;
    // Number of net solves done so far (each solveNet that solved).
    int solveCounter = 0;

    // ---- Runs of many solves over one project (a gap cloud verified,
    // forces over a cloud, an arrangement; kyCalcSolveRun opens and closes
    // one). Between beginSolveRun and the matching endSolveRun (they nest):
    // a primal active-set solve of a net starts from the active set of the
    // net's previous solve in the run (the same optimum, reached in a few
    // steps); computeNets writes no gap files in "calc_gap" (the run writes
    // its own reports); the solver state that a later refine-last solve
    // starts from is written once, when the outermost run ends, from the
    // last solve of each net instead of after every solve.
    void beginSolveRun();
    void endSolveRun();
    bool inSolveRun() const { return m_runDepth > 0; }

private:
    // The gap files of a run being written (kyCalcNetSetRun.cpp).
    struct GapFileWrites;
    // During a run: formats the net's gap file for its write (beside the
    // next net's solve, or when the run ends); every write is done before
    // the run returns.
    void startGapFile(kyCalcNet* net);
    // computeNets without the kept outcome; solve: the run solves (else it
    // only writes the gap files of the results held); inputs: the inputs in
    // force as the run found them (kyContactModel::calculationInputDigest).
    bool computeNetsAnew(bool solve, const QByteArray& inputs);
    // solveNet once the outdated flag asks for a solve.
    bool solveOutdatedNet(kyCalcNet* net);
    // Why the net cannot be solved with the scene's settings, found before
    // anything is changed (empty when it can be tried); warn is set when
    // the reason is also shown in a warning box.
    QString solveRefusal(const kyCalcNet* net, bool* warn) const;
    // A box that says why a net was refused or failed: shown at once, or
    // during a run of computeNets held and shown once the run's progress
    // window has closed (showHeldWarnings, at the run's end: the outermost
    // run of nested ones shows them).
    void warnUser(const QString& text);
    void showHeldWarnings();

    kyContactModel* m_model;
    GapFileWrites* m_gapWrites = nullptr;
    // Runs of computeNets in progress that hold the boxes, and the boxes
    // held.
    int m_holdWarnings = 0;
    QStringList m_heldWarnings;
    // The open runs, the problems solved in them (compared, never followed)
    // and the nets whose solver state is to be written when they end.
    int m_runDepth = 0;
    QVector<const kyQuadraticProblem*> m_runSolved;
    QVector<int> m_runStateNets;
    // Indexes of the nets solved since the inputs last changed (see
    // resultsCurrent), and whether a run of computeNets collects them.
    QVector<int> m_currentNets;
    bool m_collectingNets = false;
    // Whether the run of computeNets in progress solves.
    bool m_runSolves = false;
    // Whether the net being solved comes after the first net of a run of
    // computeNets: its three-dimensional passes start from the friction
    // state the first net settled on and leave it as they found it.
    bool m_laterNetOfRun = false;
    // Whether the passes of a net left another friction state than they
    // found (the state they settled on), since the last run or quick solve
    // began.
    bool m_passStateMoved = false;
    // The passes the last three-dimensional solve of a net ran.
    int m_lastPasses = 0;
    // See resultsStamp; the last value handed out.
    quint64 m_resultsStamp = 0;
    quint64 m_lastStamp = 0;
    // The session log said once that the relative formulation keeps no
    // solver state.
    bool m_relativeStateNoted = false;
    // The last run of computeNets that failed, kept while the outdated
    // flag's count stays at m_failedAt and the inputs (m_failedInputs) are
    // the same: its message.
    bool m_failureKept = false;
    bool m_runRepeated = false;
    quint64 m_failedAt = 0;
    QByteArray m_failedInputs;
    QString m_failedMessage;
    kyCalcNet* m_defaultNet = nullptr;
    QVector<kyCalcNet*> m_nets;
    QVector<int> m_order;
};
