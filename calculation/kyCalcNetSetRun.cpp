// The calculation run: every net's problem gathered from the fixtures,
// gravity and initial gaps, solved by the chosen formulation and method, and
// stored at the nodes only when the solve succeeded.

#include "kyCalcNetSet.h"

#include "kyCalcAssembly.h"
#include "kyCalcNet.h"
#include "kyContactModel.h"
#include "kyProblemSet.h"
#include "kySolveFailureText.h"
#include "kySolveWatch.h"
#include "kySubArea.h"

#include "common/kyCounted.h"
#include "common/kyLongRun.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kyProjectDescription.h"
#include "common/kyPromptService.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "solver/kyQuadraticProblem.h"
#include "solver/kySolveFailure.h"
#include "solver/kySolveStop.h"

#include <QDir>

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const char kNotCompatible[] =
    "The chosen problem type is not compatible with the chosen solver. Choose another configuration.";

// A sentence from a clause: its first letter raised, a full stop after it.
QString sentence(const QString& clause)
{
    if (clause.isEmpty())
        return clause;
    return clause.left(1).toUpper() + clause.mid(1) + QStringLiteral(".");
}

// A net's solve that could not go on after a Stop was seen (a build or a
// read of its matrices that the Stop ended) was stopped, not failed: the
// run says so, as for a method that saw the Stop. False without a Stop.
bool stoppedInstead(kyCalcNetSet& set, int net)
{
    if (!kySolveStop::seen())
        return false;
    set.lastStatus = kyCalcNetSet::Stopped;
    set.lastMessage = kyCalcNetSet::stoppedText(net);
    sessionLog.writeLine(set.lastMessage);
    return true;
}

// The warning for a solve that ended with this status, words saying what
// failed (kySolveFailureText; recorded: a solver recorded why): a pair that
// is not offered for the problem is "not compatible", with why; a failure
// whose cause no solver recorded keeps the plain text; every other failure (no
// convergence, an answer that failed its check) says what failed, since
// the same pair may solve the same project at another scale. Lemke's
// method's failure names the method to choose instead. Statuses 0, 2 and
// those no solver sets are a success: no text.
QString statusText(int status, const QString& words, bool recorded = true)
{
    switch (status) {
    case kyStatusIpmManyParts:
    case kyStatusLemkeNotDual:
    case kyStatusNoExtraRows:
        return words.isEmpty() ? QLatin1String(kNotCompatible)
                               : QLatin1String(kNotCompatible) + QLatin1Char(' ') + sentence(words);
    case kyStatusIpmNotConverged:
    case kyStatusGpmNotConverged:
    case kyStatusFailed:
    case kyStatusLemkeNotConverged:
        if (words.isEmpty() || (status == kyStatusFailed && !recorded))
            return QStringLiteral("The computations were not done. Unknown errors occurred during computation.");
        if (status == kyStatusLemkeNotConverged)
            return QStringLiteral("The computations were not done: ") + words
                   + QStringLiteral(". The active set method (Tools > Customize > Solver) solves the dual problem "
                                    "as well: choose it for this net.");
        return QStringLiteral("The computations were not done: ") + words + QStringLiteral(".");
    default:
        return QString();
    }
}

// Why the factors of a primal problem are not there.
QString factorFailure(const kyQuadraticProblem& P)
{
    if (P.factorStatus == 108)
        return QStringLiteral("the stiffness is not positive definite (or not finite): it has no factors");
    return QStringLiteral("the factors of the stiffness cannot be read");
}

} // namespace

// The gap files of one run. While a net is solved, a thread opens its
// file's temporary file beside the target (creating a file costs as much as
// writing this one, more when the disk is busy). Once the net's results are
// stored its file's text is formatted and kept. When the run goes on to
// solve another net, a thread of its own writes, flushes, syncs and renames
// the kept file while that net is solved; the run's last file is written on
// the calling thread when the run ends, since nothing is left to overlap
// with it and starting and joining a thread would cost more than its write
// (the calling thread also opens and writes where no thread can be had).
// A net that fails drops its temporary file. finish() writes the kept file,
// waits for every write and logs the failures; the run calls it before it
// returns, so no file is still being written when anyone can look at the
// folder.
struct kyCalcNetSet::GapFileWrites {
    struct Write {
        const kyCalcNet* net = nullptr;
        std::unique_ptr<kySafeFileWriter> file;
        bool opened = false;
        std::thread opener; // none when opened on the writing thread
        QByteArray bytes;
        bool dropped = false;
        bool ok = false;
        std::thread thread; // none when written on the calling thread

        void open() { opened = file->open(); }
        void waitOpen()
        {
            if (opener.joinable())
                opener.join();
            else if (!opened && !dropped)
                open();
        }
        void run()
        {
            waitOpen();
            ok = opened && file->write(bytes) && file->commit();
            file.reset();
        }
        void drop()
        {
            dropped = true;
            if (opener.joinable())
                opener.join();
            file.reset(); // the temporary file goes with it
        }
        void wait()
        {
            if (thread.joinable())
                thread.join();
        }
    };
    QString prefix;
    std::vector<std::unique_ptr<Write>> writes;
    Write* pending = nullptr; // the net being solved, its file not yet formatted
    Write* kept = nullptr;    // formatted, not yet started

    // A net is about to be solved: its file is opened and the kept file is
    // written beside its solve.
    void prepare(const kyCalcNet* net)
    {
        drop();
        if (kept) {
            Write* write = kept;
            kept = nullptr;
            try {
                write->thread = std::thread([write]() { write->run(); });
            } catch (const std::system_error&) {
                write->run();
            }
        }
        if (!net)
            return;
        writes.reserve(writes.size() + 1);
        std::unique_ptr<Write> w(new Write);
        w->net = net;
        w->file.reset(new kySafeFileWriter(net->gapFileName(prefix, false, false)));
        Write* write = w.get();
        writes.push_back(std::move(w));
        pending = write;
        try {
            write->opener = std::thread([write]() { write->open(); });
        } catch (const std::system_error&) {
        }
    }
    // The net being solved failed: its file is not written.
    void drop()
    {
        if (pending)
            pending->drop();
        pending = nullptr;
    }
    // Formats the net's file and keeps it for its write; false when the run
    // does not wait for this net's file (or has formatted it already).
    bool start(const kyCalcNet* net)
    {
        if (!net || !pending || pending->net != net)
            return false;
        Write* write = pending;
        write->bytes = net->gapFileContent(false);
        pending = nullptr;
        writeKept();
        // A net solved twice in one run writes its file twice: in order.
        for (const auto& earlier : writes)
            if (earlier.get() != write && earlier->net == net)
                earlier->wait();
        kept = write;
        return true;
    }
    // The kept file, written on the calling thread.
    void writeKept()
    {
        if (kept)
            kept->run();
        kept = nullptr;
    }
    void finish()
    {
        drop();
        writeKept();
        for (const auto& w : writes) {
            w->wait();
            if (!w->ok && !w->dropped)
                sessionLog.writeWarning(QStringLiteral("Net %1: the gap file could not be written: %2")
                                            .arg(w->net->index())
                                            .arg(w->net->gapFileName(prefix, false, false)));
        }
        writes.clear();
    }
};

void kyCalcNetSet::startGapFile(kyCalcNet* net)
{
    if (m_gapWrites && net)
        m_gapWrites->start(net);
}

QString kyCalcNetSet::stoppedText(int net)
{
    return QStringLiteral("Net %1: stopped while it was solved; nothing was stored and the results are out of date")
        .arg(net);
}

bool kyCalcNetSet::resultsCurrent(int netIndex) const
{
    return m_currentNets.contains(netIndex) && !m_model->calcOutdated;
}

QVector<const kyCalcNet*> kyCalcNetSet::netsARunSolves() const
{
    QVector<const kyCalcNet*> nets{m_defaultNet};
    for (int k = 0; k < m_nets.size() && k < m_order.size(); ++k) {
        const kyCalcNet* net = netAt(k);
        if (net && (net->active || m_model->solveSettings.computeAllNets == 1))
            nets.append(net);
    }
    return nets;
}

bool kyCalcNetSet::solvedNetsCurrent() const
{
    if (!m_defaultNet)
        return false;
    // The nets solved are those a run solves now, no fewer and no more: a
    // further net solved after the default net moves the nodes they share.
    const QVector<const kyCalcNet*> nets = netsARunSolves();
    for (const kyCalcNet* net : nets)
        if (!m_currentNets.contains(net->index()))
            return false;
    for (int index : m_currentNets)
        if (std::none_of(nets.begin(), nets.end(), [index](const kyCalcNet* net) { return net->index() == index; }))
            return false;
    return true;
}

bool kyCalcNetSet::solveNet(kyCalcNet* net)
{
    lastStatus = Solved;
    lastMessage.clear();
    unattachedFixtures.clear();
    // Inside a run of computeNets the run decided (once) whether it solves.
    if (!(m_collectingNets ? m_runSolves : bool(m_model->calcOutdated)))
        return true;
    ++solveCounter;
    m_resultsStamp = ++m_lastStamp;
    // Inside a long run (many solves) the window repaints between solves.
    if (kyLongRun::current())
        kyLongRun::keepResponsive();
    // The inputs changed: outside a run of computeNets no other net's
    // results are current any more.
    if (!m_collectingNets)
        m_currentNets.clear();
    if (net)
        m_currentNets.removeAll(net->index());
    const bool solved = solveOutdatedNet(net);
    if (solved && net)
        m_currentNets.append(net->index());
    return solved;
}

QString kyCalcNetSet::solveRefusal(const kyCalcNet* net, bool* warn) const
{
    *warn = false;
    const kyContactModel* model = m_model;
    kyProblemSet* set = model->problemSet;
    if (!net || !set)
        return QStringLiteral("the net or its problems do not exist");
    const int i = net->index();
    const int f = model->solveSettings.problemType;
    const int m = model->solveSettings.solverMethod;
    const bool r = model->solveSettings.relativeProblem;
    const bool d = model->solveSettings.solve3d;

    // The free-part problem is two-dimensional: one unknown per node along
    // its normal, and three tied supports per motion group (a translation
    // and two rotations) that hold the free part.
    if (d && model->freePartIndex >= 0)
        return QStringLiteral("a part marked \"Free\" is solved in two dimensions only: switch the "
                              "three-dimensional solve off");
    kyQuadraticProblem* P = set->findProblem(i, 0, d, 0);
    kyQuadraticProblem* D = set->findProblem(i, 1, d, 0);
    kyQuadraticProblem* R = set->findProblem(i, 0, d, 1);
    if (!P)
        return d ? QStringLiteral("the project has no three-dimensional stiffness data")
                 : QStringLiteral("the net has no primal problem");
    if (P->loads.empty())
        return QStringLiteral("the problem data of the net was never prepared");
    // The rows of the problem are the net's pairs of the initial-gap file
    // (the three-dimensional ones followed by the holes' tangential rows).
    if (P->cnum - P->extraCount <= 0) {
        const QString file = model->assembly()->projectDescription().initialGapFiles.value(i);
        return QStringLiteral("the net has no contact pair: its initial-gap file %1 holds no row of the net")
            .arg(shownPath(file));
    }
    if (P->gaps.empty())
        return QStringLiteral("the problem data of the net was never prepared");
    // A load switched on that the net's gravity values cannot give is
    // refused, not dropped: a result without it is no result with it.
    const QString load = set->gravityRefusal(i);
    if (!load.isEmpty())
        return load;
    if (model->freePartIndex >= 0)
        return QString();
    if (d && f == kyPRIMAL && m != kyASM && m != kyGPM) {
        // The solve with tangential rows exists for these two methods only:
        // the others are refused before anything changes.
        *warn = true;
        return statusText(kyStatusNoExtraRows,
                          QStringLiteral("the three-dimensional solve of the primal formulation is offered with "
                                         "the active-set and gradient-projection methods only"));
    }
    if (f == kyDUAL && !D)
        return QStringLiteral("the dual formulation needs the net's dual problem, which is missing");
    // Rows that depend on each other (a node between two held parts) leave
    // the dual operator singular: neither the dual nor the relative problem
    // is built, and the user is told what to choose instead.
    if (f == kyDUAL || (f == kyPRIMAL && r)) {
        const QString dependent = set->dualFormulationRefusal(i, d, f == kyPRIMAL);
        if (!dependent.isEmpty()) {
            *warn = true;
            return statusText(kyStatusFailed,
                              QStringLiteral("the %1 problem cannot be built for this net: ")
                                      .arg(f == kyPRIMAL ? QStringLiteral("relative") : QStringLiteral("dual"))
                                  + dependent);
        }
    }
    if (f == kyPRIMAL && r && (!R || !D || (R->blocks.empty() && !R->loadCachedMatrices())))
        return QStringLiteral("the relative formulation needs the net's relative problem, which is not built");
    if (f != kyPRIMAL && f != kyDUAL)
        return QStringLiteral("unknown formulation %1").arg(f);
    if (m < kyASM || m > kyLM)
        return QStringLiteral("unknown solver method %1").arg(m);
    return QString();
}

bool kyCalcNetSet::solveOutdatedNet(kyCalcNet* net)
{
    kyContactModel* model = m_model;
    auto fail = [this, net](const QString& reason) {
        if (stoppedInstead(*this, net ? net->index() : -1))
            return false;
        lastStatus = Failed;
        lastMessage = QStringLiteral("Net %1: %2").arg(net ? net->index() : -1).arg(reason);
        sessionLog.writeLine(lastMessage);
        return false;
    };
    bool warn = false;
    const QString refusal = solveRefusal(net, &warn);
    if (!refusal.isEmpty()) {
        fail(refusal);
        if (warn)
            warnUser(refusal);
        return false;
    }
    kyProblemSet* set = model->problemSet;
    const int i = net->index();
    const int f = model->solveSettings.problemType;
    const int m = model->solveSettings.solverMethod;
    const bool r = model->solveSettings.relativeProblem;
    const bool d = model->solveSettings.solve3d;
    kyQuadraticProblem* P = set->findProblem(i, 0, d, 0);
    kyQuadraticProblem* D = set->findProblem(i, 1, d, 0);
    kyQuadraticProblem* R = set->findProblem(i, 0, d, 1);
    if (model->freePartIndex >= 0)
        return solveFreePartNet(net);

    set->resetSolutions();
    if (!net->attachFixtures(&unattachedFixtures))
        lastStatus = SolvedWithUnattached;
    if (!set->applyGravity(i) || !set->loadInitialGaps(i)) {
        const QString load = set->gravityRefusal(i);
        return fail(load.isEmpty() ? QStringLiteral("the loads or gaps do not fit the problem") : load);
    }

    if (d)
        return solveNet3D(net, P, D, f == kyPRIMAL && r ? R : nullptr);

    kyQuadraticProblem* Q = P;
    const bool refined = model->solveSettings.refineLast && f == kyPRIMAL && !r;
    // Inside a run the net's previous solve left its active set in memory:
    // the solve starts from it (a list that does not fit is not used).
    bool warm = inSolveRun() && f == kyPRIMAL && !r && m == kyASM && m_runSolved.contains(P);
    // The first solve of the net in a run starts from the active set its
    // last solve left on disk: any list gives the same answer, one close to
    // it in far fewer steps than an empty one.
    if (!warm && !refined && inSolveRun() && f == kyPRIMAL && !r && m == kyASM)
        warm = P->loadSavedActiveSet();
    if (refined && !warm) {
        if (!P->loadState(QString(), QString(), QString(), QString()))
            return fail(QStringLiteral("the state of the last solve cannot be read back"));
        P->solveAsm(P, D, true);
    } else {
        if (f == kyPRIMAL && !r) {
            Q = P;
            if (!P->loadFactors())
                return fail(factorFailure(*P));
        } else if (f == kyPRIMAL) {
            Q = R;
            if (!R->loadFactors())
                return fail(QStringLiteral("the factors of the relative problem cannot be read"));
            R->computeRelativeGaps(P->loads, P->gaps);
        } else {
            Q = D;
            // The dual operator lives in its cache file between solves.
            if ((D->blocks.empty() || !D->hasFactors()) && !D->loadCachedMatrices())
                return fail(QStringLiteral("the dual problem's matrices cannot be read"));
            D->computeRelativeGaps(P->loads, P->gaps);
        }
        Q->status = 0;
        switch (m) {
        case kyASM:
            Q->solveAsm(P, D, warm);
            if (warm && Q->status != 0 && Q->status != kyStatusStopped) {
                // A start that ends in a failure (a stagnation or a check
                // that fails from that start) is no answer: the solve of its
                // own decides.
                sessionLog.writeLine(QStringLiteral("Net %1: the solve from the last active set failed (status %2); "
                                                    "solved again from an empty one")
                                         .arg(i)
                                         .arg(Q->status));
                Q->status = 0;
                Q->solveAsm(P, D, false);
            }
            break;
        case kyIPM:
            Q->solveIpm(P, D);
            break;
        case kyGPM:
            Q->solveGpm(P, D, Q->pairs, P->pairs, Q == D ? Q->gaps : P->gaps, P->gaps, 0);
            break;
        case kyLM:
            Q->solveLemke(P, D);
            break;
        default:
            break;
        }
    }
    if (Q->status == kyStatusStopped) {
        if (inSolveRun()) {
            m_runSolved.removeAll(Q);
            m_runStateNets.removeAll(i);
        }
        lastStatus = Stopped;
        lastMessage = stoppedText(i);
        sessionLog.writeLine(lastMessage);
        return false;
    }
    const QString text = statusText(Q->status, kySolveFailureText(*model, i, *Q),
                                    !kySolveFailure::of(*Q).detail.isEmpty());
    if (inSolveRun()) {
        // Only a solved problem's active set is a start for the next solve,
        // and only its state is written when the run ends.
        m_runSolved.removeAll(Q);
        m_runStateNets.removeAll(i);
        if (text.isEmpty() && Q->status == 0)
            m_runSolved.append(Q);
    }
    if (!text.isEmpty()) {
        fail(text);
        warnUser(text);
        return false;
    }
    set->storeResults(i);
    // A fresh primal solve leaves its state for a later refine-last solve
    // (written in the background: loadState waits for it and a failed write
    // drops the names); the refine-last solve keeps the state it started from.
    // Inside a run only the last solve's state counts: it is written when
    // the run ends.
    // The relative formulation keeps no state: only the primal problem's is
    // ever read back (the refine-last solve refines the primal formulation).
    if (f == kyPRIMAL && r && !m_relativeStateNoted) {
        m_relativeStateNoted = true;
        sessionLog.writeLine(QStringLiteral("The relative formulation keeps no solver state: a refine-last solve "
                                            "refines the primal formulation only"));
    }
    if (f == kyPRIMAL && !r && !refined && inSolveRun())
        m_runStateNets.append(i);
    else if (f == kyPRIMAL && !r && !refined
             && !Q->saveStateInBackground(QString(), QString(), QString(), QString()))
        sessionLog.writeWarning(QStringLiteral("Net %1: the solver state could not be saved").arg(i));
    // The gap file is formatted now; it is written while the state above
    // is saved.
    startGapFile(net);
    if (lastStatus == SolvedWithUnattached)
        lastMessage = QStringLiteral("Net %1: fixtures without load: %2").arg(i).arg(unattachedFixtures.join(", "));
    return true;
}

bool kyCalcNetSet::solveNet3D(kyCalcNet* net, kyQuadraticProblem* P, kyQuadraticProblem* D,
                              kyQuadraticProblem* R)
{
    kyContactModel* model = m_model;
    kyProblemSet* set = model->problemSet;
    const int i = net->index();
    const int f = model->solveSettings.problemType;
    int method = model->solveSettings.solverMethod;
    auto fail = [this, i](const QString& reason) {
        if (stoppedInstead(*this, i))
            return false;
        lastStatus = Failed;
        lastMessage = QStringLiteral("Net %1: %2").arg(i).arg(reason);
        sessionLog.writeLine(lastMessage);
        return false;
    };
    if (f == kyDUAL && !D)
        return fail(QStringLiteral("the dual formulation needs the net's dual problem, which is missing"));
    if (f != kyPRIMAL && f != kyDUAL)
        return fail(QStringLiteral("unknown formulation %1").arg(f));
    const int e = P->extraCount;
    // The passes read the stage's friction records (with friction) and its
    // last history record (in the fastener-order mode), and write them back
    // after each pass. They run until a pass writes back the state it read,
    // which the next calculation then reads and reproduces in one pass: a
    // Calculate of an unchanged state gives the same answer. At the cap, and
    // for a net solved after the first of a run, the state the passes
    // started from is put back, so that the next calculation repeats the
    // same passes.
    const kyProblemSet::PassState start = set->passState();
    // A pass that fails or is stopped leaves the state as the passes found
    // it.
    struct KeepStart {
        kyProblemSet* set;
        const kyProblemSet::PassState& start;
        bool done = false;
        ~KeepStart()
        {
            if (!done)
                set->restorePassState(start);
        }
    } keepStart{set, start};
    kyProblemSet::PassState read = start;
    bool settled = false;
    int passes = 0;
    do {
        set->applyHoleShifts(i, 2 * e, model->solveSettings.tangentialGapLimit);
        kyQuadraticProblem* Q = P;
        kyPairList relativeRows;
        if (f == kyPRIMAL && R) {
            // The relative formulation: the unknowns are the relative
            // displacements of P's rows; a reverse tangential row bounds its
            // forward row's unknown from above.
            Q = R;
            if (!R->loadFactors())
                return fail(QStringLiteral("the factors of the relative problem cannot be read"));
            R->computeRelativeGaps(P->loads, P->gaps);
            relativeRows = kyProblemSet::relativeRows3D(*P, e);
        } else if (f == kyPRIMAL) {
            if (!P->loadFactors())
                return fail(factorFailure(*P));
        } else {
            Q = D;
            if ((D->blocks.empty() || !D->hasFactors()) && !D->loadCachedMatrices())
                return fail(QStringLiteral("the dual problem's matrices cannot be read"));
            D->computeRelativeGaps(P->loads, P->gaps);
            method = kyGPM;
        }
        Q->status = 0;
        if (Q == D) {
            // The dual unknowns are the forces of the primal rows, forward
            // tangential rows included; each reverse row is the negative
            // side of its forward row's force. Its pair names that row.
            kyPairList pairs;
            std::vector<double> gaps;
            kyProblemSet::dualRows3D(*D, e, pairs, gaps);
            D->solveWithExtraConstraints(P, D, e, pairs, P->pairs, gaps, P->gaps, method, true);
        } else if (Q == R) {
            R->solveWithExtraConstraints(P, D, e, relativeRows, P->pairs, P->gaps, P->gaps, method, true);
        } else {
            Q->solveWithExtraConstraints(P, D, e, Q->pairs, P->pairs, P->gaps, P->gaps, method, true);
        }
        if (Q->status == kyStatusStopped) {
            lastStatus = Stopped;
            lastMessage = stoppedText(i);
            sessionLog.writeLine(lastMessage);
            return false;
        }
        const QString text = statusText(Q->status, kySolveFailureText(*model, i, *Q),
                                    !kySolveFailure::of(*Q).detail.isEmpty());
        if (!text.isEmpty()) {
            fail(text);
            warnUser(text);
            return false;
        }
        set->storeResults3D(i);
        if (model->solveSettings.fastenerOrderMode)
            set->recordCurrentFastenerForce(i);
        if (model->solveSettings.friction)
            set->updateFriction(i);
        m_lastPasses = ++passes;
        const kyProblemSet::PassState written = set->passState();
        settled = written == read;
        if (!settled && passes >= model->solveSettings.frictionPassLimit) {
            // Stop on the cap: the results of the last pass stand, flagged.
            // A run of computeNets says it once for all its nets (a run of
            // many solves reports its own outcome: each net's cap is logged).
            lastStatus = FrictionCapReached;
            lastMessage = frictionCapText({{i, passes}}, false);
            if (!m_collectingNets || inSolveRun())
                sessionLog.writeLine(lastMessage);
            break;
        }
        read = written;
    } while (!settled);
    keepStart.done = settled && !m_laterNetOfRun;
    if (keepStart.done && read != start)
        m_passStateMoved = true;
    sessionLog.writeLine(QString::number(double(passes), 'g', 6) + QStringLiteral(" iteration completed"));
    set->storeButtstrapResults(i);
    if (lastStatus == SolvedWithUnattached)
        lastMessage = QStringLiteral("Net %1: fixtures without load: %2").arg(i).arg(unattachedFixtures.join(", "));
    return true;
}

QString kyCalcNetSet::frictionCapText(const QVector<QPair<int, int>>& nets, bool run)
{
    const QString left = QStringLiteral("; the friction state is left as the calculation found it");
    if (!run && nets.size() == 1)
        return QStringLiteral("Net %1: the friction passes stopped after %2 without settling")
                   .arg(nets.first().first)
                   .arg(counted(nets.first().second, QStringLiteral("pass"), QStringLiteral("passes")))
               + left;
    QStringList each;
    for (const QPair<int, int>& n : nets)
        each << QStringLiteral("net %1 (after %2)")
                    .arg(n.first)
                    .arg(counted(n.second, QStringLiteral("pass"), QStringLiteral("passes")));
    QString list = each.join(QStringLiteral(", "));
    if (each.size() > 1)
        list = QStringList(each.mid(0, each.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
               + each.last();
    return QStringLiteral("The friction passes stopped without settling in ") + list + left;
}

QString kyCalcNetSet::unattachedWarning(const QStringList& names)
{
    constexpr int shown = 10;
    QString list = QStringList(names.mid(0, shown)).join(QStringLiteral(", "));
    if (names.size() > shown)
        list += QStringLiteral(" and %1 more").arg(names.size() - shown);
    return counted(names.size(), QStringLiteral("fixture"))
           + (names.size() == 1 ? QStringLiteral(" could not be attached and carries no load")
                                : QStringLiteral(" could not be attached and carry no load"))
           + QStringLiteral(" (the session log says why for each): ") + list;
}

bool kyCalcNetSet::computeNets()
{
    const kyContactModel::OutdatedFlag& outdated = m_model->calcOutdated;
    // Decided once, from the inputs laid out now: the run solves unless
    // every net it solves holds the results of the inputs in force.
    // The fingerprint holds every setting that decides what the run solves
    // and how (the solve settings, the free part, the relative problems
    // built, the nets' order and activity), so a kept failure stands only
    // while they are the same too.
    const QByteArray inputs = m_model->calculationInputDigest();
    const bool solve = !solvedNetsCurrent() || m_model->outdatedFor(inputs);
    frictionCapMessage.clear();
    if (solve && m_failureKept && m_failedAt == outdated.raised() && m_failedInputs == inputs) {
        // Nothing changed since this run failed: the same outcome, once
        // said, is given again without a solve.
        lastStatus = Failed;
        lastMessage = m_failedMessage;
        unattachedFixtures.clear();
        m_runRepeated = true;
        return false;
    }
    m_runRepeated = false;
    m_failureKept = false;
    const quint64 at = outdated.raised();
    if (computeNetsAnew(solve, inputs))
        return true;
    // A failure of the inputs as they were when the run began (nothing
    // asked for a calculation again while it ran, and the inputs are those
    // it read) is kept; a run that a Stop ended is no failure: the next one
    // solves.
    if (lastStatus != Stopped && solve && outdated.raised() == at && inputs == m_model->calculationInputDigest()) {
        m_failureKept = true;
        m_failedAt = at;
        m_failedInputs = inputs;
        m_failedMessage = lastMessage;
    }
    return false;
}

bool kyCalcNetSet::computeNetsAnew(bool solve, const QByteArray& inputs)
{
    kyContactModel* model = m_model;
    m_passStateMoved = false;
    // A run that solves starts a new set of current nets.
    if (solve)
        m_currentNets.clear();
    const QString data = dataFolder.isEmpty() ? mainServices().dataPath() : dataFolder;
    const QString folder = data + QStringLiteral("/calc_gap");
    if (!QDir(folder).exists())
        kyOwnFile::makeFolder(folder);
    const int run = runCounter++;
    const QString base = folder + QStringLiteral("/calc") + QString::number(run);
    kyCalcNet* current = currentNet();
    const int c = current ? current->index() : 0;
    // The monitor points are those of the current net: read again when it
    // changed since the last run (a file that fails leaves them empty).
    if (c != monitorNet) {
        model->assembly()->reloadMonitorPoints(c);
        monitorNet = c;
    }
    auto monitorValues = [&](const kyCalcNet* net) {
        if (net && net->index() == c)
            model->assembly()->computeMonitorPointValues(net);
    };

    RunStatus status = Solved;
    QStringList unattached;
    // The nets whose friction passes stopped on their cap: (net, passes).
    QVector<QPair<int, int>> capped;
    frictionCapMessage.clear();
    // The boxes the run's solves raise (a refusal, a failure) are held
    // while its progress window may be open and shown once it has closed:
    // a box above the window would leave it reading "Solving net 0" with
    // its Stop offered for a solve that has ended. (Declared before the
    // watch and the gap files' writes, it ends after them.)
    struct ShowHeld {
        kyCalcNetSet* set;
        ~ShowHeld() { set->showHeldWarnings(); }
    } showHeld{this};
    ++m_holdWarnings;
    // Every gap file of the run is on disk (or its failure logged) before
    // the run returns, whichever way it ends.
    GapFileWrites writes;
    writes.prefix = base;
    struct Finish {
        kyCalcNetSet* set;
        GapFileWrites& writes;
        GapFileWrites* outer;
        bool collecting;
        bool solving;
        bool laterNet;
        ~Finish()
        {
            set->m_gapWrites = outer;
            set->m_collectingNets = collecting;
            set->m_runSolves = solving;
            set->m_laterNetOfRun = laterNet;
            writes.finish();
        }
    } finish{this, writes, m_gapWrites, m_collectingNets, m_runSolves, m_laterNetOfRun};
    m_gapWrites = &writes;
    m_collectingNets = true;
    m_runSolves = solve;
    // A run over many solves writes its own reports, not a gap file for
    // every solve.
    const bool gapFiles = !inSolveRun();
    // A long calculation of its own shows a window whose Stop ends it.
    kySolveWatch watch(QStringLiteral("Calculate"), inSolveRun());
    auto solveAndWrite = [&](kyCalcNet* net) {
        watch.setText(QStringLiteral("Solving net %1").arg(net ? net->index() : -1));
        if (gapFiles)
            writes.prepare(net);
        if (!solveNet(net)) {
            writes.drop();
            return false;
        }
        if (lastStatus == FrictionCapReached)
            capped.append({net->index(), m_lastPasses});
        // A net capped may have left fixtures without load too.
        if (!unattachedFixtures.isEmpty()) {
            status = SolvedWithUnattached;
            for (const QString& name : unattachedFixtures)
                if (!unattached.contains(name))
                    unattached.append(name);
        }
        // Nets solved in three dimensions or with a free part write theirs now.
        writes.start(net);
        return true;
    };
    // Every net the run is to solve is checked first: a net that cannot be
    // solved with these settings is refused before any net's results change.
    if (solve) {
        for (const kyCalcNet* net : netsARunSolves()) {
            bool warn = false;
            const QString refusal = solveRefusal(net, &warn);
            if (refusal.isEmpty())
                continue;
            if (stoppedInstead(*this, net ? net->index() : -1))
                return false;
            lastStatus = Failed;
            lastMessage = QStringLiteral("Net %1: %2").arg(net ? net->index() : -1).arg(refusal);
            sessionLog.writeLine(lastMessage);
            if (warn)
                warnUser(refusal);
            return false;
        }
    }
    if (!m_defaultNet) {
        lastStatus = Failed;
        lastMessage = QStringLiteral("the project has no default net");
        sessionLog.writeLine(lastMessage);
        return false;
    }
    if (!solveAndWrite(m_defaultNet))
        return false;
    monitorValues(m_defaultNet);
    m_laterNetOfRun = true;
    const int count = m_nets.size();
    for (int k = 0; k < count && k < m_order.size(); ++k) {
        kyCalcNet* net = netAt(k);
        if (net && (net->active || model->solveSettings.computeAllNets == 1) && !solveAndWrite(net))
            return false;
        monitorValues(net);
    }
    // The results are those of the inputs the run read, laid out before it
    // solved: what a solve writes back counts only where the next solve
    // reads it, the friction state the default net's passes settled on,
    // which the last pass read and the next run's first pass reads.
    model->noteCalculatedFor(m_passStateMoved ? model->calculationInputDigest() : inputs);
    // Inside a run of solves the indicator shows the run until it ends.
    mainServices().setCalcState(inSolveRun() ? 2 : solvedNetsCurrent() ? 0 : 1);
    lastStatus = status;
    unattachedFixtures = unattached;
    lastMessage = status == Solved ? QString()
                                   : QStringLiteral("Fixtures without load: ") + unattached.join(", ");
    // Results without some of the fixtures' loads are said where the user
    // looks (standard error in a batch run), once for the run; a run of
    // many solves (a cloud, an arrangement) reports its own outcome.
    if (status == SolvedWithUnattached && !inSolveRun())
        sessionLog.writeWarning(unattachedWarning(unattached));
    // The cap, said once for the run where the user looks (the window's
    // status bar reads frictionCapMessage; standard error in a batch run).
    if (!capped.isEmpty()) {
        const QString cap = frictionCapText(capped, true);
        // Inside a run of many solves each net's line is in the session log.
        if (!inSolveRun()) {
            frictionCapMessage = cap;
            sessionLog.writeWarning(cap);
        }
        lastStatus = FrictionCapReached;
        lastMessage = cap + (lastMessage.isEmpty() ? QString() : QStringLiteral("; ") + lastMessage);
    }
    return true;
}

void kyCalcNetSet::warnUser(const QString& text)
{
    if (m_holdWarnings > 0)
        m_heldWarnings.append(text);
    else
        prompts().warning(nullptr, QStringLiteral("Warning"), text);
}

void kyCalcNetSet::showHeldWarnings()
{
    if (m_holdWarnings > 0)
        --m_holdWarnings;
    if (m_holdWarnings > 0)
        return;
    const QStringList held = m_heldWarnings;
    m_heldWarnings.clear();
    for (const QString& text : held)
        prompts().warning(nullptr, QStringLiteral("Warning"), text);
}

void kyCalcNetSet::beginSolveRun()
{
    if (m_runDepth++ == 0) {
        m_runSolved.clear();
        m_runStateNets.clear();
        mainServices().setCalcState(2);
    }
}

void kyCalcNetSet::endSolveRun()
{
    if (m_runDepth <= 0 || --m_runDepth > 0)
        return;
    // The nodes hold the results of the run's last solve: current only when
    // the inputs are those it solved.
    mainServices().setCalcState(m_model->resultsCurrent() ? 0 : 1);
    kyProblemSet* set = m_model->problemSet;
    for (int i : m_runStateNets) {
        kyQuadraticProblem* Q = set ? set->findProblem(i, 0, false, 0) : nullptr;
        if (Q && !Q->saveStateInBackground(QString(), QString(), QString(), QString()))
            sessionLog.writeWarning(QStringLiteral("Net %1: the solver state could not be saved").arg(i));
    }
    m_runStateNets.clear();
    m_runSolved.clear();
}

void kyCalcNetSet::solveCurrentNet()
{
    kyContactModel* model = m_model;
    if (!model->calcOutdated)
        return;
    kyCalcNet* net = currentNet();
    // A failed solve keeps the gaps of the last one and the outdated flag.
    const QVector<kySubArea> before = model->subAreas;
    const QByteArray inputs = model->calculationInputDigest();
    m_passStateMoved = false;
    model->resetSubAreaValues();
    if (!solveNet(net)) {
        model->subAreas = before;
        return;
    }
    model->lastMaxGap = model->maxSubAreaValue();
    model->assembly()->updateHoleGaps();
    // The results are those of the inputs as the solve read them (see
    // computeNetsAnew).
    model->noteCalculatedFor(m_passStateMoved ? model->calculationInputDigest() : inputs);
    model->showCalcState();
}
