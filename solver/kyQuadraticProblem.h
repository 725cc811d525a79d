#pragma once
// One contact problem of a calculation net as a convex quadratic program:
//
//   minimise 1/2 x'Kx + f'x  subject to  x[first_k] - x[second_k] >= b_k,
//
// k = 0 .. m-1, with -1 on a side marking that side fixed (its term absent).
// K is symmetric positive definite and block diagonal, one block per part.
// One record serves the primal, dual and relative formulations.
//
// Status of the last solve (the calculation driver resets it to 0 before
// every solve, warns for 1 and 3 to 8 and says 9 as stopped):
//   0  solved
//   1  interior-point method: a primal or relative problem of more than one part
//   3  interior-point method: not converged
//   4  gradient-projection method: not converged
//   5  the solve failed: the active-set method stopped at its iteration
//      limit, stagnated or met a constraint it cannot satisfy (asmResult
//      tells which), the factors are missing or not positive definite, or
//      the result is not finite
//   6  Lemke's method: the problem is not the dual problem
//   7  Lemke's method: not converged
//   8  a solve with extra constraint rows by a method that takes none (only
//      the active-set and gradient-projection methods do): nothing solved
//   9  the solve was stopped (kySolveStop): no answer, and no failure of
//      the problem either
// Every method ends by checking the answer it hands back against the
// optimality conditions (kySolutionCheck); an answer that fails the check
// gets the method's failure status (3, 4, 5 or 7), never 0.
//
// Cache files: the binary matrix files of kyDenseMatrix. A factor file is
// trusted only when its header and length match the problem and its
// fingerprint file (the factor file's name + ".fp") matches the blocks it
// was computed from; otherwise the factors are computed again. State files
// (current factors, active set, active multipliers) are written whole
// through temporary files.
//
// Factor storage: the factors of the blocks are kept in a compact form, the
// lower triangles of the diagonal blocks only (both factors are zero
// elsewhere). The full layouts chol (packed, order n) and ichol (n x n) are
// built from it when a solver that works on them asks (ensureFullFactors);
// a solver that rotates them marks them transformed, and loadFactors then
// refills them from the compact form. The factor files are written from and
// read into the compact form; their format is that of the full layouts.

#include "kyDenseMatrix.h"
#include "kySolveFailure.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class kyBackgroundTask;
class kyDenseMatrix;
class kyFlexibilitySource;
class kyFlexActiveSet;
class kyStopFlag;

typedef std::pair<int, int> kyConstraintPair;
typedef std::vector<kyConstraintPair> kyPairList;

enum kyProblemStatus {
    kyStatusSolved = 0,
    kyStatusIpmManyParts = 1,
    kyStatusIpmNotConverged = 3,
    kyStatusGpmNotConverged = 4,
    kyStatusFailed = 5,
    kyStatusLemkeNotDual = 6,
    kyStatusLemkeNotConverged = 7,
    kyStatusNoExtraRows = 8,
    kyStatusStopped = 9
};

// Result of the active-set loop as kept in kyQuadraticProblem::asmResult.
enum kyAsmResult {
    kyAsmSolved = 0,
    kyAsmIterationLimit = 1,
    kyAsmStagnation = 2,
    kyAsmInfeasible = 3,
    kyAsmNoFactors = 4,
    kyAsmNotFinite = 5,
    kyAsmCheckFailed = 6, // the answer failed the optimality check
    kyAsmStopped = 7      // a Stop ended the loop (kySolveStop)
};

class kyQuadraticProblem
{
public:
    kyQuadraticProblem();
    virtual ~kyQuadraticProblem();

    kyQuadraticProblem(const kyQuadraticProblem&) = delete;
    kyQuadraticProblem& operator=(const kyQuadraticProblem&) = delete;

    // The first k < m with pairs[k] == (i, j) in that order, else -1.
    int findConstraint(int i, int j) const;

    // Factorises the blocks into the compact form (the full layouts are
    // dropped), writes both files and stores both names. Returns 0, or
    // 108 when a block is not positive definite (or not finite): then no file
    // is written, stale files of these names are removed, and the factors
    // are marked unusable so that solves report status 5.
    // Each file goes through a temporary file and a rename, its fingerprint
    // after it. From order 256 on they are written on a thread of their own
    // from the compact form while the caller goes on; every operation of
    // this class that reads or replaces the factors, every matrix-file read
    // of the same names and the destructor wait for them.
    // With stoppable, a Stop taken between its pieces (kyStopFlag) ends it
    // within a panel or so: kyFactorStopped (kyBlockCholesky.h), the problem
    // without factors, nothing written (files of these names are left as
    // they were: they stand only with a matching fingerprint).
    int factorizeBlocks(QString cholFileName, QString icholFileName, bool stoppable = false);

    // Waits until the factor files of the last factorizeBlocks and the state
    // files of saveInitialState are written, and the cache write that a
    // stopped build of the dual operator left behind has ended (at once
    // when none are pending).
    void waitForFactorFiles();

    // Restores the initial factors. With the compact form in memory nothing
    // is read: full layouts that a solve transformed are refilled from it,
    // untransformed ones (or none) are left as they are. Without it the
    // compact form is read from cholFile and icholFile (full layouts that
    // existed are rebuilt from it). False when a file is missing, does not
    // match the problem or holds non-zero entries outside the diagonal
    // blocks (the factors are then left as they were).
    bool loadFactors();

    // Builds chol and ichol from the compact form when they do not exist.
    // True when both exist afterwards.
    bool ensureFullFactors();
    // Marks chol and ichol as changed by a solve (rotations, a merged
    // layout): loadFactors refills them and the state files are written
    // from them.
    void markFactorsTransformed();
    // Whether factors are in memory (compact form or full layouts).
    bool hasFactors() const;
    // Drops the factors (compact form and full layouts).
    void releaseFactors();
    // Number of the compact form in memory: a new one for every
    // factorisation or read (0: none).
    uint64_t factorGeneration() const { return m_factorGeneration; }
    // How often the full layouts were filled from the compact form.
    int64_t fullFactorBuilds() const { return m_fullBuilds; }
    // Bytes held by the factors (compact form and full layouts).
    int64_t factorBytes() const;

    // Stores the names and takes the factors from them when they match this
    // problem's blocks (headers, lengths and fingerprints); otherwise
    // factorises the blocks and writes the files. Factors that cost less to
    // compute than to read are computed in memory and no file is written
    // for them (no open would read it): stale files of these names are
    // removed, matching ones left. Returns 0 or 108 as factorizeBlocks.
    int setFactorFiles(QString cholFileName, QString icholFileName);
    // Writes the factor files of the compact form (and waits for them) when
    // they do not hold it: for a solver that reads them. A Stop ends the
    // waits (kySolveStop::seen; the write goes on, and the next wait for it
    // waits): the solver then ends stopped.
    void ensureFactorFiles();
    // Whether cholFile and icholFile hold the factors of the blocks in
    // memory (headers, lengths, fingerprints), with no write of them under
    // way.
    bool factorFilesCurrent() const { return !m_factorWriter && factorFilesMatch(cholFile, icholFile); }
    // Hands sink, in pieces, the bytes of a factor file of the initial
    // factors (the packed Cholesky factor, or the inverse factor), as the
    // factor cache holds them, made from the compact form without waiting
    // for or reading the cache. False, without calling sink, when the
    // compact form does not factor the current blocks; false too when sink
    // refuses a piece.
    bool emitInitialFactorFile(bool packed, const std::function<bool(const char*, int64_t)>& sink) const;
    // How many operations of the factorisation cost as much as reading one
    // byte of a factor file (250 by default): decides whether a factor cache
    // is written and read at all.
    static void setFactorOpsPerByteRead(double ops);

    // Writes the current active set and multipliers as the state files of
    // saveState, on a thread of its own; the current factors are the initial
    // ones (the compact form), whose files are not written again: files of
    // the two factor names are removed, and loadState takes the compact
    // form for them. Files that already hold exactly these bytes are left
    // alone. The names become the current names at once. Everything that reads or writes these files here
    // (loadState, saveState, matrix-file reads, the destructor) waits for the
    // write. A failed write is reported when it is waited for: its errors go
    // to the session log and the current names are cleared, as after a
    // failed saveState. Without the compact form the state is written at
    // once by saveState; its result is returned (true when started).
    bool saveInitialState(QString cholName, QString icholName, QString actName, QString residName);

    // As saveState, but the files are written on a thread of its own (the
    // factors, when a solve transformed them, from copies of the full
    // layouts taken here), so the caller may go on solving. The names
    // become the current names at once; readers and writers of them wait as after saveInitialState, and
    // a failed write is reported in the same way. States of order below 256
    // (or that saveState would refuse) are written at once by saveState,
    // whose result is returned; otherwise true (started).
    bool saveStateInBackground(QString cholName, QString icholName, QString actName, QString residName);

    // Waits for the state files of saveInitialState or saveStateInBackground;
    // false when that write failed (reported once, at the first wait).
    bool waitForStateFiles();

    // Writes the current factors, the active set and the active multipliers.
    // A non-empty name replaces the stored current name. The four files are
    // written to temporary files first and renamed only when all were
    // written, so a failure leaves the previous state whole. False on failure.
    // Factors that are the compact form's, untransformed, are the initial
    // ones: they are not written again (files of the factor names are
    // removed, and loadState takes the compact form for them); neither are
    // an unchanged active set and multipliers.
    bool saveState(QString cholName, QString icholName, QString actName, QString residName);

    // Reads the state back (an empty name means the stored current name).
    // Every file is checked (factor headers and lengths, a count no larger
    // than the constraints and the variables, every index a constraint,
    // the multiplier file's length) before anything is changed: on failure
    // the problem is left as it was and false is returned. Factors that this
    // problem's last state took from its compact form (as above) are not
    // read: they are the compact form's; so are the factors of a state
    // without factor files (both absent), when this problem has a compact
    // form of that order.
    bool loadState(QString cholName, QString icholName, QString actName, QString residName);
    // Only the active set of the current state (checked as loadState checks
    // it), as the start of a warm solve; the multipliers and factors stay as
    // they are. False, changing nothing, when there is none or it does not
    // fit.
    bool loadSavedActiveSet();

    // Dual or relative problem only: loads the operator matrices and the
    // factors from their files. False for a primal problem or when a file
    // is missing or does not match. A deferred dual build that a Stop ended
    // keeps nothing (false): the next call builds it whole.
    bool loadCachedMatrices();

    // Deletes every block and both factors.
    void clearMatrices();

    // Largest of the stationarity residual max|Kx + f - Nu|, the
    // complementarity max|s_k u_k| and the deepest violation; forces may be
    // null (then taken from the active set).
    double computeResidual(const kyPairList& pairList, const std::vector<double>& gapVector,
                           const std::vector<double>& x, const std::vector<double>* forceVector,
                           int extra);

    // Dual problem: x = -a F v with v = f / a - N lambda (flexBlocks).
    // After a Stop seen (kySolveStop) x is left unfinished: the solve
    // then ends stopped, without an answer.
    void forcesToDisplacements(const kyPairList& pairList, const std::vector<double>& forceVector,
                               const std::vector<double>& loadVector, double a,
                               std::vector<double>& x, int extra);

    // Entries 0 .. m + extra - 1 set to 0, then activeSet[i] to activeValues[i].
    void scatterActiveForces(std::vector<double>& forceVector, int extra);

    // Recomputes activeValues from the gradient Kx + f.
    void activeForcesFromGradient(const kyPairList& pairList, int extra);

    // Active-set method on this problem (the primal problem, its relative
    // problem or the dual problem); primal and dual give the primal problem
    // (whose solution receives the displacements) and the dual problem
    // (whose flexibility blocks turn forces into displacements; may be null
    // or without flexibility blocks for a primal solve, which then keeps
    // the loop's x).
    void solveAsm(kyQuadraticProblem* primal, kyQuadraticProblem* dual, bool warmStart);

    // Active-set solve with extra constraint rows: pairList and rhs hold
    // m + extra entries. Method 0 is the active-set method; method 2 hands
    // over to the gradient-projection method; any other method solves
    // nothing: status 8, with the active set and forces emptied, so that no
    // answer of an earlier solve is read as this one's.
    void solveWithExtraConstraints(kyQuadraticProblem* primal, kyQuadraticProblem* dual, int extra,
                                   const kyPairList& pairList, const kyPairList& primalPairList,
                                   const std::vector<double>& rhs,
                                   const std::vector<double>& primalGapVector, int method,
                                   bool threeD);

    // Whether the data a solver reads fits together: the block sizes add up
    // to the problem's size and every block is there and that large, the
    // loads hold an entry per unknown, and the first count pairs and
    // right-hand sides exist with every side -1 or an unknown of this
    // problem, and the last factorisation of the operator did not fail
    // (factorStatus 0). Every solver asks this before it starts and refuses the
    // problem with a status when the answer is false; the first fault found
    // goes to the session log under the method's name.
    bool checkSolverInput(int count, const kyPairList& pairList, const std::vector<double>& rhs,
                          const char* method);
    // Whether pairs in the unknowns of the primal problem (the first count
    // of them, or all when fewer) address its unknowns, and its loads have an
    // entry per unknown: what a solve reads when it turns reactions into
    // the primal displacements or checks them. True without a primal problem; logs the
    // first fault found.
    static bool checkPrimalPairs(const kyQuadraticProblem* primal, const kyPairList& pairList,
                                 int count, const char* method);
    // Whether the first count pairs of the list have every side -1 or an
    // unknown below size; bad receives the first constraint that does not.
    static bool pairsWithin(const kyPairList& pairList, int count, int size, int* bad = nullptr);

    // Fingerprint of the blocks (sizes and lower triangles) that the cache
    // files are checked against; 0 once cancel is set (its caller drops it).
    uint64_t blocksFingerprint(const std::atomic<bool>* cancel = nullptr) const;
    // Whether the factor files of these names hold the factors of blocks of
    // this problem's sizes with fingerprint fp (headers, lengths and
    // fingerprint files); the blocks need not be in memory.
    bool factorFilesHold(const QString& cholName, const QString& icholName, uint64_t fp) const;

    // The active-set method works on the flexibility K^-1 of the blocks,
    // computed from the inverse factor at the first solve and kept with the
    // state of the last solve until the blocks or the factors are replaced
    // (factorisation, a factor read, clearMatrices). Code that replaces them
    // by other means calls this.
    void dropFlexibility();

    // The entry points of the other formulations and solvers (dual and
    // relative problems, Lemke's, gradient-projection and interior-point
    // methods) are added here with those solvers.

    int netIndex = -1;
    int partCount = 0;
    std::vector<int> blockSizes;
    std::vector<int> primalBlockSizes;
    std::vector<kyDenseMatrix*> blocks;
    std::vector<double> loads;
    kyPairList pairs;
    kyPairList primalPairs;
    std::vector<double> gaps;
    // The full layouts of the factors: null until ensureFullFactors builds
    // them from the compact form (or a solver sets its own, as the merged
    // layout of a free part does).
    kyDenseMatrix* chol = nullptr;
    kyDenseMatrix* ichol = nullptr;
    std::vector<double> solution;
    std::vector<double> forces;
    std::vector<double> activeValues;
    std::vector<int> activeSet;
    int extraCount = 0;
    int primalEntryCount = 0;
    int primalSize = 0;
    int relativeKind = 0;
    QString matrixFile;
    QString cholFile;
    QString icholFile;
    QString currCholFile;
    QString currIcholFile;
    QString currActFile;
    QString currResidFile;
    std::vector<kyDenseMatrix*> flexBlocks;
    int dualFlag = 0;
    bool is3D = false;
    int size = 0;  // n, the number of variables
    int cnum = 0;  // m, the number of constraints
    double* dualWork = nullptr;  // allocated with new[], released with the problem
    int status = 0;

    // Outcome of the last active-set solve (kyAsmResult) and, for
    // kyAsmInfeasible, the constraint that could not be satisfied.
    int asmResult = kyAsmSolved;
    int asmFailedConstraint = -1;
    // Constraints selected by the last active-set solve, and its rows.
    int asmIterations = 0;
    int asmRows = 0;
    // Steps (inner iterations) of the last gradient-projection solve.
    int gpmSteps = 0;
    // Why the last solve failed, where more is known than its status says
    // (kySolveFailure records and clears it).
    kySolveFailure failure;
    // 0 when chol and ichol factor the operator, 108 after a failed
    // factorisation.
    int factorStatus = 0;
    // How many writes of the solver state (saveState, saveStateInBackground,
    // saveInitialState) were asked for: tells whether the state files were
    // replaced since a given moment.
    uint64_t stateSaves = 0;

private:
    // The active list of a state file, checked (see loadState).
    static bool readActiveList(const QString& name, int n, int m, std::vector<int>& list);
    struct FileStamp {
        QString name;
        int64_t size = -1;
        int64_t inode = 0;
        int64_t mtime = 0;
        int64_t ctime = 0;
    };
    static FileStamp stampOf(const QString& name);
    static bool sameStamp(const FileStamp& a, const FileStamp& b);
    // fp: blocksFingerprint() of the blocks the factors come from.
    void startFactorFiles(int64_t n, uint64_t fp);
    // Cholesky and inverse factor of the blocks into a new compact form (the
    // full layouts dropped); 0 or 108 (factorStatus set, nothing written).
    // With stoppable, kyFactorStopped after a Stop taken: no factors kept.
    int computeFactors(bool stoppable = false);
    void removeFactorFilesAfterFailure(const QString& cholName, const QString& icholName);
    // Whether files of these names hold this problem's factors (headers,
    // lengths, fingerprints).
    bool factorFilesMatch(const QString& cholName, const QString& icholName) const;
    // Whether computing the factors is expected to take less than reading them.
    bool factorisingIsCheaper() const;
    // Reads both files into a new compact form (dropping the full layouts);
    // false, with nothing changed, on any mismatch, and when a Stop is seen
    // during the read (kySolveStop::seen).
    bool readFactorFiles(const QString& cholName, const QString& icholName, bool checkFingerprint);
    // An empty state file name stands for the current state file of that kind.
    void currentStateNamesForEmpty(QString& cholName, QString& icholName, QString& actName,
                                   QString& residName) const;
    void solveFinish(int loopResult, int failedConstraint);
    // The active-set solver with the flexibility of this problem's blocks
    // (computed here when not kept); null when the factors are not usable.
    kyFlexActiveSet* flexActiveSet();
    kyFlexActiveSet* m_flex = nullptr;
    uint64_t m_flexGeneration = 0;  // the factorisation F came from
    bool readyForAsm(int constraintCount, const kyPairList& pairList,
                     const std::vector<double>& rhs);

    // The compact form of both factors: the lower triangles of the diagonal
    // blocks of the orders m_initBlockSizes (empty: no compact form), each
    // row by row. Replaced as a whole, never edited: background writers read
    // it, and everything that replaces it waits for them first.
    kyDenseMatrix::Storage m_initChol;
    kyDenseMatrix::Storage m_initIchol;
    std::vector<int> m_initBlockSizes;
    uint64_t m_factorGeneration = 0;
    uint64_t m_lastGeneration = 0;  // the last number given out
    bool m_fullTransformed = false;  // chol and ichol differ from the compact form
    int64_t m_fullBuilds = 0;
    bool hasCompactFactors() const { return !m_initBlockSizes.empty(); }
    // Whether the compact form factors the current blocks (the active-set
    // solve then needs no full layouts: its flexibility comes from it).
    bool compactFactorsBlocks() const
    {
        return hasCompactFactors() && m_initBlockSizes == blockSizes && factorStatus == 0;
    }
    int64_t compactOrder() const;
    // Fills existing chol and ichol of the right shapes from the compact form.
    void fillFullFromCompact();
    // Whether the current factors to be written are the compact form's.
    bool writesFromCompact() const;
    // Writes the initial factor files from the compact form (null when
    // nothing is pending).
    kyBackgroundTask* m_factorWriter = nullptr;
    // Set to call that write off: it ends at its next row, without putting
    // its files in place or their fingerprints (null when none is pending).
    std::shared_ptr<std::atomic<bool>> m_factorFilesCalledOff;
    void callOffFactorFiles();
    // Writes the state files of saveInitialState or saveStateInBackground
    // (null when nothing is pending); its errors, set by the writer and read
    // after waiting for it.
    kyBackgroundTask* m_stateWriter = nullptr;
    QString m_stateWriteErrors;
    // The factor files of the last state written: their names and stamps,
    // and the generation of the compact form they hold (0: not the compact
    // form's, or unknown).
    struct StateFactorRecord {
        FileStamp chol;
        FileStamp ichol;
        uint64_t generation = 0;
        // The factors were the compact form's and were not written.
        bool notWritten = false;
    };
    StateFactorRecord m_stateFactors;
    StateFactorRecord m_pendingStateFactors;  // of the write under way
    // Whether the state's factors of these names are the compact form's
    // (written from it and untouched since, or not written at all).
    bool stateFactorsAreCompact(const QString& cholName, const QString& icholName) const;
    void recordStateFactors(const QString& cholName, const QString& icholName, uint64_t generation,
                            bool notWritten);
    // Whether a state file name is one of the initial factor files.
    bool stateNamesAreFactorFiles(const QString& cholName, const QString& icholName) const;

    // ---- Dual and relative formulations, Lemke, gradient projection and
    // ---- interior point (kyQuadraticProblemDual.cpp, kyLemkeSolver.cpp,
    // ---- kyGpmProblem.cpp, kyIpmSolver.cpp).
public:
    // Builds the dual problem of this primal problem with the flexibility
    // blocks F_b = K_b^-1 (one per part, owned by the new problem) and
    // caches its matrix and factors; the caller owns the result.
    // With deferred set, nothing is computed or read here: the matrix and
    // its factors are built (or taken from a valid cache) at the first
    // loadCachedMatrices, which then keeps them in memory and reports a
    // failure as it would report missing files.
    kyQuadraticProblem* createDualProblem(const std::vector<kyDenseMatrix*>& flexibilityBlocks,
                                          bool deferred = false);
    // True while the build of a deferred dual problem is still to come.
    bool dualBuildPending() const { return m_dualBuildPending; }
    // The flexibility blocks: a dual problem's own (flexBlocks), a relative
    // problem's those of its dual problem. When a source was set and the
    // blocks were not read yet, they are read from it here, once. Empty when
    // the problem has none, and after a read that a Stop ended (the source
    // then stays, and the next call reads them whole).
    const std::vector<kyDenseMatrix*>& flexibility();
    // Hands the reading of the flexibility blocks to source (owned by this
    // problem from now on): the first flexibility() reads them.
    void setFlexibilitySource(kyFlexibilitySource* source);
    // True while the flexibility blocks are still to be read from a source.
    bool flexibilityPending() const { return m_flexSource != nullptr; }
    // The relative problem record of this primal problem (null when this
    // problem is itself relative); nothing is computed.
    kyQuadraticProblem* createRelativeProblem(kyQuadraticProblem* dual);
    // Computes and caches the relative rigidity matrix and its factors,
    // after asking the user. False when declined, when this problem is
    // relative, or when the build failed or was stopped (kySolveStop:
    // relativeBuildResult kyFactorStopped; nothing of it is kept).
    // started is called once the user agreed, before the work begins (the
    // caller opens the Stop of the build there).
    bool buildRelativeMatrix(kyQuadraticProblem* relative, kyQuadraticProblem* dual,
                             const std::function<void()>& started = {});
    // The load vector of the dual or relative formulation from the primal
    // loads f and gap vector b.
    void computeRelativeGaps(const std::vector<double>& primalLoads,
                             const std::vector<double>& primalGaps);
    // Lemke's method (dual problem only; status 6 otherwise, 7 when it does
    // not converge or ends on a ray).
    void solveLemke(kyQuadraticProblem* primal, kyQuadraticProblem* dual);
    // Gradient projection (status 4 when it does not converge).
    void solveGpm(kyQuadraticProblem* primal, kyQuadraticProblem* dual, const kyPairList& pairList,
                  const kyPairList& primalPairList, const std::vector<double>& gapVector,
                  const std::vector<double>& primalGapVector, int extra);
    // Interior point (status 1 for a primal or relative problem of several
    // parts, 3 when it does not converge, 5 when it cannot run).
    void solveIpm(kyQuadraticProblem* primal, kyQuadraticProblem* dual);

    // Result of the last relative build: 0, 106 when the inversion failed,
    // 108 when its factorisation did, kyFactorStopped when a Stop ended it
    // (nothing of it kept).
    int relativeBuildResult = 0;

    // X = K_b^-1 of block b from the compact inverse factor (X sized by the
    // caller). False without the compact form. With a stop flag, a Stop
    // taken ends it with the flag raised and X unfinished (kyStopFlag).
    bool flexibilityFromFactors(int b, kyDenseMatrix& X, kyStopFlag* stop = nullptr) const;
    // The same for every block b with X[b] not null (X holds one entry per
    // block), all computed together: the same bits as one by one.
    bool flexibilityFromFactors(const std::vector<kyDenseMatrix*>& X, kyStopFlag* stop = nullptr) const;
    // The same from the live inverse factor, for a caller that knows it is
    // still the one of the last factorisation (no solve has updated it):
    // needs no kept copy. False when there is no inverse factor of this
    // layout or X is not of the block's order.
    bool flexibilityFromInverseFactor(int b, kyDenseMatrix& X) const;

private:
    // Computes the dual operator and caches it with its factors; keepInMemory
    // leaves matrix and factors in place (deferred build), else they are
    // dropped. True when the cache (or memory) holds a usable operator.
    bool buildDualMatrix(bool keepInMemory);
    bool m_dualBuildPending = false;
    // The write of the dual operator's cache that a stopped build left
    // behind, called off (null when none): the next build waits for it
    // (it ends at its next piece), and so does waitForFactorFiles.
    kyBackgroundTask* m_operatorWriter = nullptr;
    // Waits for it unless a Stop is seen meanwhile (false then).
    bool waitForOperatorWriter();
    // Reads the flexibility blocks at their first use (null once read).
    kyFlexibilitySource* m_flexSource = nullptr;
    // The dual problem whose flexibility blocks a relative problem uses.
    kyQuadraticProblem* m_flexOwner = nullptr;
};
