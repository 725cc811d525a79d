#include "kyQuadraticProblem.h"

#include "common/kyInputFile.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "kyActiveSetKernels.h"
#include "kyBackgroundTask.h"
#include "kyBlockCholesky.h"
#include "kyConstraintOperator.h"
#include "kyDenseMatrix.h"
#include "kyDualForcePolish.h"
#include "kyBlockFingerprint.h"
#include "kyFlexibilitySource.h"
#include "kyFlexActiveSet.h"
#include "kyMatrixFile.h"
#include "kySolutionCheck.h"
#include "kySolveFailure.h"
#include "kySolveStop.h"
#include "kySolverLog.h"
#include "kyThreadBudget.h"
#include "kyTriangleGram.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <omp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>

namespace {

const char kFingerprintMagic[4] = {'K', 'Y', 'F', 'P'};

QString fingerprintName(const QString& factorFile)
{
    return factorFile + ".fp";
}

// Fingerprint file: "KYFP", int32 1, int64 n, uint64 fingerprint.
bool writeFingerprint(const QString& factorFile, int64_t n, uint64_t fp)
{
    char buf[24];
    memcpy(buf, kFingerprintMagic, 4);
    const int32_t version = 1;
    memcpy(buf + 4, &version, 4);
    memcpy(buf + 8, &n, 8);
    memcpy(buf + 16, &fp, 8);
    return kyMatrixFile::writeBytes(fingerprintName(factorFile), buf, 24);
}

bool fingerprintMatches(const QString& factorFile, int64_t n, uint64_t fp)
{
    QFile file;
    if (kyInputFile::open(file, fingerprintName(factorFile), 24) != kyInputFile::Ok || file.size() != 24)
        return false;
    char buf[24];
    if (file.read(buf, 24) != 24)
        return false;
    int32_t version = 0;
    int64_t fileN = 0;
    uint64_t fileFp = 0;
    memcpy(&version, buf + 4, 4);
    memcpy(&fileN, buf + 8, 8);
    memcpy(&fileFp, buf + 16, 8);
    return memcmp(buf, kFingerprintMagic, 4) == 0 && version == 1 && fileN == n && fileFp == fp;
}

void removeWithFingerprint(const QString& factorFile)
{
    if (factorFile.isEmpty())
        return;
    QFile::remove(fingerprintName(factorFile));
    QFile::remove(factorFile);
}

// The banner of a parallel solver run: "--PARALLEL--" with the thread count
// of a region and the time (without the solver log's leading line break).
QString parallelBanner()
{
    return kySolverLog::parallelBanner().mid(1);
}

// From this order on the initial factor files are written in the
// background (0.5 MB and more for the inverse factor; a thread costs far
// less than writing that).
const int64_t kBackgroundWriteOrder = 256;

int64_t packedCount(int64_t n)
{
    return n * (n + 3) / 2;
}

// The offset of the diagonal block of every row.
std::vector<int64_t> rowBlockOffsets(const std::vector<int>& sizes)
{
    std::vector<int64_t> o;
    int64_t off = 0;
    for (int sz : sizes) {
        for (int i = 0; i < sz; ++i)
            o.push_back(off);
        off += sz;
    }
    return o;
}

// Start of row r's triangle entries in the blockwise copy: the rows of the
// lower triangles of the diagonal blocks one after the other.
std::vector<int64_t> triangleRowStarts(const std::vector<int64_t>& rowOff)
{
    std::vector<int64_t> start(rowOff.size() + 1, 0);
    for (size_t r = 0; r < rowOff.size(); ++r)
        start[r + 1] = start[r] + (static_cast<int64_t>(r) - rowOff[r] + 1);
    return start;
}

// Hands the bytes of a factor file to sink(bytes, size) piece by piece: the
// header, then the rows. From the blockwise copy (rowOff not empty) the rows
// are built one at a time: a packed factor (cols -1, with its zero working
// row) or the full inverse factor; otherwise data holds the whole factor.
template <class Sink>
bool emitFactorFile(int64_t n, bool packed, const double* data, const std::vector<int64_t>& rowOff,
                    const std::vector<int64_t>& start, Sink&& sink)
{
    char header[8];
    kyMatrixFile::putHeader(header, static_cast<int32_t>(n), packed ? -1 : static_cast<int32_t>(n));
    if (!sink(header, 8))
        return false;
    if (rowOff.empty())
        return sink(reinterpret_cast<const char*>(data), 8 * (packed ? packedCount(n) : n * n));
    std::vector<double> row(static_cast<size_t>(n), 0.0);
    for (int64_t r = 0; r < n; ++r) {
        const int64_t o = rowOff[r];
        std::fill(row.begin(), row.begin() + o, 0.0);
        std::copy(data + start[r], data + start[r + 1], row.begin() + o);
        std::fill(row.begin() + r + 1, row.end(), 0.0);
        const int64_t len = packed ? r + 1 : n;
        if (!sink(reinterpret_cast<const char*>(row.data()), 8 * len))
            return false;
    }
    if (packed) {
        std::fill(row.begin(), row.end(), 0.0);
        return sink(reinterpret_cast<const char*>(row.data()), 8 * n);
    }
    return true;
}

int64_t factorFileBytes(int64_t n, bool packed)
{
    return 8 + 8 * (packed ? packedCount(n) : n * n);
}

// Writes a factor file whole (temporary file, then rename). Once calledOff
// is set it ends at the next row without putting the file in place (false,
// nothing logged).
bool writeBlockwise(const QString& name, int64_t n, bool packed, const double* tri,
                    const std::vector<int64_t>& rowOff, const std::vector<int64_t>& start,
                    const std::atomic<bool>& calledOff)
{
    kySafeFileWriter file(name);
    if (!file.open()) {
        sessionLog.writeWarning("\n" + file.errorText());
        return false;
    }
    // Row by row, pausing while the solvers compute.
    const bool ok = emitFactorFile(n, packed, tri, rowOff, start, [&file, &calledOff](const char* p, int64_t len) {
        kyBackgroundTask::pausePoint();
        return !calledOff.load(std::memory_order_relaxed) && file.write(p, len);
    });
    kyBackgroundTask::pausePoint();
    if (calledOff.load()) {
        file.cancel();
        return false;
    }
    if (!ok || !file.commit()) {
        file.cancel();
        sessionLog.writeWarning("\n" + file.errorText());
        return false;
    }
    return true;
}

// Reads a file in pieces and compares it with what a sink is handed.
class FileComparer
{
public:
    FileComparer(const QString& name, int64_t expectedSize)
    {
        m_ok = kyInputFile::open(m_file, name, kyInputFile::matrixFileBytes) == kyInputFile::Ok
               && m_file.size() == expectedSize;
    }
    bool operator()(const char* p, int64_t len)
    {
        constexpr int64_t chunk = int64_t(1) << 20;
        while (m_ok && len > 0) {
            const int64_t want = std::min(chunk, len);
            m_buffer.resize(static_cast<size_t>(want));
            m_ok = m_file.read(m_buffer.data(), want) == want && memcmp(m_buffer.data(), p, want) == 0;
            p += want;
            len -= want;
        }
        return m_ok;
    }
    bool ok() const { return m_ok; }

private:
    QFile m_file;
    std::vector<char> m_buffer;
    bool m_ok = false;
};

bool fileHoldsBytes(const QString& name, const char* p, int64_t len)
{
    FileComparer cmp(name, len);
    return cmp.ok() && cmp(p, len);
}

// A copy of a factor for a background write, made by all threads (the
// copy is on the caller's path, the write is not).
std::shared_ptr<double> copyForWriter(const kyDenseMatrix::Storage& v)
{
    // Fresh memory on huge pages where granted: far fewer page faults.
    const size_t bytes = v.size() * sizeof(double);
    std::shared_ptr<double> copy(static_cast<double*>(kyAllocateArray(bytes)),
                                 [bytes](double* p) { kyReleaseArray(p, bytes); });
    const int64_t count = static_cast<int64_t>(v.size());
    const int64_t chunk = int64_t(1) << 16;
    const int64_t pieces = (count + chunk - 1) / chunk;
    double* to = copy.get();
    const double* from = v.data();
#pragma omp parallel for schedule(static) if (pieces >= 16)
    for (int64_t k = 0; k < pieces; ++k) {
        const int64_t b = k * chunk;
        memcpy(to + b, from + b, static_cast<size_t>(std::min(chunk, count - b)) * sizeof(double));
    }
    return copy;
}

// The state files of saveState, saveInitialState and saveStateInBackground:
// the four names, the factors (whole or blockwise) and the active set with
// its multipliers. The factors are the problem's compact form, its full
// layouts (saveState) or copies owned by the job (ownChol, ownIchol),
// released as soon as it is done.
struct StateJob {
    QString names[4];
    int64_t n = 0;
    const double* chol = nullptr;
    const double* ichol = nullptr;
    std::shared_ptr<double> ownChol;
    std::shared_ptr<double> ownIchol;
    std::vector<int> blockSizes;  // empty: the factors are whole
    std::vector<int32_t> active;
    std::vector<double> values;
    // The factor files already hold these factors: only the active set and
    // the multipliers are written.
    bool skipFactors = false;
    // The factors are the initial ones, which are not written again: files
    // of the factor names (left by an older state) are removed.
    bool removeFactors = false;
    // The factor files are compared with the factors first and left alone
    // when they hold them (a repeated open of an unchanged project).
    bool compareFactors = false;
    QString* errors = nullptr;

    void operator()()
    {
        write();
        ownChol.reset();
        ownIchol.reset();
        for (const QString& name : names)
            kyMatrixFile::clearPending(name);
    }

    void write() const
    {
        std::vector<int64_t> rowOff, start;
        if (!blockSizes.empty()) {
            rowOff = rowBlockOffsets(blockSizes);
            start = triangleRowStarts(rowOff);
        }
        const int32_t count = static_cast<int32_t>(active.size());
        std::vector<char> act(4 + 4 * active.size());
        memcpy(act.data(), &count, 4);
        if (!active.empty())
            memcpy(act.data() + 4, active.data(), 4 * active.size());
        const char* resid = reinterpret_cast<const char*>(values.data());
        const int64_t residBytes = 8 * static_cast<int64_t>(values.size());

        if (removeFactors) {
            QFile::remove(names[0]);
            QFile::remove(names[1]);
        }
        bool factorsOnDisk = skipFactors || removeFactors;
        if (!factorsOnDisk && compareFactors) {
            FileComparer c(names[0], factorFileBytes(n, true));
            FileComparer i(names[1], factorFileBytes(n, false));
            factorsOnDisk = c.ok() && emitFactorFile(n, true, chol, rowOff, start, c) && i.ok()
                            && emitFactorFile(n, false, ichol, rowOff, start, i);
        }
        if (factorsOnDisk && fileHoldsBytes(names[2], act.data(), static_cast<int64_t>(act.size()))
            && fileHoldsBytes(names[3], resid, residBytes))
            return;
        // The files go to temporary files first and replace the old ones
        // only when every one was written and flushed.
        kySafeFileWriter fc(names[0]), fi(names[1]), fa(names[2]), fr(names[3]);
        std::vector<kySafeFileWriter*> all;
        if (!factorsOnDisk)
            all = {&fc, &fi};
        all.push_back(&fa);
        all.push_back(&fr);
        bool ok = true;
        for (kySafeFileWriter* f : all)
            ok = ok && f->open();
        auto into = [](kySafeFileWriter& f) {
            return [&f](const char* p, int64_t len) { return f.write(p, len); };
        };
        if (!factorsOnDisk)
            ok = ok && emitFactorFile(n, true, chol, rowOff, start, into(fc))
                 && emitFactorFile(n, false, ichol, rowOff, start, into(fi));
        ok = ok && fa.write(act.data(), static_cast<int64_t>(act.size())) && fr.write(resid, residBytes);
        for (kySafeFileWriter* f : all)
            ok = ok && f->flush();
        for (kySafeFileWriter* f : all)
            ok = ok && f->commit();
        if (!ok) {
            QString text;
            for (kySafeFileWriter* f : all) {
                if (f->failed())
                    text += f->errorText() + QLatin1Char('\n');
                f->cancel();
            }
            *errors = text.isEmpty() ? QStringLiteral("The solver state files could not be written: ") + names[0]
                                     : text;
        }
    }
};

// K_b^-1 = M_b' M_b into each X[k] (s_k x s_k) from the rows of block k's
// inverse factor M_k (rows[k][l]: row l, holding columns 0 .. l), all
// blocks by one team under the thread budget.
void flexibilityFromRows(const std::vector<std::vector<const double*>>& rows,
                         const std::vector<kyDenseMatrix*>& X, kyStopFlag* stop = nullptr)
{
    const kyThreadBudget threadBudget;
    std::vector<kyTriangleGram::Block> blocks(rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        blocks[k].s = static_cast<int64_t>(rows[k].size());
        blocks[k].rows = rows[k].data();
        blocks[k].X = X[k]->data.data();
        blocks[k].ldx = X[k]->cols;
    }
    kyTriangleGram::compute(blocks, kyTriangleGram::teamFor(blocks), stop);
}

// A state job for the four names, the order, and the first count entries of
// the active set and its multipliers; the factors are the caller's to give.
StateJob stateJobFor(const QString& cName, const QString& iName, const QString& aName,
                     const QString& rName, int64_t n, const std::vector<int>& active,
                     const std::vector<double>& values, int32_t count)
{
    StateJob job;
    job.names[0] = cName;
    job.names[1] = iName;
    job.names[2] = aName;
    job.names[3] = rName;
    job.n = n;
    job.active.assign(active.begin(), active.begin() + count);
    job.values.assign(values.begin(), values.begin() + count);
    return job;
}

} // namespace

kyQuadraticProblem::kyQuadraticProblem() = default;

kyQuadraticProblem::~kyQuadraticProblem()
{
    waitForFactorFiles();
    delete m_flex;
    for (kyDenseMatrix* b : blocks)
        delete b;
    delete chol;
    delete ichol;
    delete[] dualWork;
    delete m_flexSource;
    if (relativeKind != 1)
        for (kyDenseMatrix* b : flexBlocks)
            delete b;
}

int kyQuadraticProblem::findConstraint(int i, int j) const
{
    const int m = std::min<int>(cnum, static_cast<int>(pairs.size()));
    for (int k = 0; k < m; ++k)
        if (pairs[k].first == i && pairs[k].second == j)
            return k;
    return -1;
}

uint64_t kyQuadraticProblem::blocksFingerprint(const std::atomic<bool>* cancel) const
{
    kyBlockFingerprint fp(blockSizes);
    for (size_t b = 0; b < blockSizes.size(); ++b) {
        const int64_t s = blockSizes[b];
        fp.beginBlock(s);
        if (b >= blocks.size() || !blocks[b])
            continue;
        const kyDenseMatrix* a = blocks[b];
        for (int64_t r = 0; r < s && r < a->rows; ++r) {
            if (cancel && r % 64 == 0 && cancel->load())
                return 0;
            fp.addRow(a->data.data() + r * a->cols, r, a->cols);
        }
    }
    return fp.value();
}

kyQuadraticProblem::FileStamp kyQuadraticProblem::stampOf(const QString& name)
{
    // Size, inode and change times to the nanosecond: a file replaced
    // through a rename gets a new inode, one rewritten in place new times.
    FileStamp st;
    st.name = name;
    struct stat info;
    if (!name.isEmpty() && ::stat(QFile::encodeName(name).constData(), &info) == 0) {
        st.size = static_cast<int64_t>(info.st_size);
        st.inode = static_cast<int64_t>(info.st_ino);
        st.mtime = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        st.ctime = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    }
    return st;
}

bool kyQuadraticProblem::sameStamp(const FileStamp& a, const FileStamp& b)
{
    // A file that could not be written and still does not exist matches too:
    // the copy in memory is then the only source of the initial factors.
    return a.name == b.name && a.size == b.size && a.inode == b.inode && a.mtime == b.mtime
           && a.ctime == b.ctime;
}

void kyQuadraticProblem::waitForFactorFiles()
{
    waitForStateFiles();
    if (m_operatorWriter) {
        m_operatorWriter->wait();
        delete m_operatorWriter;
        m_operatorWriter = nullptr;
    }
    if (!m_factorWriter)
        return;
    m_factorWriter->wait();
    delete m_factorWriter;
    m_factorWriter = nullptr;
    m_factorFilesCalledOff.reset();
}

void kyQuadraticProblem::callOffFactorFiles()
{
    if (m_factorFilesCalledOff)
        m_factorFilesCalledOff->store(true);
}

void kyQuadraticProblem::startFactorFiles(int64_t n, uint64_t fp)
{
    // The fingerprints go last: a file without its fingerprint is never
    // trusted. The old ones go first, before the caller goes on.
    QFile::remove(fingerprintName(cholFile));
    QFile::remove(fingerprintName(icholFile));
    const QString c = cholFile, i = icholFile;
    const double* cd = m_initChol.data();
    const double* id = m_initIchol.data();
    const std::vector<int> sizes = m_initBlockSizes;
    kyMatrixFile::markPending(c);
    kyMatrixFile::markPending(i);
    auto calledOff = std::make_shared<std::atomic<bool>>(false);
    auto job = [c, i, cd, id, sizes, n, fp, calledOff]() {
        const std::vector<int64_t> rowOff = rowBlockOffsets(sizes);
        const std::vector<int64_t> start = triangleRowStarts(rowOff);
        if (writeBlockwise(c, n, true, cd, rowOff, start, *calledOff) && !calledOff->load())
            writeFingerprint(c, n, fp);
        kyMatrixFile::clearPending(c);
        if (writeBlockwise(i, n, false, id, rowOff, start, *calledOff) && !calledOff->load())
            writeFingerprint(i, n, fp);
        kyMatrixFile::clearPending(i);
    };
    // Small factors are written at once: a thread would cost more than the
    // write. Large ones are written while the solvers leave the processors
    // free (the first solve usually follows at once).
    if (n >= kBackgroundWriteOrder) {
        m_factorWriter = new kyBackgroundTask(job, kyBackgroundTask::Mode::Yielding);
        m_factorFilesCalledOff = calledOff;
    } else {
        job();
    }
}

bool kyQuadraticProblem::waitForStateFiles()
{
    if (!m_stateWriter)
        return true;
    m_stateWriter->wait();
    delete m_stateWriter;
    m_stateWriter = nullptr;
    if (m_stateWriteErrors.isEmpty()) {
        recordStateFactors(m_pendingStateFactors.chol.name, m_pendingStateFactors.ichol.name,
                           m_pendingStateFactors.generation, m_pendingStateFactors.notWritten);
        return true;
    }
    // As after a failed saveState: the names of a state that is not on disk
    // are not kept.
    m_stateFactors = StateFactorRecord();
    // Why (a full disk, a folder that leads outside the project) is worth
    // more to the user than the name alone.
    sessionLog.writeWarning(m_stateWriteErrors.trimmed());
    sessionLog.writeWarning(QStringLiteral("The solver state could not be saved: ") + currCholFile);
    m_stateWriteErrors.clear();
    currCholFile.clear();
    currIcholFile.clear();
    currActFile.clear();
    currResidFile.clear();
    return false;
}

bool kyQuadraticProblem::stateFactorsAreCompact(const QString& cholName, const QString& icholName) const
{
    // Only this problem writes state files of its compact form; any other
    // write of these names (a rename or a rewrite) changes their stamps.
    // A state whose factors were the compact form's wrote no factor files:
    // the compact form stands for them as long as it is the same.
    const StateFactorRecord& r = m_stateFactors;
    if (!hasCompactFactors() || r.generation == 0 || r.generation != m_factorGeneration
        || r.chol.name != cholName || r.ichol.name != icholName)
        return false;
    return r.notWritten
           || (r.chol.size >= 0 && r.ichol.size >= 0 && sameStamp(r.chol, stampOf(cholName))
               && sameStamp(r.ichol, stampOf(icholName)));
}

void kyQuadraticProblem::recordStateFactors(const QString& cholName, const QString& icholName,
                                            uint64_t generation, bool notWritten)
{
    m_stateFactors = StateFactorRecord();
    if (generation == 0 || cholName.isEmpty() || icholName.isEmpty())
        return;
    m_stateFactors.generation = generation;
    m_stateFactors.notWritten = notWritten;
    if (notWritten) {
        m_stateFactors.chol.name = cholName;
        m_stateFactors.ichol.name = icholName;
        return;
    }
    m_stateFactors.chol = stampOf(cholName);
    m_stateFactors.ichol = stampOf(icholName);
}

bool kyQuadraticProblem::stateNamesAreFactorFiles(const QString& cholName, const QString& icholName) const
{
    return cholName == cholFile || cholName == icholFile || icholName == cholFile || icholName == icholFile;
}

bool kyQuadraticProblem::writesFromCompact() const
{
    return hasCompactFactors() && !(chol && ichol && m_fullTransformed);
}

int64_t kyQuadraticProblem::compactOrder() const
{
    int64_t n = 0;
    for (int s : m_initBlockSizes)
        n += s;
    return n;
}

bool kyQuadraticProblem::hasFactors() const
{
    return hasCompactFactors() || (chol && ichol);
}

int64_t kyQuadraticProblem::factorBytes() const
{
    int64_t bytes = 8 * static_cast<int64_t>(m_initChol.size() + m_initIchol.size());
    if (chol)
        bytes += 8 * chol->elementCount();
    if (ichol)
        bytes += 8 * ichol->elementCount();
    return bytes;
}

void kyQuadraticProblem::markFactorsTransformed()
{
    m_fullTransformed = true;
}

void kyQuadraticProblem::fillFullFromCompact()
{
    const std::vector<int64_t> rowOff = rowBlockOffsets(m_initBlockSizes);
    const std::vector<int64_t> start = triangleRowStarts(rowOff);
    const int64_t n = static_cast<int64_t>(rowOff.size());
    double* l = chol->data.data();
    double* q = ichol->data.data();
    const double* tl = m_initChol.data();
    const double* tq = m_initIchol.data();
    // Every entry is written (the arrays may be fresh).
#pragma omp parallel for schedule(dynamic, 64) if (n >= 512)
    for (int64_t r = 0; r < n; ++r) {
        const int64_t o = rowOff[r];
        const int64_t len = start[r + 1] - start[r];
        double* lr = l + r * (r + 1) / 2;
        double* qr = q + r * n;
        std::fill(lr, lr + o, 0.0);
        std::copy(tl + start[r], tl + start[r] + len, lr + o);
        std::fill(qr, qr + o, 0.0);
        std::copy(tq + start[r], tq + start[r] + len, qr + o);
        std::fill(qr + r + 1, qr + n, 0.0);
    }
    std::fill(l + n * (n + 1) / 2, l + packedCount(n), 0.0);
    m_fullTransformed = false;
    ++m_fullBuilds;
}

bool kyQuadraticProblem::ensureFullFactors()
{
    if (chol && ichol)
        return true;
    if (!hasCompactFactors())
        return false;
    const int64_t n = compactOrder();
    delete chol;
    delete ichol;
    chol = kyDenseMatrix::createPackedForOverwrite(static_cast<int>(n));
    ichol = kyDenseMatrix::createForOverwrite(static_cast<int>(n), static_cast<int>(n));
    fillFullFromCompact();
    return true;
}

void kyQuadraticProblem::releaseFactors()
{
    waitForFactorFiles();
    delete chol;
    delete ichol;
    chol = nullptr;
    ichol = nullptr;
    m_fullTransformed = false;
    kyDenseMatrix::Storage().swap(m_initChol);
    kyDenseMatrix::Storage().swap(m_initIchol);
    m_initBlockSizes.clear();
    m_factorGeneration = 0;
}

bool kyQuadraticProblem::saveInitialState(QString cholName, QString icholName, QString actName,
                                          QString residName)
{
    ++stateSaves;
    waitForStateFiles();
    const int32_t count = static_cast<int32_t>(activeSet.size());
    if (!hasCompactFactors() || cholName.isEmpty() || icholName.isEmpty() || actName.isEmpty()
        || residName.isEmpty() || static_cast<int32_t>(activeValues.size()) < count)
        return saveState(cholName, icholName, actName, residName);
    // Nothing else may be writing these names: the initial factor files may
    // share them.
    if (cholName == cholFile || cholName == icholFile || icholName == cholFile || icholName == icholFile)
        waitForFactorFiles();
    StateJob job = stateJobFor(cholName, icholName, actName, residName, compactOrder(), activeSet,
                               activeValues, count);
    // The current factors are the initial ones: their files are not written
    // (the compact form stands for them when the state is read back).
    job.removeFactors = !stateNamesAreFactorFiles(cholName, icholName);
    job.skipFactors = true;
    job.errors = &m_stateWriteErrors;
    for (const QString& name : job.names)
        kyMatrixFile::markPending(name);
    currCholFile = cholName;
    currIcholFile = icholName;
    currActFile = actName;
    currResidFile = residName;
    m_pendingStateFactors = StateFactorRecord();
    m_pendingStateFactors.chol.name = cholName;
    m_pendingStateFactors.ichol.name = icholName;
    m_pendingStateFactors.generation = m_factorGeneration;
    m_pendingStateFactors.notWritten = true;
    m_stateWriter = new kyBackgroundTask(std::move(job));
    return true;
}

void kyQuadraticProblem::currentStateNamesForEmpty(QString& cholName, QString& icholName,
                                                   QString& actName, QString& residName) const
{
    if (cholName.isEmpty())
        cholName = currCholFile;
    if (icholName.isEmpty())
        icholName = currIcholFile;
    if (actName.isEmpty())
        actName = currActFile;
    if (residName.isEmpty())
        residName = currResidFile;
}

bool kyQuadraticProblem::saveStateInBackground(QString cholName, QString icholName, QString actName,
                                               QString residName)
{
    ++stateSaves;
    // The stored names stand for the files of a pending write; this one
    // must not land before it.
    waitForStateFiles();
    QString cName = cholName, iName = icholName, aName = actName, rName = residName;
    currentStateNamesForEmpty(cName, iName, aName, rName);
    const bool compact = writesFromCompact();
    const int64_t n = compact ? compactOrder() : (chol ? chol->rows : 0);
    const int32_t count = static_cast<int32_t>(activeSet.size());
    // Small states, and anything saveState refuses, are left to saveState.
    const bool fullOk = compact
                        || (chol && ichol && chol->elementCount() == packedCount(n) && ichol->rows == n
                            && ichol->cols == n && ichol->elementCount() == n * n);
    if (!fullOk || n < kBackgroundWriteOrder || cName.isEmpty() || iName.isEmpty() || aName.isEmpty()
        || rName.isEmpty() || static_cast<int32_t>(activeValues.size()) < count)
        return saveState(cholName, icholName, actName, residName);
    if (cName == cholFile || cName == icholFile || iName == cholFile || iName == icholFile)
        waitForFactorFiles();
    StateJob job = stateJobFor(cName, iName, aName, rName, n, activeSet, activeValues, count);
    if (compact) {
        // The factors are the initial ones: not written again.
        job.removeFactors = !stateNamesAreFactorFiles(cName, iName);
        job.skipFactors = true;
    } else {
        // The next solve changes the full layouts: the job writes copies.
        job.ownChol = copyForWriter(chol->data);
        job.ownIchol = copyForWriter(ichol->data);
        job.chol = job.ownChol.get();
        job.ichol = job.ownIchol.get();
    }
    job.errors = &m_stateWriteErrors;
    for (const QString& name : job.names)
        kyMatrixFile::markPending(name);
    currCholFile = cName;
    currIcholFile = iName;
    currActFile = aName;
    currResidFile = rName;
    m_pendingStateFactors = StateFactorRecord();
    m_pendingStateFactors.chol.name = cName;
    m_pendingStateFactors.ichol.name = iName;
    m_pendingStateFactors.generation = compact ? m_factorGeneration : 0;
    m_pendingStateFactors.notWritten = compact;
    m_stateWriter = new kyBackgroundTask(std::move(job));
    return true;
}

int kyQuadraticProblem::computeFactors(bool stoppable)
{
    // On a busy machine more threads than free cores make the factorisation
    // many times slower than fewer threads (the results are the same).
    const kyThreadBudget threadBudget;
    waitForFactorFiles();
    dropFlexibility();
    int64_t n = 0;
    for (int s : blockSizes)
        n += s;
    releaseFactors();
    // Every entry of the compact form is written by the factorisation.
    const int64_t count = compactFactorCount(blockSizes);
    kyDenseMatrix::Storage L, Q;
    kyDenseMatrix::reserveEmpty(L, count);
    L.resize(static_cast<size_t>(count));

    sessionLog.writeLine(parallelBanner() + "\r\n");
    QElapsedTimer timer;
    timer.start();
    kyStopFlag stop;
    kyStopFlag* const flag = stoppable ? &stop : nullptr;
    auto stopped = [this]() {
        // Nothing half-built is kept: the problem has no factors, and the
        // next use factorises the blocks whole.
        sessionLog.writeLine(QStringLiteral("\nchol | stopped: no factors kept"));
        return kyFactorStopped;
    };
    const int rc = blockCholeskyCompact(blockSizes, blocks, L.data(), flag);
    if (rc == kyFactorStopped)
        return stopped();
    sessionLog.writeLine(QString::asprintf("\nchol | size: %5i | block: %2i | time: %lf s",
                                           static_cast<int>(n),
                                           static_cast<int>(blockSizes.size()),
                                           timer.elapsed() / 1000.0));
    if (rc != 0) {
        factorStatus = 108;
        return 108;
    }
    kyDenseMatrix::reserveEmpty(Q, count);
    Q.resize(static_cast<size_t>(count));
    timer.restart();
    inverseFactorCompact(blockSizes, L.data(), Q.data(), flag);
    if (stop.raised())
        return stopped();
    sessionLog.writeLine(QString::asprintf("\nichol | size: %5i | block: %2i | time: %lf s",
                                           static_cast<int>(n),
                                           static_cast<int>(blockSizes.size()),
                                           timer.elapsed() / 1000.0));
    m_initChol.swap(L);
    m_initIchol.swap(Q);
    m_initBlockSizes = blockSizes;
    m_factorGeneration = ++m_lastGeneration;
    factorStatus = 0;
    return 0;
}

void kyQuadraticProblem::removeFactorFilesAfterFailure(const QString& cholName, const QString& icholName)
{
    // Nothing that a later run could trust is left on disk.
    removeWithFingerprint(cholName);
    removeWithFingerprint(icholName);
    sessionLog.writeLine("\nchol | the stiffness is not positive definite: no factor files written");
}

int kyQuadraticProblem::factorizeBlocks(QString cholFileName, QString icholFileName, bool stoppable)
{
    waitForFactorFiles();
    // The fingerprint that ties the factor files to the blocks is a serial
    // hash over their lower triangles (milliseconds from order 2000 on): it
    // is taken on a thread of its own while the blocks are factorised (both
    // only read them). The factorisation's thread budget counts that thread.
    // A factorisation that a Stop ended calls it off (no file is written).
    std::future<uint64_t> fingerprint;
    std::atomic<bool> calledOff{false};
    try {
        fingerprint = std::async(std::launch::async, [this, &calledOff] { return blocksFingerprint(&calledOff); });
    } catch (const std::system_error&) {
        // Taken after the factorisation below.
    }
    const int rc = computeFactors(stoppable);
    cholFile = cholFileName;
    icholFile = icholFileName;
    if (rc == kyFactorStopped) {
        calledOff = true;
        if (fingerprint.valid())
            fingerprint.wait();
        return rc;
    }
    const uint64_t fp = fingerprint.valid() ? fingerprint.get() : blocksFingerprint();
    if (rc != 0) {
        removeFactorFilesAfterFailure(cholFileName, icholFileName);
        return 108;
    }
    int64_t n = 0;
    for (int s : blockSizes)
        n += s;
    startFactorFiles(n, fp);
    return 0;
}

bool kyQuadraticProblem::flexibilityFromFactors(int b, kyDenseMatrix& X, kyStopFlag* stop) const
{
    if (b < 0 || b >= static_cast<int>(blockSizes.size()))
        return false;
    std::vector<kyDenseMatrix*> all(blockSizes.size(), nullptr);
    all[b] = &X;
    return flexibilityFromFactors(all, stop);
}

bool kyQuadraticProblem::flexibilityFromFactors(const std::vector<kyDenseMatrix*>& X, kyStopFlag* stop) const
{
    if (m_initBlockSizes.empty() || m_initBlockSizes != blockSizes
        || X.size() != blockSizes.size())
        return false;
    const std::vector<int64_t> rowOff = rowBlockOffsets(m_initBlockSizes);
    const std::vector<int64_t> start = triangleRowStarts(rowOff);
    if (static_cast<int64_t>(m_initIchol.size()) != start.back())
        return false;
    // In the compact copy, row l of block b's inverse factor starts at
    // start[o + l].
    const double* M = m_initIchol.data();
    std::vector<std::vector<const double*>> rows;
    std::vector<kyDenseMatrix*> out;
    int64_t o = 0;
    for (size_t b = 0; b < blockSizes.size(); o += blockSizes[b], ++b) {
        if (!X[b])
            continue;
        const int64_t s = blockSizes[b];
        if (X[b]->rows != s || X[b]->cols != s)
            return false;
        rows.emplace_back(static_cast<size_t>(s));
        for (int64_t l = 0; l < s; ++l)
            rows.back()[l] = M + start[o + l];
        out.push_back(X[b]);
    }
    flexibilityFromRows(rows, out, stop);
    return true;
}

bool kyQuadraticProblem::flexibilityFromInverseFactor(int b, kyDenseMatrix& X) const
{
    if (!ichol || b < 0 || b >= static_cast<int>(blockSizes.size()))
        return false;
    int64_t n = 0;
    for (int k : blockSizes)
        n += k;
    if (ichol->rows != n || ichol->cols != n)
        return false;
    const int64_t s = blockSizes[b];
    if (X.rows != s || X.cols != s)
        return false;
    int64_t o = 0;
    for (int k = 0; k < b; ++k)
        o += blockSizes[k];
    const double* M = ichol->data.data();
    std::vector<std::vector<const double*>> rows(1, std::vector<const double*>(static_cast<size_t>(s)));
    for (int64_t l = 0; l < s; ++l)
        rows[0][l] = M + (o + l) * n + o;
    flexibilityFromRows(rows, {&X});
    return true;
}

bool kyQuadraticProblem::readFactorFiles(const QString& cholName, const QString& icholName,
                                         bool checkFingerprint)
{
    waitForFactorFiles();
    std::vector<int> sizes = blockSizes;
    if (sizes.empty())
        sizes.assign(1, size);
    int64_t n = 0;
    for (int s : sizes)
        n += s;
    int32_t r = 0, c = 0;
    int64_t bytes = 0;
    if (n <= 0 || !kyMatrixFile::readHeader(cholName, r, c, bytes) || r != n || c != -1
        || bytes != factorFileBytes(n, true))
        return false;
    if (!kyMatrixFile::readHeader(icholName, r, c, bytes) || r != n || c != n
        || bytes != factorFileBytes(n, false))
        return false;
    if (checkFingerprint && !blocks.empty()) {
        const uint64_t fp = blocksFingerprint();
        if (!fingerprintMatches(cholName, n, fp) || !fingerprintMatches(icholName, n, fp))
            return false;
    }
    // Row by row into the compact form; everything outside the diagonal
    // blocks (and the packed factor's working row) must be zero, or the
    // files are not this problem's factors.
    const std::vector<int64_t> rowOff = rowBlockOffsets(sizes);
    const std::vector<int64_t> start = triangleRowStarts(rowOff);
    kyDenseMatrix::Storage L, Q;
    kyDenseMatrix::reserveEmpty(L, start[n]);
    L.resize(static_cast<size_t>(start[n]));
    kyDenseMatrix::reserveEmpty(Q, start[n]);
    Q.resize(static_cast<size_t>(start[n]));
    std::vector<double> row(static_cast<size_t>(n));
    auto zero = [](const double* p, int64_t count) {
        static const double z[64] = {};
        for (int64_t k = 0; k < count; k += 64)
            if (memcmp(p + k, z, static_cast<size_t>(std::min<int64_t>(64, count - k)) * 8) != 0)
                return false;
        return true;
    };
    auto readRows = [&](const QString& name, bool packed, double* to) {
        QFile f;
        if (kyInputFile::open(f, name, kyInputFile::matrixFileBytes, nullptr, QIODevice::Unbuffered) != kyInputFile::Ok
            || !f.seek(8))
            return false;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t len = packed ? i + 1 : n;
            const int64_t o = rowOff[i];
            if (f.read(reinterpret_cast<char*>(row.data()), 8 * len) != 8 * len || !zero(row.data(), o)
                || !zero(row.data() + i + 1, len - i - 1))
                return false;
            std::copy(row.data() + o, row.data() + i + 1, to + start[i]);
            // Factors of a large net take seconds to read: the thread that
            // runs the solve keeps its window current, and a Stop it sees
            // ends the read (nothing is changed).
            if (i % 64 == 63) {
                kySolveStop::pulse();
                if (kySolveStop::seen())
                    return false;
            }
        }
        if (packed
            && (f.read(reinterpret_cast<char*>(row.data()), 8 * n) != 8 * n || !zero(row.data(), n)))
            return false;
        return f.atEnd();
    };
    if (!readRows(cholName, true, L.data()) || !readRows(icholName, false, Q.data()))
        return false;
    delete chol;
    delete ichol;
    chol = nullptr;
    ichol = nullptr;
    m_fullTransformed = false;
    m_initChol.swap(L);
    m_initIchol.swap(Q);
    m_initBlockSizes = sizes;
    m_factorGeneration = ++m_lastGeneration;
    factorStatus = 0;
    dropFlexibility();
    return true;
}

bool kyQuadraticProblem::loadFactors()
{
    waitForFactorFiles();
    if (!hasCompactFactors()) {
        const bool hadFull = chol && ichol;
        if (!readFactorFiles(cholFile, icholFile, false))
            return false;
        if (hadFull)
            ensureFullFactors();
        return true;
    }
    // The compact form holds the initial factors: untransformed full
    // layouts are left as they are, transformed ones are refilled in place.
    if (chol && ichol && m_fullTransformed) {
        const int64_t n = compactOrder();
        if (chol->rows == n && chol->elementCount() == packedCount(n) && ichol->rows == n
            && ichol->cols == n && ichol->elementCount() == n * n) {
            fillFullFromCompact();
        } else {
            delete chol;
            delete ichol;
            chol = nullptr;
            ichol = nullptr;
            ensureFullFactors();
        }
    }
    factorStatus = 0;
    return true;
}

bool kyQuadraticProblem::factorFilesMatch(const QString& cholName, const QString& icholName) const
{
    if (blockSizes.empty() || blocks.size() < blockSizes.size())
        return false;
    return factorFilesHold(cholName, icholName, blocksFingerprint());
}

bool kyQuadraticProblem::factorFilesHold(const QString& cholName, const QString& icholName, uint64_t fp) const
{
    int64_t n = 0;
    for (int s : blockSizes)
        n += s;
    int32_t r = 0, c = 0;
    int64_t bytes = 0;
    if (blockSizes.empty())
        return false;
    if (!kyMatrixFile::readHeader(cholName, r, c, bytes) || r != n || c != -1
        || bytes != factorFileBytes(n, true))
        return false;
    if (!kyMatrixFile::readHeader(icholName, r, c, bytes) || r != n || c != n
        || bytes != factorFileBytes(n, false))
        return false;
    return fingerprintMatches(cholName, n, fp) && fingerprintMatches(icholName, n, fp);
}

namespace {
// Operations of the factorisation that cost as much as one byte read.
double factorOpsPerByte = 250.0;
} // namespace

void kyQuadraticProblem::setFactorOpsPerByteRead(double ops)
{
    factorOpsPerByte = ops;
}

void kyQuadraticProblem::ensureFactorFiles()
{
    // Seconds of writing at a large net's order: a Stop ends the wait.
    auto written = [this] {
        if (m_factorWriter && !m_factorWriter->waitUnlessStopped())
            return false;
        waitForFactorFiles();
        return true;
    };
    if (!written())
        return;
    if (!hasCompactFactors() || cholFile.isEmpty() || icholFile.isEmpty() || m_initBlockSizes != blockSizes
        || factorFilesMatch(cholFile, icholFile))
        return;
    startFactorFiles(compactOrder(), blocksFingerprint());
    written();
}

bool kyQuadraticProblem::emitInitialFactorFile(bool packed,
                                               const std::function<bool(const char*, int64_t)>& sink) const
{
    if (!hasCompactFactors() || m_initBlockSizes != blockSizes)
        return false;
    const std::vector<int64_t> rowOff = rowBlockOffsets(m_initBlockSizes);
    const std::vector<int64_t> start = triangleRowStarts(rowOff);
    if (static_cast<int64_t>(m_initChol.size()) != start.back()
        || static_cast<int64_t>(m_initIchol.size()) != start.back())
        return false;
    return emitFactorFile(compactOrder(), packed, packed ? m_initChol.data() : m_initIchol.data(), rowOff, start,
                          sink);
}

bool kyQuadraticProblem::factorisingIsCheaper() const
{
    // Cholesky and inverse factor take about 2/3 s^3 operations per block;
    // reading takes the bytes of both files plus the copies kept. Measured
    // with the parallel kernels, an operation costs about 1/250 of a byte
    // read (order 2000 blocks: 0.12 s to factorise, 0.6 s to read).
    double ops = 0.0;
    int64_t n = 0;
    for (int s : blockSizes) {
        ops += 2.0 / 3.0 * double(s) * double(s) * double(s);
        n += s;
    }
    const double bytes = double(factorFileBytes(n, true) + factorFileBytes(n, false));
    return ops <= factorOpsPerByte * bytes;
}

int kyQuadraticProblem::setFactorFiles(QString cholFileName, QString icholFileName)
{
    waitForFactorFiles();
    cholFile = cholFileName;
    icholFile = icholFileName;
    const bool match = factorFilesMatch(cholFile, icholFile);
    if (factorisingIsCheaper()) {
        // No open reads such a cache (each computes the factors, as here):
        // none is written, and stale files of these names are removed. The
        // files are written when a solver reads them (ensureFactorFiles).
        if (!match) {
            removeWithFingerprint(cholFileName);
            removeWithFingerprint(icholFileName);
        }
        if (computeFactors() != 0) {
            removeFactorFilesAfterFailure(cholFileName, icholFileName);
            return 108;
        }
        return 0;
    }
    if (match && readFactorFiles(cholFile, icholFile, true))
        return 0;
    // Missing, stale or damaged cache: compute the factors again.
    return factorizeBlocks(cholFileName, icholFileName);
}

bool kyQuadraticProblem::saveState(QString cholName, QString icholName, QString actName,
                                   QString residName)
{
    ++stateSaves;
    // A pending write of the state files must not land after this one (and
    // the stored names stand only once their files are written).
    waitForStateFiles();
    QString cName = cholName, iName = icholName, aName = actName, rName = residName;
    currentStateNamesForEmpty(cName, iName, aName, rName);
    const bool compact = writesFromCompact();
    const int64_t n = compact ? compactOrder() : (chol ? chol->rows : 0);
    if ((!compact
         && (!chol || !ichol || chol->elementCount() != packedCount(n) || ichol->rows != n
             || ichol->cols != n || ichol->elementCount() != n * n))
        || cName.isEmpty() || iName.isEmpty() || aName.isEmpty() || rName.isEmpty())
        return false;
    if (cName == cholFile || cName == icholFile || iName == cholFile || iName == icholFile)
        waitForFactorFiles();
    const int32_t count = static_cast<int32_t>(activeSet.size());
    if (static_cast<int>(activeValues.size()) < count)
        return false;

    StateJob job = stateJobFor(cName, iName, aName, rName, n, activeSet, activeValues, count);
    if (compact) {
        // The factors are the initial ones: not written again.
        job.removeFactors = !stateNamesAreFactorFiles(cName, iName);
        job.skipFactors = true;
    } else {
        job.chol = chol->data.data();
        job.ichol = ichol->data.data();
    }
    QString errors;
    job.errors = &errors;
    job.write();
    if (!errors.isEmpty()) {
        m_stateFactors = StateFactorRecord();
        sessionLog.writeLine(errors);
        return false;
    }
    recordStateFactors(cName, iName, compact ? m_factorGeneration : 0, compact);
    currCholFile = cName;
    currIcholFile = iName;
    currActFile = aName;
    currResidFile = rName;
    return true;
}

bool kyQuadraticProblem::readActiveList(const QString& name, int n, int m, std::vector<int>& list)
{
    // A count no larger than the constraints and the variables, every index
    // a constraint, no index twice, nothing after the list.
    QFile fa;
    if (kyInputFile::open(fa, name, kyInputFile::matrixFileBytes) != kyInputFile::Ok || fa.size() < 4)
        return false;
    int32_t count = -1;
    if (fa.read(reinterpret_cast<char*>(&count), 4) != 4 || count < 0 || count > m || count > n
        || fa.size() != 4 + int64_t(count) * 4)
        return false;
    list.assign(static_cast<size_t>(count), 0);
    if (count > 0 && fa.read(reinterpret_cast<char*>(list.data()), int64_t(count) * 4)
                         != int64_t(count) * 4)
        return false;
    std::vector<char> seen(static_cast<size_t>(m), 0);
    for (int idx : list) {
        if (idx < 0 || idx >= m || seen[idx])
            return false;
        seen[idx] = 1;
    }
    return true;
}

bool kyQuadraticProblem::loadSavedActiveSet()
{
    waitForStateFiles();
    if (currActFile.isEmpty())
        return false;
    kyMatrixFile::waitUntilWritten(currActFile);
    std::vector<int> list;
    if (!readActiveList(currActFile, size > 0 ? size : static_cast<int>(solution.size()), std::max<int>(cnum, 0),
                        list))
        return false;
    activeSet = list;
    return true;
}

bool kyQuadraticProblem::loadState(QString cholName, QString icholName, QString actName,
                                   QString residName)
{
    // The stored names stand only once their files are written.
    waitForStateFiles();
    QString cName = cholName, iName = icholName, aName = actName, rName = residName;
    currentStateNamesForEmpty(cName, iName, aName, rName);

    if (cName == cholFile || cName == icholFile || iName == cholFile || iName == icholFile)
        waitForFactorFiles();
    // Another problem's write of these names under way is waited for too.
    for (const QString& name : {cName, iName, aName, rName})
        kyMatrixFile::waitUntilWritten(name);
    const int n = size > 0 ? size : static_cast<int>(solution.size());
    const int m = std::max<int>(cnum, 0);

    std::vector<int> list;
    if (!readActiveList(aName, n, m, list))
        return false;
    const int32_t count = static_cast<int32_t>(list.size());
    QFile fr;
    if (kyInputFile::open(fr, rName, kyInputFile::matrixFileBytes) != kyInputFile::Ok || fr.size() != int64_t(count) * 8)
        return false;
    std::vector<double> values(static_cast<size_t>(count));
    if (count > 0 && fr.read(reinterpret_cast<char*>(values.data()), int64_t(count) * 8)
                         != int64_t(count) * 8)
        return false;
    // A state whose factors were the initial ones wrote no factor files: the
    // compact form stands for them (when both files are absent and it is
    // there).
    const bool noFactorFiles = !QFile::exists(cName) && !QFile::exists(iName);
    if ((stateFactorsAreCompact(cName, iName) || noFactorFiles) && hasCompactFactors() && compactOrder() == n) {
        // The factor files hold the compact form's factors, as written here:
        // full layouts that were transformed are refilled from it; untouched
        // ones already equal it (every change to them marks them).
        if (chol && ichol && m_fullTransformed)
            loadFactors();
    } else {
        // Factors: headers and lengths before anything is changed.
        int32_t r = 0, c = 0;
        int64_t bytes = 0;
        if (!kyMatrixFile::readHeader(cName, r, c, bytes) || r != n || c != -1
            || bytes != 8 + 8 * packedCount(n))
            return false;
        if (!kyMatrixFile::readHeader(iName, r, c, bytes) || r != n || c != n
            || bytes != 8 + 8 * int64_t(n) * n)
            return false;
        if (!chol || chol->elementCount() != packedCount(n)) {
            delete chol;
            chol = kyDenseMatrix::createPacked(n);
        }
        if (!ichol || ichol->elementCount() != int64_t(n) * n) {
            delete ichol;
            ichol = new kyDenseMatrix(n, n);
        }
        // Whatever the files hold, the full layouts no longer are the
        // compact form's.
        m_fullTransformed = true;
        if (!kyMatrixFile::readExact(cName, n, -1, chol->data.data(), chol->elementCount())
            || !kyMatrixFile::readExact(iName, n, n, ichol->data.data(), ichol->elementCount())) {
            factorStatus = 108;
            return false;
        }
    }
    factorStatus = 0;
    activeSet = list;
    if (static_cast<int>(activeValues.size()) < count)
        activeValues.resize(static_cast<size_t>(count));
    std::copy(values.begin(), values.end(), activeValues.begin());
    return true;
}

bool kyQuadraticProblem::loadCachedMatrices()
{
    if (dualFlag == 0 && relativeKind == 0)
        return false;
    // A deferred dual problem is built at its first use and kept in memory;
    // a valid cache found then is read below.
    if (m_dualBuildPending && buildDualMatrix(true) && !blocks.empty() && hasFactors())
        return factorStatus == 0;
    // A build that a Stop ended left nothing to read: the next use builds.
    if (m_dualBuildPending)
        return false;
    const bool relative = relativeKind != 0;
    const QString second = matrixFile + "1" + "_";
    if (!QFile::exists(matrixFile) || (relative && !QFile::exists(second)))
        return false;
    const int want = relative ? 2 : 1;
    bool created = false;
    if (blocks.empty()) {
        // Read whole below or deleted.
        for (int i = 0; i < want; ++i)
            blocks.push_back(kyDenseMatrix::createForOverwrite(cnum, size));
        created = true;
    }
    // Blocks made here are dropped when the read fails: a Stop may end
    // their read (hundreds of megabytes at a large net's order; the solve
    // then ends stopped). Blocks that were there are read whole.
    bool ok = kyMatrixFile::readExact(matrixFile, blocks[0]->rows, blocks[0]->cols,
                                      blocks[0]->data.data(), blocks[0]->elementCount(), created);
    if (ok && blocks.size() >= 2)
        ok = kyMatrixFile::readExact(second, blocks[1]->rows, blocks[1]->cols,
                                     blocks[1]->data.data(), blocks[1]->elementCount(), created);
    if (!ok) {
        if (created) {
            for (kyDenseMatrix* b : blocks)
                delete b;
            blocks.clear();
        }
        return false;
    }
    return loadFactors();
}

void kyQuadraticProblem::clearMatrices()
{
    waitForFactorFiles();
    dropFlexibility();
    for (kyDenseMatrix* b : blocks)
        delete b;
    blocks.clear();
    releaseFactors();
}

void kyQuadraticProblem::scatterActiveForces(std::vector<double>& forceVector, int extra)
{
    const int total = cnum + extra;
    if (static_cast<int>(forceVector.size()) < total)
        forceVector.resize(static_cast<size_t>(total));
    for (int k = 0; k < total; ++k)
        forceVector[k] = 0.0;
    const size_t q = std::min(activeSet.size(), activeValues.size());
    for (size_t i = 0; i < q; ++i) {
        const int k = activeSet[i];
        if (k >= 0 && k < static_cast<int>(forceVector.size()))
            forceVector[k] = activeValues[i];
    }
}

double kyQuadraticProblem::computeResidual(const kyPairList& pairList,
                                           const std::vector<double>& gapVector,
                                           const std::vector<double>& x,
                                           const std::vector<double>* forceVector, int extra)
{
    const int c = std::min<int>(cnum + extra, static_cast<int>(pairList.size()));
    std::vector<double> own;
    if (!forceVector) {
        scatterActiveForces(own, extra);
        forceVector = &own;
    }
    const std::vector<double>& u = *forceVector;
    int64_t n = 0;
    for (int s : blockSizes)
        n += s;
    std::vector<double> h(loads.begin(), loads.begin() + std::min<int64_t>(n, loads.size()));
    h.resize(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < c && k < static_cast<int>(u.size()); ++k) {
        if (pairList[k].first >= 0 && pairList[k].first < n)
            h[pairList[k].first] -= u[k];
        if (pairList[k].second >= 0 && pairList[k].second < n)
            h[pairList[k].second] += u[k];
    }
    double worst = 0.0;
    int64_t o = 0;
    for (size_t b = 0; b < blockSizes.size() && b < blocks.size(); ++b) {
        const kyDenseMatrix* K = blocks[b];
        const int64_t s = blockSizes[b];
        for (int64_t i = 0; i < s; ++i) {
            double r = 0.0;
            const double* row = K->data.data() + i * K->cols;
            for (int64_t j = 0; j < s; ++j)
                r -= row[j] * x[o + j];
            r -= h[o + i];
            worst = std::max(worst, std::fabs(r));
        }
        o += s;
    }
    double deepest = 0.0;
    for (int k = 0; k < c; ++k) {
        double s = -gapVector[k];
        if (pairList[k].first >= 0)
            s += x[pairList[k].first];
        if (pairList[k].second >= 0)
            s -= x[pairList[k].second];
        const double uk = k < static_cast<int>(u.size()) ? u[k] : 0.0;
        worst = std::max(worst, std::fabs(s * uk));
        deepest = std::min(deepest, s);
    }
    return std::max(worst, std::fabs(deepest));
}

namespace {

// Rows of the symmetric product taken together by one thread.
const int64_t kProductTile = 32;
// Entries of the lower triangles from which the symmetric product takes
// the whole team (never a team of another size: the OpenMP runtime ends the
// threads a smaller team leaves out and starts them again later).
const int64_t kProductParallelEntries = int64_t(1) << 18;

// The columns j of a symmetric product: every column 0 .. count-1, or the
// listed ones (ascending).
struct AllColumns {
    int64_t count;
    int64_t operator[](int64_t p) const { return p; }
    int64_t firstFrom(int64_t j) const { return std::min(j, count); }
};
struct ListedColumns {
    const int* nz;
    int64_t count;
    int64_t operator[](int64_t p) const { return nz[p]; }
    int64_t firstFrom(int64_t j) const
    {
        return std::lower_bound(nz, nz + count, static_cast<int>(j)) - nz;
    }
};

// x_k = -sum_j L(k, j) v_j a over the columns j in ascending order, L the
// lower triangle of F (row-major, leading dimension ld) mirrored, for the
// rows k of tile t. Every x_k is summed in the same order whatever the
// thread count; the rows of a tile are summed side by side, which leaves
// each one's order unchanged. Summing over the listed columns where v is
// not zero gives the bits of the sum over all of them: a sum that starts at
// +0 and subtracts finite terms is never -0, and subtracting a zero leaves
// any other value as it is. Rows right of the tile are then read only where
// v is not zero.
template <typename Columns>
void lowerSymmetricProductTile(const double* F, int64_t ld, int64_t s, const double* v, double a,
                               const Columns& cols, double* x, int64_t t)
{
    const int64_t k0 = t * kProductTile;
    const int64_t k1 = std::min(s, k0 + kProductTile);
    const int64_t B = k1 - k0;
    const int64_t p0 = cols.firstFrom(k0);
    const int64_t p1 = cols.firstFrom(k1);
    double acc[kProductTile];
    // Columns left of the tile: entries of the tile's own rows, eight
    // rows at a time (eight independent sums, eight row streams).
    int64_t r0 = 0;
    for (; r0 + 8 <= B; r0 += 8) {
        const double* row = F + (k0 + r0) * ld;
        double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, a4 = 0.0, a5 = 0.0, a6 = 0.0, a7 = 0.0;
        for (int64_t p = 0; p < p0; ++p) {
            const int64_t j = cols[p];
            const double vj = v[j];
            a0 -= row[j] * vj * a;
            a1 -= row[ld + j] * vj * a;
            a2 -= row[2 * ld + j] * vj * a;
            a3 -= row[3 * ld + j] * vj * a;
            a4 -= row[4 * ld + j] * vj * a;
            a5 -= row[5 * ld + j] * vj * a;
            a6 -= row[6 * ld + j] * vj * a;
            a7 -= row[7 * ld + j] * vj * a;
        }
        acc[r0] = a0;
        acc[r0 + 1] = a1;
        acc[r0 + 2] = a2;
        acc[r0 + 3] = a3;
        acc[r0 + 4] = a4;
        acc[r0 + 5] = a5;
        acc[r0 + 6] = a6;
        acc[r0 + 7] = a7;
    }
    for (; r0 < B; ++r0) {
        const double* row = F + (k0 + r0) * ld;
        double a0 = 0.0;
        for (int64_t p = 0; p < p0; ++p)
            a0 -= row[cols[p]] * v[cols[p]] * a;
        acc[r0] = a0;
    }
    // Columns of the tile: the lower triangle's entry of each pair.
    for (int64_t p = p0; p < p1; ++p) {
        const int64_t j = cols[p];
        const double vj = v[j];
        for (int64_t r = 0; r < B; ++r) {
            const int64_t k = k0 + r;
            const double f = j <= k ? F[k * ld + j] : F[j * ld + k];
            acc[r] -= f * vj * a;
        }
    }
    // Columns right of the tile: row j holds the tile's entries side by
    // side.
    for (int64_t p = p1; p < cols.count; ++p) {
        const int64_t j = cols[p];
        const double* row = F + j * ld + k0;
        const double vj = v[j];
#pragma omp simd
        for (int64_t r = 0; r < B; ++r)
            acc[r] -= row[r] * vj * a;
    }
    for (int64_t r = 0; r < B; ++r)
        x[k0 + r] = acc[r];
}

} // namespace

void kyQuadraticProblem::forcesToDisplacements(const kyPairList& pairList,
                                               const std::vector<double>& forceVector,
                                               const std::vector<double>& loadVector, double a,
                                               std::vector<double>& x, int extra)
{
    const int np = primalSize;
    std::vector<double> v(static_cast<size_t>(np), 0.0);
    for (int i = 0; i < np; ++i)
        v[i] = loadVector[i] / a;
    const int c = std::min<int>({size + extra, static_cast<int>(pairList.size()),
                                 static_cast<int>(forceVector.size())});
    for (int k = 0; k < c; ++k) {
        if (pairList[k].first >= 0 && pairList[k].first < np)
            v[pairList[k].first] -= forceVector[k];
        if (pairList[k].second >= 0 && pairList[k].second < np)
            v[pairList[k].second] += forceVector[k];
    }
    if (static_cast<int>(x.size()) < np)
        x.resize(static_cast<size_t>(np));
    const std::vector<kyDenseMatrix*>& flex = flexibility();
    // The tiles of every block in one parallel region, on the calling
    // thread alone for small blocks (a woken thread costs tens of
    // microseconds).
    // A block whose v is mostly zero (loads at a few nodes, forces at the
    // active constraints) is summed over its non-zero entries only: the
    // same bits, reading about as many rows of F as v has non-zeros
    // instead of its whole triangle twice.
    struct Tile {
        int block;
        int64_t t, o;
        const int* nz;  // non-zero entries of the block's v; none: every entry
        int64_t nnz;
    };
    std::vector<int> nonZero;
    nonZero.reserve(static_cast<size_t>(np));
    std::vector<int64_t> nzStart(1, 0);
    int64_t o = 0;
    for (size_t b = 0; b < primalBlockSizes.size() && b < flex.size(); ++b) {
        const int64_t s = primalBlockSizes[b];
        for (int64_t j = 0; j < s && o + j < np; ++j)
            if (v[o + j] != 0.0)
                nonZero.push_back(static_cast<int>(j));
        nzStart.push_back(static_cast<int64_t>(nonZero.size()));
        o += s;
    }
    std::vector<Tile> tiles;
    int64_t entries = 0;
    o = 0;
    for (size_t b = 0; b < primalBlockSizes.size() && b < flex.size(); ++b) {
        const int64_t s = primalBlockSizes[b];
        const int64_t nnz = nzStart[b + 1] - nzStart[b];
        const bool sparse = 4 * nnz <= s;
        const int* nz = sparse ? nonZero.data() + nzStart[b] : nullptr;
        for (int64_t t = 0; t * kProductTile < s; ++t)
            tiles.push_back({static_cast<int>(b), t, o, nz, nnz});
        entries += sparse ? s * nnz : s * (s + 1) / 2;
        o += s;
    }
    const int64_t count = static_cast<int64_t>(tiles.size());
    const double* vd = v.data();
    double* xd = x.data();
    // The thread that runs the solve asks the Stop between tiles (nothing
    // on the other threads); after one the tiles left are skipped: every
    // solve ends without an answer then, and drops these displacements.
    kyStopFlag stop;
#pragma omp parallel for schedule(dynamic, 1) if (entries >= kProductParallelEntries)
    for (int64_t i = 0; i < count; ++i) {
        if (stop.skip(i, 1))
            continue;
        const Tile& T = tiles[i];
        const kyDenseMatrix* F = flex[T.block];
        const int64_t s = primalBlockSizes[T.block];
        if (T.nz)
            lowerSymmetricProductTile(F->data.data(), F->cols, s, vd + T.o, a,
                                      ListedColumns{T.nz, T.nnz}, xd + T.o, T.t);
        else
            lowerSymmetricProductTile(F->data.data(), F->cols, s, vd + T.o, a, AllColumns{s},
                                      xd + T.o, T.t);
    }
}

void kyQuadraticProblem::activeForcesFromGradient(const kyPairList& pairList, int extra)
{
    int64_t n = 0;
    for (int s : blockSizes)
        n += s;
    std::vector<double> g(static_cast<size_t>(n), 0.0);
    int64_t o = 0;
    for (size_t b = 0; b < blockSizes.size(); ++b) {
        const kyDenseMatrix* K = blocks[b];
        const int64_t s = blockSizes[b];
        for (int64_t i = 0; i < s; ++i) {
            double sum = loads[o + i];
            const double* row = K->data.data() + i * K->cols;
            for (int64_t j = 0; j < s; ++j)
                sum += row[j] * solution[o + j];
            g[o + i] = sum;
        }
        o += s;
    }
    const int total = cnum + extra;
    if (static_cast<int>(activeValues.size()) < total)
        activeValues.resize(static_cast<size_t>(total));
    for (int k = 0; k < total; ++k)
        activeValues[k] = 0.0;
    const int q = static_cast<int>(activeSet.size());
    // Stationarity reads g = N_A' u. When every active row has a variable
    // that no other active row touches, its multiplier is the gradient
    // there (+ on the first side, - on the second); otherwise, as for
    // chained rows through three parts, the Gram system is solved.
    std::vector<int> uses(static_cast<size_t>(n), 0);
    for (int i = 0; i < q; ++i) {
        const kyConstraintPair& pr = pairList[activeSet[i]];
        if (pr.first >= 0 && pr.first < n)
            ++uses[pr.first];
        if (pr.second >= 0 && pr.second < n)
            ++uses[pr.second];
    }
    bool ownVariables = true;
    for (int i = 0; i < q && ownVariables; ++i) {
        const kyConstraintPair& pr = pairList[activeSet[i]];
        ownVariables = (pr.first >= 0 && pr.first < n && uses[pr.first] == 1)
                       || (pr.second >= 0 && pr.second < n && uses[pr.second] == 1);
    }
    if (ownVariables) {
        for (int i = 0; i < q; ++i) {
            const kyConstraintPair& pr = pairList[activeSet[i]];
            if (pr.first >= 0 && pr.first < n && uses[pr.first] == 1)
                activeValues[i] = g[pr.first];
            else
                activeValues[i] = -g[pr.second];
        }
        return;
    }
    kySparseRows G;
    activeConstraintGramMatrix(pairList, activeSet, q, G);
    std::vector<double> rhs(static_cast<size_t>(q)), r(q), Ap(q), p(q), u(q);
    for (int i = 0; i < q; ++i) {
        const kyConstraintPair& pr = pairList[activeSet[i]];
        double v = 0.0;
        if (pr.first != -1)
            v += g[pr.first];
        if (pr.second != -1)
            v -= g[pr.second];
        rhs[i] = v;
    }
    // Solved to 1e-12 of the right-hand side's own size: the multipliers
    // are forces, and an absolute stop would leave a light load's forces
    // at a first step or two of the iteration.
    sparseConjugateGradient(G, rhs.data(), r.data(), Ap.data(), p.data(), u.data(), -1, 1e-12);
    for (int i = 0; i < q; ++i)
        activeValues[i] = u[i];
}

// ---- Active-set drivers ------------------------------------------------

namespace {

bool allFinite(const std::vector<double>& v, size_t count)
{
    for (size_t i = 0; i < count && i < v.size(); ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

const char* asmResultText(int result)
{
    switch (result) {
    case kyAsmIterationLimit:
        return "iteration limit reached";
    case kyAsmStagnation:
        return "no progress (a set of active constraints came back)";
    case kyAsmInfeasible:
        return "a constraint cannot be satisfied";
    case kyAsmNoFactors:
        return "no usable factors or inconsistent problem data";
    case kyAsmNotFinite:
        return "the result is not finite";
    case kyAsmCheckFailed:
        return "the answer failed its optimality check";
    case kyAsmStopped:
        return "stopped";
    default:
        return "";
    }
}

// Says why the active-set method failed (its asmResult), in words.
void noteAsmFailure(kyQuadraticProblem& P)
{
    switch (P.asmResult) {
    case kyAsmIterationLimit:
        kySolveFailure::record(P, QStringLiteral("the active-set method did not converge within %1 steps, its "
                                                 "limit for %2 contact rows and %3 unknowns")
                                      .arg(P.asmIterations)
                                      .arg(P.asmRows)
                                      .arg(P.size));
        break;
    case kyAsmStagnation:
        kySolveFailure::record(P, QStringLiteral("the active-set method did not converge: after %1 steps it "
                                                 "came back to a set of pressed contacts it had left, with "
                                                 "rows still crossed")
                                      .arg(P.asmIterations));
        break;
    case kyAsmStopped:
        kySolveFailure::record(P, QStringLiteral("the solve was stopped"));
        break;
    case kyAsmInfeasible:
        kySolveFailure::record(P,
                               QStringLiteral("the contact rows cannot all be kept: row %1 contradicts the others")
                                   .arg(P.asmFailedConstraint),
                               P.asmFailedConstraint);
        break;
    case kyAsmNoFactors:
        kySolveFailure::record(P, QStringLiteral("the active-set method has no usable factors of the stiffness, "
                                                 "or the problem's data do not fit together"));
        break;
    case kyAsmNotFinite:
        kySolveFailure::record(P, QStringLiteral("the active-set method's answer is not finite"));
        break;
    default:
        break;
    }
}

// The active-set method cannot start: the factors are not usable or the
// problem's data do not fit it. Nothing is solved.
void refuseWithoutFactors(kyQuadraticProblem& P)
{
    P.activeSet.clear();
    P.asmResult = kyAsmNoFactors;
    P.status = kyStatusFailed;
    sessionLog.writeLine(QString("\n ASM not solved: %1").arg(asmResultText(P.asmResult)));
    noteAsmFailure(P);
}

} // namespace

bool kyQuadraticProblem::pairsWithin(const kyPairList& pairList, int count, int size, int* bad)
{
    if (bad)
        *bad = -1;
    if (count < 0 || static_cast<int64_t>(pairList.size()) < count)
        return false;
    for (int k = 0; k < count; ++k) {
        const kyConstraintPair& pr = pairList[k];
        if (pr.first < -1 || pr.first >= size || pr.second < -1 || pr.second >= size) {
            if (bad)
                *bad = k;
            return false;
        }
    }
    return true;
}

bool kyQuadraticProblem::checkSolverInput(int count, const kyPairList& pairList,
                                          const std::vector<double>& rhs, const char* method)
{
    auto firstFault = [&]() -> QString {
        int64_t n = 0;
        for (int s : blockSizes)
            n += s;
        if (size < 0 || n != size)
            return QString("the block sizes add up to %1, not to the problem's %2 unknowns")
                .arg(n)
                .arg(size);
        if (blocks.size() < blockSizes.size())
            return QString("%1 of %2 blocks are missing")
                .arg(blockSizes.size() - blocks.size())
                .arg(blockSizes.size());
        for (size_t b = 0; b < blockSizes.size(); ++b)
            if (!blocks[b] || blocks[b]->rows < blockSizes[b] || blocks[b]->cols < blockSizes[b])
                return QString("block %1 is missing or smaller than its %2 unknowns")
                    .arg(b)
                    .arg(blockSizes[b]);
        if (static_cast<int64_t>(loads.size()) < n)
            return QString("%1 loads for %2 unknowns").arg(loads.size()).arg(n);
        if (count < 0 || static_cast<int64_t>(pairList.size()) < count
            || static_cast<int64_t>(rhs.size()) < count)
            return QString("%1 constraints with %2 pairs and %3 right-hand sides")
                .arg(count)
                .arg(pairList.size())
                .arg(rhs.size());
        int bad = -1;
        if (!pairsWithin(pairList, count, size, &bad))
            return QString("constraint %1 joins unknowns %2 and %3 of %4")
                .arg(bad)
                .arg(pairList[bad].first)
                .arg(pairList[bad].second)
                .arg(size);
        // A method that does not use the factors still needs the operator
        // they failed on to be positive definite.
        if (factorStatus != 0)
            return QString("the operator is not positive definite (or not finite): its factorisation "
                           "failed (%1)")
                .arg(factorStatus);
        return QString();
    };
    const QString fault = firstFault();
    if (fault.isEmpty())
        return true;
    sessionLog.writeLine(QString("\n %1: the problem cannot be solved: ").arg(method) + fault);
    kySolveFailure::record(*this, QStringLiteral("the problem's data do not fit %1: %2")
                                      .arg(kySolutionCheck::methodName(method), fault));
    return false;
}

bool kyQuadraticProblem::checkPrimalPairs(const kyQuadraticProblem* primal,
                                          const kyPairList& pairList, int count, const char* method)
{
    if (!primal)
        return true;
    const int c = std::max(0, std::min(count, static_cast<int>(pairList.size())));
    int bad = -1;
    QString fault;
    if (primal->size < 0 || static_cast<int64_t>(primal->loads.size()) < primal->size)
        fault = QString("the primal problem has %1 loads for %2 unknowns")
                    .arg(primal->loads.size())
                    .arg(primal->size);
    else if (!pairsWithin(pairList, c, primal->size, &bad))
        fault = QString("primal constraint %1 joins unknowns %2 and %3 of %4")
                    .arg(bad)
                    .arg(pairList[bad].first)
                    .arg(pairList[bad].second)
                    .arg(primal->size);
    if (fault.isEmpty())
        return true;
    sessionLog.writeLine(QString("\n %1: the problem cannot be solved: ").arg(method) + fault);
    return false;
}

bool kyQuadraticProblem::readyForAsm(int constraintCount, const kyPairList& pairList,
                                     const std::vector<double>& rhs)
{
    if (!checkSolverInput(constraintCount, pairList, rhs, "ASM"))
        return false;
    const bool full = chol && ichol && factorStatus == 0 && chol->rows == size
                      && chol->elementCount() == packedCount(size)
                      && ichol->elementCount() == int64_t(size) * size && ichol->cols == size;
    return full || compactFactorsBlocks();
}

void kyQuadraticProblem::dropFlexibility()
{
    delete m_flex;
    m_flex = nullptr;
    m_flexGeneration = 0;
}

kyFlexActiveSet* kyQuadraticProblem::flexActiveSet()
{
    // F belongs to the factorisation it was computed from: a problem whose
    // inverse factor was replaced behind its back computes it again.
    if (m_flex && (m_flexGeneration != m_factorGeneration || !m_flex->hasFlexibility(blockSizes)))
        dropFlexibility();
    if (!m_flex) {
        m_flex = new kyFlexActiveSet;
        if (!m_flex->computeFlexibility(*this)) {
            dropFlexibility();
            return nullptr;
        }
        m_flexGeneration = m_factorGeneration;
    }
    return m_flex;
}

void kyQuadraticProblem::solveFinish(int loopResult, int failedConstraint)
{
    asmFailedConstraint = -1;
    if (loopResult == 1)
        asmResult = kyAsmIterationLimit;
    else if (loopResult == 2)
        asmResult = kyAsmStagnation;
    else if (loopResult == kyAsmLoopStopped)
        asmResult = kyAsmStopped;
    else if (loopResult < 0 || failedConstraint >= 0) {
        asmResult = kyAsmInfeasible;
        asmFailedConstraint = failedConstraint >= 0 ? failedConstraint : -loopResult;
    } else if (!allFinite(solution, static_cast<size_t>(size)))
        asmResult = kyAsmNotFinite;
    else
        asmResult = kyAsmSolved;
    if (asmResult != kyAsmSolved) {
        status = asmResult == kyAsmStopped ? kyStatusStopped : kyStatusFailed;
        QString text = QString("\n ASM not solved: %1").arg(asmResultText(asmResult));
        if (asmResult == kyAsmInfeasible)
            text += QString(" (constraint %1)").arg(asmFailedConstraint);
        sessionLog.writeLine(text);
        noteAsmFailure(*this);
    }
}



void kyQuadraticProblem::solveAsm(kyQuadraticProblem* primal, kyQuadraticProblem* dual,
                                  bool warmStart)
{
    const kyThreadBudget threadBudget;
    QElapsedTimer timer;
    timer.start();
    kySolveFailure::clear(*this);
    const int n = size;
    const int m = cnum;
    int q = warmStart ? static_cast<int>(activeSet.size()) : 0;
    forces.resize(static_cast<size_t>(std::max(m, 0)));
    // The loop works on the flexibility, which comes from the compact form
    // when that factors the blocks (no full layouts are built for it), else
    // from the full inverse factor.
    if (!compactFactorsBlocks())
        ensureFullFactors();
    if (!readyForAsm(m, pairs, gaps)
        || (primal && !checkPrimalPairs(primal != this ? primal : nullptr, primal->pairs, m, "ASM"))) {
        refuseWithoutFactors(*this);
        return;
    }
    activeSet.resize(static_cast<size_t>(n));
    if (static_cast<int>(activeValues.size()) < std::min(n, m))
        activeValues.resize(static_cast<size_t>(std::min(n, m)));
    if (static_cast<int>(solution.size()) < n)
        solution.resize(static_cast<size_t>(n));
    if (warmStart) {
        // A saved active set that does not fit this problem is not used.
        bool ok = q <= std::min(n, m) && q <= static_cast<int>(activeValues.size());
        std::vector<char> seen(static_cast<size_t>(std::max(m, 0)), 0);
        for (int j = 0; ok && j < q; ++j) {
            const int k = activeSet[j];
            ok = k >= 0 && k < m && !seen[k];
            if (ok)
                seen[k] = 1;
        }
        if (!ok) {
            sessionLog.writeLine("\n ASM: the saved active set does not fit the problem; cold start");
            q = 0;
            warmStart = false;
        }
    }
    kyFlexActiveSet* flex = flexActiveSet();
    if (!flex) {
        // A Stop in the computation of the flexibility ends the solve.
        if (!kySolveStop::endStopped(*this, "ASM"))
            refuseWithoutFactors(*this);
        return;
    }
    int failed = -1;
    asmRows = m;
    const int rc = flex->solve(n, m, pairs, gaps.data(), loads.data(), solution.data(), q,
                               activeSet.data(), activeValues.data(), !warmStart, &failed,
                               &asmIterations);
    activeSet.resize(static_cast<size_t>(q));
    if (dualFlag == 0) {
        scatterActiveForces(forces, 0);
    } else {
        // An active bound holds its force at the bound itself. The loop
        // forms the forces as x0 + F N_A u, whose rounding follows x0, the
        // forces the gaps alone would give without contact; under light
        // loads these are many orders above the answer, and the forces
        // of the open contacts would come out as that rounding (of either
        // sign) instead of 0, the pressed ones as a share of it. Where the
        // unknowns are plain bounds at 0 (the dual's own rows) the pressed
        // forces are solved again on the dual operator (kyPolishDualForces).
        bool plainBounds = rc == 0 && failed < 0 && blocks.size() == 1 && blocks[0]
                           && blocks[0]->rows == n && blocks[0]->cols == n
                           && static_cast<int64_t>(blocks[0]->data.size()) >= int64_t(n) * n
                           && static_cast<int>(pairs.size()) >= m && m == n
                           && static_cast<int>(loads.size()) >= n;
        for (int k = 0; k < m && plainBounds; ++k)
            plainBounds = pairs[static_cast<size_t>(k)] == kyConstraintPair(-1, k) && gaps[static_cast<size_t>(k)] == 0.0;
        if (plainBounds) {
            std::vector<double> u;
            if (kyPolishDualForces(blocks[0]->data.data(), blocks[0]->cols, n, loads.data(), solution.data(), activeSet, u)) {
                q = static_cast<int>(activeSet.size());
                std::copy(u.begin(), u.end(), activeValues.begin());
            }
        }
        for (int j = 0; j < q; ++j) {
            const kyConstraintPair& pr = pairs[static_cast<size_t>(activeSet[j])];
            if (pr.first >= 0 && pr.second < 0)
                solution[pr.first] = gaps[activeSet[j]];
            else if (pr.second >= 0 && pr.first < 0)
                solution[pr.second] = -gaps[activeSet[j]];
        }
        // Forces below 1e-25 of the largest one (the single-precision 1e-25
        // of forces of order 1) are 0.
        double largest = 0.0;
        for (int i = 0; i < n; ++i)
            largest = std::max(largest, std::fabs(solution[i]));
        for (int i = 0; i < n; ++i) {
            if (std::fabs(solution[i]) < 1.0000000195414814e-25 * largest)
                solution[i] = 0.0;
            solution[i] = -solution[i];
            if (i < static_cast<int>(forces.size()))
                forces[i] = solution[i];
        }
    }
    const double seconds = timer.elapsed() / 1000.0;
    // P's displacements follow from the forces, x = F (N u - f). A solve of
    // P itself has them already: the loop forms x so, with the flexibility
    // of P's own factors (the dual problem's blocks, the same inverses read
    // from their files, are not read for it).
    // (None after a Stop: the solve ends without an answer.)
    if (dual && primal && primal != this && !dual->flexibility().empty() && !kySolveStop::seen())
        dual->forcesToDisplacements(primal->pairs, forces, primal->loads, 1.0, primal->solution,
                                    0);
    // A Stop seen after the loop (in the polish of the forces, before the
    // displacements) leaves no answer either.
    if (rc != kyAsmLoopStopped && kySolveStop::endStopped(*this, "ASM")) {
        asmResult = kyAsmStopped;
        return;
    }
    sessionLog.writeLine("\n" + parallelBanner());
    const char* type = dualFlag ? "D" : (relativeKind != 0 ? "R" : "P");
    sessionLog.writeLine(QString("\n ASM type:") + type
                         + QString::asprintf(" | size: %5i | cnum: %5i | nact: %5i | time: %lf s",
                                             n, m, q, seconds));
    solveFinish(rc, failed);
    const bool filled = dual && primal && primal != this && !dual->flexibility().empty();
    if (asmResult == kyAsmSolved
        && !kySolutionCheck::verifySolve(*this, primal, pairs, gaps,
                                         primal ? primal->pairs : pairs,
                                         primal ? primal->gaps : gaps, 0, dualFlag == 1, filled,
                                         kySolutionCheck::exactTolerance, "ASM")) {
        asmResult = kyAsmCheckFailed;
        status = kyStatusFailed;
        sessionLog.writeLine(QString("\n ASM not solved: %1").arg(asmResultText(asmResult)));
    }
}

void kyQuadraticProblem::solveWithExtraConstraints(kyQuadraticProblem* primal,
                                                   kyQuadraticProblem* dual, int extra,
                                                   const kyPairList& pairList,
                                                   const kyPairList& primalPairList,
                                                   const std::vector<double>& rhs,
                                                   const std::vector<double>& primalGapVector,
                                                   int method, bool threeD)
{
    kySolveFailure::clear(*this);
    const int m = cnum;
    const int total = m + extra;
    forces.resize(static_cast<size_t>(std::max(total, 0)));
    activeValues.resize(static_cast<size_t>(std::max(total, 0)));
    if (method == 2) {
        solveGpm(primal, dual, pairList, primalPairList, rhs, primalGapVector, extra);
        return;
    }
    if (method != 0) {
        activeSet.clear();
        std::fill(forces.begin(), forces.end(), 0.0);
        std::fill(activeValues.begin(), activeValues.end(), 0.0);
        status = kyStatusNoExtraRows;
        sessionLog.writeLine(QString("\n Not solved: method %1 takes no extra constraint rows").arg(method));
        return;
    }
    const kyThreadBudget threadBudget;
    QElapsedTimer timer;
    timer.start();
    const int n = size;
    if (!compactFactorsBlocks())
        ensureFullFactors();
    if (!readyForAsm(total, pairList, rhs)
        || !checkPrimalPairs(primal != this ? primal : nullptr, primalPairList, total, "ASM")) {
        refuseWithoutFactors(*this);
        return;
    }
    activeSet.resize(static_cast<size_t>(std::max(total, n)));
    if (static_cast<int>(solution.size()) < n)
        solution.resize(static_cast<size_t>(n));
    kyFlexActiveSet* flex = flexActiveSet();
    if (!flex) {
        // A Stop in the computation of the flexibility ends the solve.
        if (!kySolveStop::endStopped(*this, "ASM"))
            refuseWithoutFactors(*this);
        return;
    }
    int q = 0;
    int failed = -1;
    asmRows = total;
    const int rc = flex->solve(n, total, pairList, rhs.data(), loads.data(), solution.data(), q,
                               activeSet.data(), activeValues.data(), true, &failed,
                               &asmIterations);
    activeSet.resize(static_cast<size_t>(q));
    const double seconds = timer.elapsed() / 1000.0;
    scatterActiveForces(forces, extra);
    kyQuadraticProblem* P = primal ? primal : this;
    double delta = 0.0;
    QString type;
    if (relativeKind == 1) {
        if (dual && !dual->flexibility().empty())
            dual->forcesToDisplacements(primalPairList, forces, P->loads, 1.0, P->solution, extra);
        delta = P->computeResidual(primalPairList, primalGapVector, P->solution, &forces, extra);
        type = "R";
    } else {
        delta = P->computeResidual(primalPairList, primalGapVector, P->solution, nullptr, extra);
        type = "P";
    }
    // A Stop in the reading of the flexibility leaves no displacements: no
    // answer.
    if (rc != kyAsmLoopStopped && kySolveStop::endStopped(*this, "ASM")) {
        asmResult = kyAsmStopped;
        return;
    }
    if (threeD)
        type += " 3D";
    sessionLog.writeLine(
        QString("\n ASM type: ") + type
        + QString::asprintf(" | size: %5i | cnum: %5i | nact: %5i | time: %lf s, delta: %e", n,
                            m, q, seconds, delta));
    solveFinish(rc, failed);
    const bool filled = relativeKind == 1 && dual && primal && primal != this
                        && !dual->flexibility().empty();
    if (asmResult == kyAsmSolved
        && !kySolutionCheck::verifySolve(*this, primal, pairList, rhs, primalPairList,
                                         primalGapVector, extra, false, filled,
                                         kySolutionCheck::exactTolerance, "ASM")) {
        asmResult = kyAsmCheckFailed;
        status = kyStatusFailed;
        sessionLog.writeLine(QString("\n ASM not solved: %1").arg(asmResultText(asmResult)));
    }
}
