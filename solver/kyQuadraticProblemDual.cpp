// The dual and relative formulations of the contact problem: building their
// records, their cached operator matrices and factors, and their load
// vectors before each solve.

#include "kyQuadraticProblem.h"
#include "kySolveStop.h"

#include "kyAccurateSum.h"
#include "kyBackgroundTask.h"
#include "kyBlockCholesky.h"
#include "kyConstraintOperator.h"
#include "kyDenseMatrix.h"
#include "kyFlexibilitySource.h"
#include "kyMatrixFile.h"
#include "kyRelativeMatrix.h"

#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QElapsedTimer>
#include <QFile>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The net tag of the cache names: "<net>_" in 2-D, "<net>_3D_" in 3-D.
QString netTag(const kyQuadraticProblem& P)
{
    return QString::number(P.netIndex) + (P.is3D ? QStringLiteral("_3D_") : QStringLiteral("_"));
}

// Fingerprint of what the dual and relative matrices are computed from: the
// primal pairs, the primal block sizes and the flexibility blocks.
uint64_t formulationFingerprint(const kyPairList& pairs, const std::vector<int>& sizes,
                                const std::vector<kyDenseMatrix*>& flex,
                                const std::atomic<bool>* cancel = nullptr)
{
    uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](const void* p, size_t len) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < len; ++i) {
            h ^= b[i];
            h *= 1099511628211ULL;
        }
    };
    const uint64_t m = pairs.size();
    mix(&m, sizeof m);
    for (const kyConstraintPair& p : pairs) {
        mix(&p.first, sizeof p.first);
        mix(&p.second, sizeof p.second);
    }
    for (int s : sizes)
        mix(&s, sizeof s);
    for (const kyDenseMatrix* F : flex) {
        mix(&F->rows, sizeof F->rows);
        mix(&F->cols, sizeof F->cols);
        // By pieces, between which a solve keeps its window current (the
        // same hash as in one pass).
        const char* bytes = reinterpret_cast<const char*>(F->data.data());
        const size_t total = F->data.size() * sizeof(double);
        const size_t piece = size_t(1) << 22;
        for (size_t at = 0; at < total; at += piece) {
            // A build called off, or stopped on the thread that runs the
            // solve, needs no fingerprint (its caller drops the build).
            if ((cancel && cancel->load()) || kySolveStop::seen())
                return 0;
            mix(bytes + at, std::min(piece, total - at));
            kySolveStop::pulse();
        }
    }
    return h;
}

QString fingerprintFile(const QString& matrixFile)
{
    return matrixFile + QStringLiteral(".fp");
}

bool fingerprintMatches(const QString& matrixFile, uint64_t fp)
{
    QFile f;
    if (kyInputFile::open(f, fingerprintFile(matrixFile), 64) != kyInputFile::Ok)
        return false;
    const QByteArray b = f.readAll();
    if (b.size() != 8)
        return false;
    uint64_t stored = 0;
    std::memcpy(&stored, b.constData(), 8);
    return stored == fp;
}

bool writeFingerprint(const QString& matrixFile, uint64_t fp)
{
    return kyMatrixFile::writeBytes(fingerprintFile(matrixFile), reinterpret_cast<const char*>(&fp),
                                    8);
}

// A square matrix file of order m whose length matches.
bool matrixFileFits(const QString& name, int m)
{
    int32_t rows = 0, cols = 0;
    int64_t size = 0;
    if (!kyMatrixFile::readHeader(name, rows, cols, size))
        return false;
    return rows == m && cols == m && size == 8 + 8 * static_cast<int64_t>(m) * m;
}

// The job on a thread of its own; an invalid future when no thread can be
// started (the caller then does the job itself).
template <class Job>
auto startOrNot(Job job) -> std::future<decltype(job())>
{
    try {
        return std::async(std::launch::async, std::move(job));
    } catch (const std::system_error&) {
        return {};
    }
}

// The write of the dual operator's cache, on a thread of its own. A build
// that a Stop drops calls it off and leaves it without waiting: it then
// ends at its next piece without putting its file in place. The dropped
// build hands it the operator, which it may still be reading, and the
// removal of the cache file (a large file takes a while to go on a busy
// machine): both go when the write has ended.
struct OperatorWrite {
    std::atomic<bool> cancel{false};
    // Whether the file was written whole (read once the write has ended).
    bool written = false;

    // For a dropped build: false when the write has already ended (the
    // operator and the file are then the caller's to let go).
    bool takeDropped(std::unique_ptr<kyDenseMatrix>& G)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended)
            return false;
        m_dropped = std::move(G);
        m_removeFile = true;
        return true;
    }
    // The write's last step.
    void end(const QString& cache)
    {
        std::unique_ptr<kyDenseMatrix> gone;
        bool remove = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
            gone.swap(m_dropped);
            remove = m_removeFile;
        }
        if (remove)
            QFile::remove(cache);
    }

private:
    std::mutex m_mutex;
    bool m_ended = false;
    bool m_removeFile = false;
    std::unique_ptr<kyDenseMatrix> m_dropped;
};

// Raises the OpenMP thread count to the number of processors for its
// lifetime and puts the previous count back on every exit.
class ThreadCountGuard
{
public:
    ThreadCountGuard() : m_previous(omp_get_max_threads()) { omp_set_num_threads(omp_get_num_procs()); }
    ~ThreadCountGuard() { omp_set_num_threads(m_previous); }

private:
    int m_previous;
};

void progress(int kind, int value)
{
    loadingProgressWithRepaint(kind, value);
}

// Fields shared by the dual and the relative record.
void setFormulationFields(const kyQuadraticProblem& P, kyQuadraticProblem& X)
{
    const int mp = P.cnum;
    X.netIndex = P.netIndex;
    X.is3D = P.is3D;
    X.partCount = 1;
    X.blockSizes.assign(1, mp);
    X.size = mp;
    X.cnum = mp;
    X.primalBlockSizes = P.blockSizes;
    X.primalPairs.assign(P.pairs.begin(), P.pairs.begin() + std::min<size_t>(mp, P.pairs.size()));
    X.forces.assign(static_cast<size_t>(mp), 0.0);
    X.solution.assign(static_cast<size_t>(mp), 0.0);
    X.activeValues.assign(static_cast<size_t>(mp), 0.0);
    X.primalEntryCount = mp * P.size;
    X.primalSize = P.size;
}

} // namespace

kyQuadraticProblem* kyQuadraticProblem::createDualProblem(
    const std::vector<kyDenseMatrix*>& flexibilityBlocks, bool deferred)
{
    const int mp = cnum;
    kyQuadraticProblem* D = new kyQuadraticProblem;
    setFormulationFields(*this, *D);
    D->dualFlag = 1;
    D->relativeKind = 0;
    D->flexBlocks = flexibilityBlocks;
    D->matrixFile = matrixFile + QStringLiteral("dual_matr_") + netTag(*this);
    D->cholFile = cholFile + QStringLiteral("dual_");
    D->icholFile = icholFile + QStringLiteral("dual_");
    D->pairs.resize(static_cast<size_t>(mp));
    for (int k = 0; k < mp; ++k)
        D->pairs[k] = kyConstraintPair(-1, k);
    D->gaps.assign(static_cast<size_t>(mp), 0.0);
    D->loads.assign(gaps.begin(), gaps.begin() + std::min<size_t>(mp, gaps.size()));
    D->loads.resize(static_cast<size_t>(mp), 0.0);
    D->dualWork = new double[static_cast<size_t>(std::max(mp, 1))];
    if (deferred)
        D->m_dualBuildPending = true;
    else
        D->buildDualMatrix(false);
    return D;
}

const std::vector<kyDenseMatrix*>& kyQuadraticProblem::flexibility()
{
    if (m_flexOwner && m_flexOwner != this && flexBlocks.empty())
        return m_flexOwner->flexibility();
    if (m_flexSource) {
        kyFlexibilitySource* source = m_flexSource;
        m_flexSource = nullptr;
        std::vector<kyDenseMatrix*> read = source->readBlocks();
        if (read.empty() && kySolveStop::seen()) {
            // A Stop ended the read: the next use reads them whole.
            m_flexSource = source;
            return flexBlocks;
        }
        delete source;
        for (kyDenseMatrix* F : flexBlocks)
            delete F;
        flexBlocks = std::move(read);
    }
    return flexBlocks;
}

void kyQuadraticProblem::setFlexibilitySource(kyFlexibilitySource* source)
{
    delete m_flexSource;
    m_flexSource = source;
}

bool kyQuadraticProblem::waitForOperatorWriter()
{
    if (!m_operatorWriter)
        return true;
    if (!m_operatorWriter->waitUnlessStopped())
        return false;
    delete m_operatorWriter;
    m_operatorWriter = nullptr;
    return true;
}

bool kyQuadraticProblem::buildDualMatrix(bool keepInMemory)
{
    m_dualBuildPending = false;
    const int mp = cnum;
    const int64_t np = primalSize;
    // Rows that depend on each other (a node between two held parts has a
    // row to each on its one unknown, with opposite signs) give N'FN
    // dependent columns: the operator is singular and has no factor, and
    // the forces of those rows are not determined apart. Nothing is built
    // or read then.
    {
        int earlier = -1;
        const int row = firstDependentPair(static_cast<int>(np), mp, primalPairs, &earlier);
        if (row >= 0) {
            sessionLog.writeLine(
                QStringLiteral("\nDual problem of net %1 not built: its row %2 depends on the rows before it%3")
                    .arg(netIndex)
                    .arg(row)
                    .arg(earlier >= 0 ? QStringLiteral(" (row %1 bounds the same unknowns)").arg(earlier)
                                      : QString()));
            // A cache of an earlier layout of the net is no operator of this one.
            QFile::remove(fingerprintFile(matrixFile));
            QFile::remove(matrixFile);
            return false;
        }
    }
    const std::vector<int>& primalSizes = primalBlockSizes;
    const std::vector<kyDenseMatrix*>& flexibilityBlocks = flexibility();
    kyQuadraticProblem* D = this;
    // A Stop seen in the build ends it: nothing half-built is kept, in
    // memory or in the caches (the operator's file and fingerprint go), and
    // the next use builds it whole.
    std::atomic<bool> calledOff{false};
    auto stopped = [D, &calledOff]() {
        calledOff = true;
        D->m_dualBuildPending = true;
        sessionLog.writeLine(QStringLiteral("\nDual problem of net %1: the build was stopped").arg(D->netIndex));
        return false;
    };
    if (kySolveStop::seen())
        return stopped();
    // The cache write that a stopped build left behind ends first (called
    // off, at its next piece).
    if (!D->waitForOperatorWriter())
        return stopped();
    // The fingerprint of what the operator is computed from is a serial hash
    // over the flexibility blocks (a large part of the build's time): taken
    // at once when a cache may hold the operator, else on a thread of its
    // own while the operator is computed and factorised (both only read the
    // blocks).
    auto fingerprint = [D, &primalSizes, &flexibilityBlocks, &calledOff]() {
        return formulationFingerprint(D->primalPairs, primalSizes, flexibilityBlocks, &calledOff);
    };
    std::future<uint64_t> laterFingerprint;
    uint64_t fp = 0;
    bool fpTaken = false;
    if (QFile::exists(D->matrixFile) && QFile::exists(D->cholFile) && QFile::exists(D->icholFile)
        && matrixFileFits(D->matrixFile, mp)) {
        fp = fingerprint();
        fpTaken = true;
        if (kySolveStop::seen())
            return stopped();
        if (fingerprintMatches(D->matrixFile, fp)) {
            D->releaseFactors();
            return true;
        }
    } else {
        laterFingerprint = startOrNot(fingerprint);
    }

    // Block of every primal variable and its local index.
    std::vector<int> blockOf(static_cast<size_t>(np), -1);
    std::vector<int64_t> offsets;
    {
        int64_t o = 0;
        for (size_t b = 0; b < primalSizes.size(); ++b) {
            offsets.push_back(o);
            for (int k = 0; k < primalSizes[b] && o + k < np; ++k)
                blockOf[o + k] = static_cast<int>(b);
            o += primalSizes[b];
        }
    }
    // Every entry is written below (unless a Stop ends the build).
    std::unique_ptr<kyDenseMatrix> built(kyDenseMatrix::createForOverwrite(mp, mp));
    kyDenseMatrix* G = built.get();
    const kyPairList& pp = D->primalPairs;
    kyStopFlag stop;
    // Columns ended (made or skipped), for the wait of the thread that runs
    // the solve below.
    std::atomic<int> ended{0};
    // G(i, j) = n_j' F n_i, column by column; every column is independent.
#pragma omp parallel
    {
        std::vector<double> s(static_cast<size_t>(np), 0.0);
        auto column = [&](int i) {
            const int sides[2] = {pp[i].first, pp[i].second};
            const double sg[2] = {1.0, -1.0};
            for (int t = 0; t < 2; ++t) {
                const int v = sides[t];
                if (v < 0 || v >= np)
                    continue;
                const int b = blockOf[v];
                if (b < 0 || b >= static_cast<int>(flexibilityBlocks.size()))
                    continue;
                const kyDenseMatrix* F = flexibilityBlocks[b];
                const int64_t o = offsets[b];
                const double* row = F->data.data() + (v - o) * static_cast<int64_t>(F->cols);
                for (int64_t j = 0; j < primalSizes[b]; ++j)
                    s[o + j] += sg[t] * row[j];
            }
            double* Gi = G->data.data() + static_cast<int64_t>(i) * mp;
            for (int j = 0; j < mp; ++j) {
                const int a2 = pp[j].first, c2 = pp[j].second;
                double g = 0.0;
                if (c2 >= 0 && c2 < np)
                    g = -s[c2];
                if (a2 >= 0 && a2 < np)
                    g += s[a2];
                Gi[j] = g;
            }
            // Clear what this column touched.
            for (int t = 0; t < 2; ++t) {
                const int v = sides[t];
                if (v < 0 || v >= np)
                    continue;
                const int b = blockOf[v];
                if (b < 0 || b >= static_cast<int>(flexibilityBlocks.size()))
                    continue;
                std::fill(s.begin() + offsets[b], s.begin() + offsets[b] + primalSizes[b], 0.0);
            }
        };
#pragma omp for schedule(dynamic, 16) nowait
        for (int i = 0; i < mp; ++i) {
            // Past a Stop the columns left are skipped by the whole team
            // (and ask no more).
            if (!stop.raised()) {
                kySolveStop::pulse();
                if (!stop.check())
                    column(i);
            }
            ended.fetch_add(1, std::memory_order_release);
        }
        // Once no column is left to take, the thread that runs the solve
        // keeps asking while the team ends the columns in hand (a Stop it
        // takes then skips the rest), instead of waiting at the end of the
        // region without a question.
        if (omp_get_thread_num() == 0)
            while (ended.load(std::memory_order_acquire) < mp) {
                if (!stop.raised()) {
                    kySolveStop::pulse();
                    stop.check();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
    }
    // A row with no unknown on either side (in three dimensions a
    // tangential row of a hole that has no node in the net) bounds nothing
    // and its force is 0, but its zero row and column would leave G
    // singular. A diagonal entry as large as the largest of the other rows
    // decouples it without widening the spectrum: the formulations built on
    // G solve the other rows and give it no force.
    if (!stop.raised()) {
        auto noUnknown = [&pp, np](int i) {
            return !(pp[i].first >= 0 && pp[i].first < np) && !(pp[i].second >= 0 && pp[i].second < np);
        };
        double largest = 0.0;
        for (int i = 0; i < mp; ++i)
            if (!noUnknown(i))
                largest = std::max(largest, G->data[static_cast<int64_t>(i) * mp + i]);
        for (int i = 0; i < mp; ++i)
            if (noUnknown(i))
                G->data[static_cast<int64_t>(i) * mp + i] = largest > 0.0 ? largest : 1.0;
    }
    // The operator's cache is written on a thread of its own while the
    // operator is factorised (which only reads it); its fingerprint goes
    // last, once both succeeded.
    const QString cache = D->matrixFile;
    std::shared_ptr<OperatorWrite> write;
    std::unique_ptr<kyBackgroundTask> writer;
    // A Stop anywhere drops the build without waiting for the write: called
    // off, it is left to end on its own (at its next piece) and takes the
    // operator and the cache file with it; without a write running, a task
    // of their own does (the next build and waitForFactorFiles wait for
    // either).
    auto dropAll = [&]() {
        calledOff = true;
        QFile::remove(fingerprintFile(cache));
        std::unique_ptr<kyDenseMatrix> operatorMade = std::move(built);
        const auto at = std::find(D->blocks.begin(), D->blocks.end(), G);
        if (at != D->blocks.end()) {
            D->blocks.erase(at);
            operatorMade.reset(G);
        }
        if (write)
            write->cancel = true;
        if (!write || !write->takeDropped(operatorMade)) {
            writer.reset();
            kyMatrixFile::markPending(cache);
            writer.reset(new kyBackgroundTask([made = operatorMade.release(), cache]() {
                delete made;
                QFile::remove(cache);
                kyMatrixFile::clearPending(cache);
            }));
        }
        // Called off too: it ends within a piece.
        if (laterFingerprint.valid())
            laterFingerprint.wait();
        D->clearMatrices();
        D->m_operatorWriter = writer.release();
        return stopped();
    };
    if (stop.raised())
        return dropAll();
    D->clearMatrices();
    D->blocks.push_back(built.release());
    QFile::remove(fingerprintFile(cache));
    // A write of this file that an earlier build left behind ends first
    // (called off, at its next piece).
    kyMatrixFile::waitUntilWritten(cache);
    if (kySolveStop::seen())
        return dropAll();
    write = std::make_shared<OperatorWrite>();
    kyMatrixFile::markPending(cache);
    writer.reset(new kyBackgroundTask([write, G, cache]() {
        write->written =
            kyMatrixFile::write(cache, G->rows, G->cols, G->data.data(), G->elementCount(), write->cancel);
        write->end(cache);
        kyMatrixFile::clearPending(cache);
    }));
    const int code = D->factorizeBlocks(D->cholFile, D->icholFile, true);
    if (code == kyFactorStopped)
        return dropAll();
    if (code != 0) {
        // A failed factorisation's operator is no cache.
        calledOff = true;
        write->cancel = true;
    }
    // The write and the fingerprint, while the factor files are written: a
    // Stop meanwhile drops the build as one in the factorisation does, and
    // calls the factor files off too.
    auto writtenUnlessStopped = [&]() {
        if (!writer->waitUnlessStopped())
            return false;
        if (laterFingerprint.valid()) {
            while (laterFingerprint.wait_for(std::chrono::milliseconds(5)) == std::future_status::timeout) {
                kySolveStop::pulse();
                if (kySolveStop::seen())
                    return false;
            }
            fp = laterFingerprint.get();
        } else if (!fpTaken && code == 0) {
            fp = fingerprint();
        }
        return !kySolveStop::seen();
    };
    if (!writtenUnlessStopped()) {
        D->callOffFactorFiles();
        return dropAll();
    }
    const bool cacheWritten = write->written;
    writer.reset();
    if (code == 0 && cacheWritten)
        writeFingerprint(cache, fp);
    else
        QFile::remove(cache);
    if (code != 0 || !keepInMemory)
        D->clearMatrices();
    return code == 0;
}

kyQuadraticProblem* kyQuadraticProblem::createRelativeProblem(kyQuadraticProblem* dual)
{
    if (relativeKind != 0)
        return nullptr;
    const int mp = cnum;
    kyQuadraticProblem* R = new kyQuadraticProblem;
    setFormulationFields(*this, *R);
    R->dualFlag = 0;
    R->relativeKind = 1;
    if (dual) {
        R->flexBlocks = dual->flexBlocks;
        R->m_flexOwner = dual;
    }
    R->matrixFile = matrixFile + QStringLiteral("rel_matr_") + netTag(*this);
    R->cholFile = cholFile + QStringLiteral("rel_");
    R->icholFile = icholFile + QStringLiteral("rel_");
    R->pairs.resize(static_cast<size_t>(mp));
    for (int k = 0; k < mp; ++k)
        R->pairs[k] = kyConstraintPair(k, -1);
    R->gaps.assign(gaps.begin(), gaps.begin() + std::min<size_t>(mp, gaps.size()));
    R->gaps.resize(static_cast<size_t>(mp), 0.0);
    R->loads.assign(static_cast<size_t>(mp), 0.0);
    return R;
}

bool kyQuadraticProblem::buildRelativeMatrix(kyQuadraticProblem* R, kyQuadraticProblem* D,
                                             const std::function<void()>& started)
{
    relativeBuildResult = 0;
    if (relativeKind != 0 || !R || !D)
        return false;
    ThreadCountGuard threads;
    const int m = R->size;
    const QString correction = R->matrixFile + QStringLiteral("1_");
    const uint64_t fp = formulationFingerprint(D->primalPairs, D->primalBlockSizes, D->flexibility());
    // A Stop in the read of the flexibility (which the fingerprint reads)
    // ends the build before it asks anything.
    if (kySolveStop::seen()) {
        relativeBuildResult = kyFactorStopped;
        return false;
    }
    const bool matricesCached = QFile::exists(R->matrixFile) && QFile::exists(correction)
                                && matrixFileFits(R->matrixFile, m)
                                && matrixFileFits(correction, m)
                                && fingerprintMatches(R->matrixFile, fp);
    if (matricesCached && QFile::exists(R->cholFile) && QFile::exists(R->icholFile))
        return true;

    QString text =
        is3D ? QStringLiteral("Creation of the 3D relative problem requires some time (once per "
                              "model). Do you want to proceed?")
             : QStringLiteral("Creation of the relative problem requires some time (once per "
                              "model). Do you want to proceed?");
    // Where someone at the screen can stop it, the question says how.
    if (mainServices().stopOffered())
        text += QStringLiteral("\n\nThe Stop of its progress window ends the build at any time: nothing of it "
                               "is kept, and the relative problem is not chosen.");
    const int answer = prompts().question(mainServices().dialogParent(), QStringLiteral("Warning"),
                                          text, kyPromptService::Yes | kyPromptService::No,
                                          kyPromptService::NoButton);
    if (answer != kyPromptService::Yes)
        return false;
    if (started)
        started();

    progress(0, 0);
    progress(2, 0);
    R->clearMatrices();
    auto failBuild = [&](int code) {
        R->clearMatrices();
        relativeBuildResult = code;
        progress(1, 0);
        return false;
    };
    {
        // Zeroed in pieces that end at a Stop (half a gigabyte at 8,000
        // rows).
        kyStopFlag stop;
        auto* first = new kyDenseMatrix(0, 0);
        first->rows = first->cols = m;
        R->blocks.push_back(first);
        if (!kyDenseMatrix::assignZerosUnlessStopped(first->data, static_cast<int64_t>(m) * m, stop))
            return failBuild(kyFactorStopped);
    }
    if (matricesCached) {
        R->blocks.push_back(new kyDenseMatrix(m, m));
        if (!kyMatrixFile::readExact(R->matrixFile, m, m, R->blocks[0]->data.data(),
                                     static_cast<int64_t>(m) * m)
            || !kyMatrixFile::readExact(correction, m, m, R->blocks[1]->data.data(),
                                        static_cast<int64_t>(m) * m))
            return failBuild(106);
    } else {
        QElapsedTimer timer;
        timer.start();
        if (!D->loadCachedMatrices() || D->blocks.empty())
            return failBuild(kySolveStop::seen() ? kyFactorStopped : 106);
        const int code = accurateInverse(m, *D->blocks[0], R->blocks, &progress);
        D->clearMatrices();
        if (code != 0)
            return failBuild(code);
        sessionLog.writeLine(QStringLiteral("\nrelative rigidity matrix: ")
                             + QString::number(timer.elapsed() / 1000.0, 'g', 6)
                             + QStringLiteral("s"));
        QFile::remove(fingerprintFile(R->matrixFile));
        bool written = R->blocks[0]->writeToFile(R->matrixFile);
        for (size_t i = 1; i < R->blocks.size(); ++i)
            written = written
                      && R->blocks[i]->writeToFile(R->matrixFile + QString::number(i)
                                                   + QStringLiteral("_"));
        if (written)
            writeFingerprint(R->matrixFile, fp);
    }
    progress(2, 232);
    R->releaseFactors();
    const int code = R->factorizeBlocks(R->cholFile, R->icholFile, true);
    progress(1, 0);
    if (code != 0) {
        // A Stop keeps nothing this build wrote (matrices read whole from
        // the cache stay there); a failed factorisation keeps no fingerprint
        // of the matrices it failed on.
        if (code == kyFactorStopped && !matricesCached) {
            QFile::remove(fingerprintFile(R->matrixFile));
            QFile::remove(R->matrixFile);
            QFile::remove(correction);
        } else if (code != kyFactorStopped) {
            QFile::remove(fingerprintFile(R->matrixFile));
        }
        R->clearMatrices();
        relativeBuildResult = code;
        return false;
    }
    return true;
}

void kyQuadraticProblem::computeRelativeGaps(const std::vector<double>& f,
                                             const std::vector<double>& b)
{
    if (dualFlag != 1 && relativeKind != 1)
        return;
    const int64_t np = primalSize;
    const int m = cnum;
    std::vector<double> v(static_cast<size_t>(np), 0.0);
    int64_t o = 0;
    for (const kyDenseMatrix* F : flexibility()) {
        const int64_t s = F->cols;
        for (int64_t j = 0; j < s && o + j < np; ++j) {
            const double* row = F->data.data() + j * s;
            double sum = 0.0;
            for (int64_t k = 0; k < s && o + k < np; ++k)
                sum += row[k] * f[o + k];
            v[o + j] = sum;
            if (j % 64 == 63)
                kySolveStop::pulse();
        }
        o += s;
    }
    auto side = [&](int idx) { return (idx >= 0 && idx < np) ? v[idx] : 0.0; };
    loads.resize(static_cast<size_t>(m));
    if (dualFlag == 1) {
        for (int i = 0; i < m; ++i)
            loads[i] = b[i] - side(primalPairs[i].second) + side(primalPairs[i].first);
        return;
    }
    std::vector<double> y(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i)
        y[i] = side(primalPairs[i].first) - side(primalPairs[i].second);
    gaps.assign(b.begin(), b.begin() + m);
    const int nb = static_cast<int>(blocks.size());
#pragma omp parallel
    {
        std::vector<double> terms(static_cast<size_t>(2) * m * std::max(nb, 1));
#pragma omp for schedule(static)
        for (int i = 0; i < m; ++i) {
            int64_t t = 0;
            for (int j = 0; j < nb; ++j) {
                const double* row = blocks[j]->data.data() + static_cast<int64_t>(i) * blocks[j]->cols;
                for (int k = 0; k < m; ++k) {
                    double x, e;
                    twoProduct(y[k], row[k], x, e);
                    terms[t++] = x;
                    terms[t++] = e;
                }
            }
            loads[i] = accurateSum(2, terms.data(), t);
            if (i % 16 == 15)
                kySolveStop::pulse();
        }
    }
}
