#include "kyClusterModelExport.h"

#include "kyFixtureTerm.h"
#include "kyGapSnapshot.h"
#include "kyDrillTerm.h"
#include "kyHoleTerm.h"
#include "kyNetScene.h"

#include "calculation/kyCalcFixture.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyDiameterGroup.h"
#include "calculation/kyFixtureNodes.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySubArea.h"
#include "common/kyCounted.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kyPendingWrites.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"
#include "solver/kyBlockFingerprint.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyMatrixFile.h"
#include "solver/kyQuadraticProblem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <omp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kErrExport = "Error exporting bin model";
const char* const kErrWith = "Error with export bin model";

// Little-endian record bytes.
class Bytes
{
public:
    void i32(int32_t v)
    {
        const int32_t le = qToLittleEndian(v);
        m_b.append(reinterpret_cast<const char*>(&le), 4);
    }
    void f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u = qToLittleEndian(u);
        m_b.append(reinterpret_cast<const char*>(&u), 4);
    }
    void f64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        u = qToLittleEndian(u);
        m_b.append(reinterpret_cast<const char*>(&u), 8);
    }
    void text(const QByteArray& t) { m_b.append(t); }
    const QByteArray& data() const { return m_b; }

private:
    QByteArray m_b;
};

// Writes whole files into one folder; the first failure is kept. A file is
// written at once (write, matrix) or in pieces (begin, append, end).
class FolderWriter
{
public:
    explicit FolderWriter(const QString& dir)
        : m_dir(dir)
    {
    }
    bool write(const QString& name, const char* data, int64_t size)
    {
        return begin(name) && append(data, size) && end();
    }
    bool write(const QString& name, const Bytes& b) { return write(name, b.data().constData(), b.data().size()); }
    // The dense-matrix file: int32 rows, int32 cols (-1 when packed), doubles.
    bool matrix(const QString& name, const kyDenseMatrix* m, bool packed)
    {
        if (!m)
            return true;
        Bytes head;
        head.i32(m->rows);
        head.i32(packed ? -1 : m->cols);
        return begin(name) && append(head.data().constData(), 8)
               && append(reinterpret_cast<const char*>(m->data.data()), 8 * m->elementCount()) && end();
    }
    // A copy of a matrix file (a factor cache holds the bytes of the
    // factor's file) when its header and length are those of a matrix of
    // rows x cols holding count doubles; false, with nothing written and no
    // error, otherwise.
    bool copyMatrix(const QString& name, const QString& source, int rows, int cols, int64_t count)
    {
        if (!m_error.isEmpty() || source.isEmpty())
            return false;
        int32_t r = 0, c = 0;
        int64_t size = 0;
        if (!kyMatrixFile::readHeader(source, r, c, size) || r != rows || c != cols || size != 8 + 8 * count)
            return false;
        if (!QFile::copy(source, m_dir + name)) {
            QFile::remove(m_dir + name);
            return false;
        }
        if (QFileInfo(m_dir + name).size() != size) {
            m_error = QStringLiteral("Cannot write %1").arg(m_dir + name);
            return false;
        }
        m_names.append(name);
        return true;
    }
    // Opens a file of the folder for writing (unbuffered: the pieces go to
    // the system as they come).
    bool begin(const QString& name)
    {
        if (!m_error.isEmpty())
            return false;
        m_name = name;
        m_file.setFileName(m_dir + name);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            m_error = QStringLiteral("Cannot open %1 for writing: %2").arg(m_file.fileName(), m_file.errorString());
            return false;
        }
        return true;
    }
    // Writes the bytes (pieces of 64 MiB, so that a short write is seen).
    bool append(const char* data, int64_t size)
    {
        int64_t done = 0;
        while (done < size) {
            const int64_t piece = std::min<int64_t>(size - done, int64_t(64) << 20);
            const qint64 w = m_file.write(data + done, piece);
            if (w <= 0) {
                m_error = QStringLiteral("Cannot write %1: %2").arg(m_dir + m_name, m_file.errorString());
                m_file.close();
                return false;
            }
            done += w;
        }
        return true;
    }
    bool end()
    {
        const bool flushed = m_file.flush();
        m_file.close();
        if (!flushed || m_file.error() != QFileDevice::NoError) {
            m_error = QStringLiteral("Cannot write %1: %2").arg(m_dir + m_name, m_file.errorString());
            return false;
        }
        m_names.append(m_name);
        return true;
    }
    const QString& error() const { return m_error; }
    const QStringList& names() const { return m_names; }

private:
    QString m_dir;
    QString m_error;
    QStringList m_names;
    QFile m_file;
    QString m_name;
};

int64_t matrixBytes(const kyDenseMatrix* m)
{
    return m ? 8 + 8 * m->elementCount() : 0;
}

int64_t packedCount(int64_t n)
{
    return n * (n + 1) / 2;
}

// The temporary folder of this process in folder: "<folder>/.kyln-part-"
// host "-" pid (the host tells apart processes that write to a shared disk).
QString partPrefix()
{
    return QStringLiteral(".kyln-part-") + QSysInfo::machineHostName() + QLatin1Char('-');
}

// Finishes or removes what interrupted writes recorded in the root of the
// folder's files left (the temporary folders of exports and translations
// among them); the lines say what was done.
QStringList removeAbandonedParts(const QString& folder)
{
    return kyPendingWrites::clean(kyPendingWrites::rootFor(folder + QStringLiteral("/x")));
}

// A temporary folder in target (see partPrefix), removed when not
// committed; it is recorded among the pending writes of its root before it
// is made, so that the next open or export removes it after a kill. Its files are written unsynced and made
// durable once, by one sync of their file system, before they are moved
// into place: the folder is opened before the first file is written, so
// that the sync reports every write error since. The moves are a save
// transaction of the owner file: all or none, and what a process killed
// during them left is finished or undone by the next export.
class TempFolder
{
public:
    TempFolder(const QString& target, const QString& what)
        : m_target(QDir(target).absolutePath())
        , m_what(what)
    {
        for (const QString& line : removeAbandonedParts(m_target))
            sessionLog.writeLine(line);
        m_path = m_target + QLatin1Char('/') + partPrefix() + QString::number(QCoreApplication::applicationPid());
        m_record.begin(kyPendingWrites::rootFor(m_path), m_what,
                       {{kyPendingWrites::Kind::TemporaryFolder, m_path}});
        // A folder of that name left by an earlier process of the same pid
        // goes; a link or file in its place too (only the name), so that
        // the folder made here is a new one of its own.
        kyPendingWrites::removeTree(m_path);
        const QByteArray path = QFile::encodeName(m_path);
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            ::unlink(path.constData());
        m_ok = QDir().mkpath(m_target) && ::mkdir(path.constData(), 0777) == 0;
        if (m_ok)
            m_fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        m_ok = m_fd >= 0;
    }
    ~TempFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty())
            kyPendingWrites::removeTree(m_path);
        m_record.end();
    }
    bool ok() const { return m_ok; }
    const QString& path() const { return m_path; }
    // Makes the files durable and moves them into the target folder
    // (replacing files of the same names), all or none, as one save of
    // owner. False with error naming the first file that failed; a failed
    // sync moves nothing.
    bool commit(QStringList names, const QString& owner, QString* error)
    {
        names.removeDuplicates();
        // Some file systems report a full disk only when the data reaches it.
        if (::syncfs(m_fd) != 0 && errno != EINVAL) {
            *error = QStringLiteral("Cannot write the files of %1: %2")
                         .arg(m_target, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // The data is on the disk: the save syncs only its names.
        kySaveTransaction save(owner);
        save.setKind(m_what);
        save.setDurableOnce(true);
        for (const QString& n : names)
            save.addMove(m_path + n, m_target + n);
        if (!save.commit()) {
            *error = save.errorText();
            return false;
        }
        return true;
    }

private:
    QString m_target;
    QString m_what;
    QString m_path;
    int m_fd = -1;
    bool m_ok = false;
    kyPendingWrites::Record m_record;
};

kyCalcFixture holeTerm(const kyThroughConnectionTerm& t)
{
    kyCalcFixture f;
    f.type = t.type;
    f.name = t.name;
    f.subAreaIndex = t.subAreaIndex;
    f.normal = t.normal;
    f.partIndices = t.partIndices;
    f.startPositions = t.startPositions;
    return f;
}

// The load nodes of a hole on a part: the term nodes, else the nearest ones.
// The search distributes a zero load over the nodes it finds; the applied
// forces of the model are put back afterwards by the caller.
kyFixtureNodes termNodes(kyCalcNet* net, const kyCalcFixture& term, int part, const kyV3d& at)
{
    kyFixtureNodes g = net->findTermNodes(term, part, at, 1);
    if (g.isEmpty())
        g = net->findTermNearestNodes(term, part, at, 1);
    return g;
}

QByteArray indexText(const QVector<int>& list)
{
    QByteArray t;
    for (int i : list) {
        t += QByteArray::number(i);
        t += ' ';
    }
    return t;
}

// The packed Cholesky factor and the inverse factor of a problem: copies of
// its factor cache files when they hold the initial factors (the same
// bytes), else the same bytes made from the compact form in memory (a cache
// still being written is not waited for), else written from the full
// layouts.
bool factorFiles(kyQuadraticProblem* X, const QString& tag, FolderWriter& out)
{
    const QString chol = QStringLiteral("/cholMatr%1.bin").arg(tag);
    const QString ichol = QStringLiteral("/icholMatr%1.bin").arg(tag);
    const int64_t n = X->size;
    if (X->factorFilesCurrent() && out.copyMatrix(chol, X->cholFile, int(n), -1, kyDenseMatrix::packedCount(n))
        && out.copyMatrix(ichol, X->icholFile, int(n), int(n), n * n))
        return true;
    if (!out.error().isEmpty())
        return false;
    auto fromCompact = [&](const QString& name, bool packed) {
        bool begun = false;
        const bool made = X->emitInitialFactorFile(packed, [&](const char* p, int64_t len) {
            if (!begun && !out.begin(name))
                return false;
            begun = true;
            return out.append(p, len);
        });
        return made && out.end();
    };
    if (fromCompact(chol, true) && fromCompact(ichol, false))
        return true;
    if (!out.error().isEmpty())
        return false;
    if (!X->ensureFullFactors())
        return false;
    return out.matrix(chol, X->chol, true) && out.matrix(ichol, X->ichol, false);
}

// The operator of a dual problem that is not in memory, written straight
// from its cache file: the file is mapped and written in large pieces while
// its fingerprint is computed on the way, and it is trusted only when its
// header and length fit and the fingerprint is the one the problem's factor
// files were computed from (so the factor files may be copied as they are).
// 0: written and trusted; 1: the cache does not serve (the caller loads the
// matrices and writes the file again); 2: a write failed.
int cachedDualOperator(kyQuadraticProblem* X, const QString& name, FolderWriter& out)
{
    const int64_t n = X->size;
    if (X->dualFlag != 1 || X->relativeKind != 0 || !X->blocks.empty() || X->dualBuildPending() || n <= 0
        || X->blockSizes.size() != 1 || X->blockSizes[0] != n || X->matrixFile.isEmpty())
        return 1;
    X->waitForFactorFiles();
    kyMatrixFile::waitUntilWritten(X->matrixFile);
    int32_t r = 0, c = 0;
    int64_t bytes = 0;
    if (!kyMatrixFile::readHeader(X->matrixFile, r, c, bytes) || r != n || c != n || bytes != 8 + 8 * n * n)
        return 1;
    QFile f;
    if (kyInputFile::open(f, X->matrixFile, kyInputFile::matrixFileBytes) != kyInputFile::Ok || f.size() != bytes)
        return 1;
    const uchar* map = f.map(0, bytes);
    if (!map)
        return 1;
    const char* head = reinterpret_cast<const char*>(map);
    kyBlockFingerprint fp(X->blockSizes);
    fp.beginBlock(n);
    if (!out.begin(name) || !out.append(head, 8))
        return 2;
    // Pieces of whole rows, about 32 MiB each.
    const int64_t rowsPerPiece = std::max<int64_t>(1, (int64_t(32) << 20) / (8 * n));
    // The mapping is page aligned, so every row of doubles is aligned.
    const double* rows = reinterpret_cast<const double*>(head + 8);
    for (int64_t r0 = 0; r0 < n; r0 += rowsPerPiece) {
        const int64_t r1 = std::min(n, r0 + rowsPerPiece);
        const char* piece = head + 8 + 8 * r0 * n;
        for (int64_t i = r0; i < r1; ++i)
            fp.addRow(rows + i * n, i, n);
        if (!out.append(piece, 8 * (r1 - r0) * n))
            return 2;
    }
    f.unmap(const_cast<uchar*>(map));
    if (!out.end())
        return 2;
    return X->factorFilesHold(X->cholFile, X->icholFile, fp.value()) ? 0 : 1;
}

QWidget* parent()
{
    return mainServices().dialogParent();
}

} // namespace

kyClusterModelExport::kyClusterModelExport(kyNetScene* scene)
    : m_scene(scene)
{
}

bool kyClusterModelExport::fail(const QString& title, const QString& text)
{
    m_error = text;
    prompts().critical(parent(), title, text);
    return false;
}

int64_t kyClusterModelExport::expectedModelBytes() const
{
    kyCalcNet* net = m_scene && m_scene->netSet ? m_scene->netSet->currentNet() : nullptr;
    kyProblemSet* set = m_scene ? m_scene->problemSet : nullptr;
    if (!net || !set)
        return -1;
    const int k = net->index();
    kyQuadraticProblem* P = set->findProblem(k, 0, false, 0);
    kyQuadraticProblem* D = set->findProblem(k, 1, false, 0);
    if (!P || !D)
        return -1;
    const int64_t m = P->cnum;
    int64_t total = 4 * (8 * m + 2 * m) + 64 * m + 1024 * 1024;
    for (const kyDenseMatrix* b : P->blocks)
        total += matrixBytes(b);
    total += 8 + 8 * packedCount(P->size) + 8 + 8 * int64_t(P->size) * P->size;
    // The dual operator is as large as P's constraints; its flexibility
    // blocks as large as P's blocks.
    int64_t dOrder = D->size > 0 ? D->size : m;
    total += 8 + 8 * dOrder * dOrder;
    for (const kyDenseMatrix* b : P->blocks)
        total += matrixBytes(b);
    total += 8 + 8 * packedCount(dOrder) + 8 + 8 * dOrder * dOrder;
    if (kyQuadraticProblem* R = set->findProblem(k, 0, false, 1)) {
        const int64_t r = R->size > 0 ? R->size : m;
        total += 2 * (8 + 8 * r * r) + 8 + 8 * packedCount(r);
    }
    // Hole and drill records: a few nodes each.
    total += int64_t(m_scene->holes.size()) * 256;
    return total;
}

bool kyClusterModelExport::exportModel(const QString& folder, int excludedPart, bool loadsFromInstalled)
{
    m_error.clear();
    m_written.clear();
    kyNetScene* s = m_scene;
    kyCalcNet* net = s && s->netSet ? s->netSet->currentNet() : nullptr;
    kyProblemSet* set = s ? s->problemSet : nullptr;
    if (!net || !set)
        return fail(QString::fromLatin1(kErrExport), QStringLiteral("The project has no calculation net."));
    const int netIndex = net->index();
    kyQuadraticProblem* P = set->findProblem(netIndex, 0, false, 0);
    kyQuadraticProblem* D = set->findProblem(netIndex, 1, false, 0);
    kyQuadraticProblem* R = set->findProblem(netIndex, 0, false, 1);
    if (!P)
        return fail(QString::fromLatin1(kErrExport),
                    QStringLiteral("The current net has no primal problem: nothing is exported."));
    if (!D)
        return fail(QString::fromLatin1(kErrExport),
                    QStringLiteral("The current net has no dual problem: nothing is exported."));
    // The gap vectors are the project's initial gaps, not what a run over a
    // gap cloud left in the problem.
    set->loadInitialGaps(netIndex);
    const int m = P->cnum;
    if (m < 0 || P->pairs.size() < size_t(m) || P->gaps.size() < size_t(m))
        return fail(QString::fromLatin1(kErrExport),
                    QStringLiteral("The primal problem holds fewer pairs or gaps than its %1 constraints.").arg(m));
    if (D->pairs.size() < size_t(m) || (R && R->pairs.size() < size_t(m)))
        return fail(QString::fromLatin1(kErrExport),
                    QStringLiteral("The dual or relative problem holds fewer than the %1 constraint pairs of the "
                                   "primal problem.")
                        .arg(m));

    QDir target(folder);
    if (!target.exists())
        return fail(QString::fromLatin1(kErrExport), QStringLiteral("The folder %1 does not exist.").arg(folder));
    // An earlier export killed while it moved its files into place is
    // finished or undone first.
    for (const QString& line : recoverInterrupted(folder))
        sessionLog.writeLine(line);
    const int64_t need = expectedModelBytes() + spaceMargin;
    QStorageInfo disk(target.absolutePath());
    if (disk.isValid() && disk.bytesAvailable() < need)
        return fail(QString::fromLatin1(kErrExport),
                    QStringLiteral("Not enough free space in %1: the model needs about %2 MB, %3 MB are free.")
                        .arg(folder)
                        .arg(need >> 20)
                        .arg(disk.bytesAvailable() >> 20));
    TempFolder temp(folder, QStringLiteral("export"));
    if (!temp.ok())
        return fail(QString::fromLatin1(kErrExport),
                    QStringLiteral("Cannot create a temporary folder in %1.").arg(folder));
    FolderWriter out(temp.path());
    auto writeFailed = [&]() { return fail(QString::fromLatin1(kErrExport), out.error()); };

    if (!P->loadFactors())
        return fail(QString::fromLatin1(kErrExport),
                    QStringLiteral("The factors of the primal problem cannot be read: calculate the project first."));
    // Matrices of the dual and relative problems loaded here are released
    // again when the export ends (after the build below, and after the
    // factor caches that a first use of the dual operator writes meanwhile).
    struct Release {
        std::vector<kyQuadraticProblem*> loaded;
        ~Release()
        {
            for (kyQuadraticProblem* X : loaded)
                X->clearMatrices();
        }
    } release;
    // The first use of the dual operator builds it (seconds of computing):
    // on a thread of its own, with the thread count set for this one, while
    // the primal problem's files are written. Both only read the primal
    // problem (its factors are loaded above).
    std::future<bool> dualBuild;
    if (D->dualBuildPending()) {
        release.loaded.push_back(D);
        const int threads = omp_get_max_threads();
        try {
            dualBuild = std::async(std::launch::async, [D, threads]() {
                omp_set_num_threads(threads);
                return D->loadCachedMatrices();
            });
        } catch (const std::system_error&) {
            // Built below, when its matrices are loaded.
        }
    }

    // The unknowns of P: the numbering of its pairs.
    const QHash<int, int> unknowns = kyProblemSet::firstPositions(net->getDofNodes(false));
    auto unknown = [&](int node) { return node < 0 ? -1 : unknowns.value(node, -1); };

    auto pairFile = [&](const QString& name, const kyPairList& pairs) {
        Bytes b;
        b.i32(2 * m);
        for (int c = 0; c < m; ++c) {
            b.i32(pairs[size_t(c)].first);
            b.i32(pairs[size_t(c)].second);
        }
        return out.write(name, b);
    };
    if (!pairFile(QStringLiteral("/constrIdxVec.bin"), P->pairs)
        || !pairFile(QStringLiteral("/constrIdxVecD.bin"), D->pairs)
        || (R && !pairFile(QStringLiteral("/constrIdxVecR.bin"), R->pairs)))
        return writeFailed();

    // Fastener pairs: room for one per adjacent layer pair of every hole
    // (of its fixture, when that lists more parts: the collection writes
    // one value per layer pair of the fixture).
    int room = 0;
    for (const kyHoleTerm* h : s->holes)
        if (h) {
            const int parts = std::max(h->partCount(), h->installedFixture ? h->installedFixture->partCount() : 0);
            room += std::max(0, parts - 1);
        }
    std::vector<double> values(size_t(std::max(room, 1)), 0.0);
    std::vector<int> holeOf(size_t(std::max(room, 1)), -1);
    int Q = 0;
    QList<kyDiameterGroup> groups;
    const QList<int> fastPairs = room > 0 ? set->collectFastenerNodes(netIndex, Q, values.data(), groups, 0.2f,
                                                                      holeOf.data())
                                          : QList<int>();
    if (Q > room || fastPairs.size() < 2 * Q)
        return fail(QString::fromLatin1(kErrExport), QStringLiteral("The fastener pairs do not fit the holes."));
    {
        Bytes b;
        b.i32(2 * (m + Q));
        for (int c = 0; c < m; ++c) {
            b.i32(P->pairs[size_t(c)].first);
            b.i32(P->pairs[size_t(c)].second);
        }
        for (int q = 0; q < 2 * Q; ++q)
            b.i32(fastPairs.at(q));
        if (!out.write(QStringLiteral("/constrIdxVecForce.bin"), b))
            return writeFailed();
        Bytes g;
        g.i32(1);
        g.i32(m + Q);
        for (int c = 0; c < m; ++c)
            g.f64(P->gaps[size_t(c)]);
        for (int q = 0; q < Q; ++q)
            g.f64(values[size_t(q)]);
        if (!out.write(QStringLiteral("/gapVecForce.bin"), g))
            return writeFailed();
        Bytes v;
        v.i32(m);
        for (int c = 0; c < m; ++c)
            v.f64(P->gaps[size_t(c)]);
        if (!out.write(QStringLiteral("/gapVec.bin"), v))
            return writeFailed();
    }

    // Primal problem: blocks, then its factors read back from the cache.
    for (size_t j = 0; j < P->blocks.size(); ++j)
        if (!out.matrix(QStringLiteral("/rigMatr_%1.bin").arg(j), P->blocks[j], false))
            return writeFailed();
    if (!factorFiles(P, QString(), out))
        return out.error().isEmpty() ? fail(QString::fromLatin1(kErrExport),
                                            QStringLiteral("The factors of the primal problem are not usable."))
                                     : writeFailed();

    // Dual and relative problems.
    const bool dualBuilt = !dualBuild.valid() || dualBuild.get();
    auto flexFiles = [&](kyQuadraticProblem* X, const QString& tag) {
        const std::vector<kyDenseMatrix*>& F = X->flexibility();
        bool ok = true;
        for (size_t j = 0; ok && j < F.size(); ++j)
            ok = out.matrix(QStringLiteral("/flex%1_%2.bin").arg(tag).arg(j), F[j], false);
        return ok;
    };
    auto problemMatrices = [&](kyQuadraticProblem* X, const QString& tag, bool flex) -> int {
        // A dual operator whose cache checks out is written from it, and its
        // factor files copied, without loading anything; otherwise (and on
        // its first use, when it is built) the matrices are loaded and the
        // same files written from memory.
        if (flex) {
            const int cached = cachedDualOperator(X, QStringLiteral("/rigMatr%1_0.bin").arg(tag), out);
            if (cached == 2)
                return 2;
            const int64_t n = X->size;
            if (cached == 0 && flexFiles(X, tag)
                && out.copyMatrix(QStringLiteral("/cholMatr%1.bin").arg(tag), X->cholFile, int(n), -1,
                                  kyDenseMatrix::packedCount(n))
                && out.copyMatrix(QStringLiteral("/icholMatr%1.bin").arg(tag), X->icholFile, int(n), int(n), n * n)) {
                return 0;
            }
            if (!out.error().isEmpty())
                return 2;
        }
        if (X == D && !dualBuilt)
            return 1;
        const bool loadedHere = X->blocks.empty();
        if (loadedHere && !X->loadCachedMatrices())
            return 1;
        bool ok = true;
        for (size_t j = 0; ok && j < X->blocks.size(); ++j)
            ok = out.matrix(QStringLiteral("/rigMatr%1_%2.bin").arg(tag).arg(j), X->blocks[j], false);
        if (ok && flex)
            ok = flexFiles(X, tag);
        if (ok)
            ok = factorFiles(X, tag, out);
        if (loadedHere && std::find(release.loaded.begin(), release.loaded.end(), X) == release.loaded.end())
            release.loaded.push_back(X);
        return ok ? 0 : (out.error().isEmpty() ? 1 : 2);
    };
    const int dual = problemMatrices(D, QStringLiteral("D"), true);
    if (dual == 2)
        return writeFailed();
    if (dual == 1)
        return fail(QString::fromLatin1(kErrExport),
                    QStringLiteral("The matrices of the dual problem cannot be loaded: nothing is exported."));
    const int relative = R ? problemMatrices(R, QStringLiteral("R"), false) : 1;
    if (relative == 2)
        return writeFailed();
    if (relative == 1)
        prompts().warning(parent(), QStringLiteral("Warning with export bin model"),
                          QStringLiteral("Relative problem does not exist and will not be exported. To create "
                                         "relative problem check it in Tools > Customize > Solver and repeat export"));

    // Loads. The node searches add (zero) loads to the model's applied
    // forces: they are put back whatever happens.
    QVector<kyV3d> applied;
    applied.reserve(s->complexNodes.size());
    for (const kyComplexNode& c : s->complexNodes)
        applied.append(c.appliedForce);
    struct Restore {
        kyNetScene* s;
        const QVector<kyV3d>& a;
        ~Restore()
        {
            for (int i = 0; i < a.size() && i < s->complexNodes.size(); ++i)
                s->complexNodes[i].appliedForce = a.at(i);
        }
    } restore{s, applied};

    struct HoleRecord {
        float load = 0.0f;
        QVector<int> nodes;
        QVector<double> weights;
        QVector<int> areas;
    };
    QVector<HoleRecord> records(s->holes.size());
    QVector<int> fastHoles, drillHoles, selected;
    for (int h = 0; h < s->holes.size(); ++h) {
        const kyHoleTerm* hole = s->holes.at(h);
        if (!hole)
            continue;
        HoleRecord& r = records[h];
        if (hole->selected)
            selected.append(h);
        const kyThroughConnectionTerm* fixture = hole->installedFixture;
        if (fixture && fixture->type == kyTERM_FASTENER)
            fastHoles.append(h);
        if (fixture && fixture->type == kyTERM_DRILL)
            drillHoles.append(h);
        if (loadsFromInstalled) {
            if (fixture && fixture->type == kyTERM_FASTENER)
                r.load = static_cast<const kyFixtureTerm*>(fixture)->forceN * 10.0f;
        } else {
            const kyThroughConnectionTerm* lib = s->fixtureLibrary.findByName(hole->defaultFastenerName());
            if (!lib)
                return fail(QString::fromLatin1(kErrExport),
                            QStringLiteral("Error: forces in some fasteners cannot be written. Check names in library "
                                           "and fasteners. Do not use this export"));
            const auto* withForce = dynamic_cast<const kyFixtureTerm*>(lib);
            r.load = withForce ? withForce->forceN * 10.0f : 0.0f;
        }
        if (hole->partIndices.isEmpty())
            continue;
        // The nodes are searched as for a fastener in the hole (the
        // installed fixture's place when it has one), so that they are the
        // nodes the calculation loads.
        kyCalcFixture term = holeTerm(fixture && fixture->isHoleFixture() ? *fixture : *hole);
        term.type = kyTERM_FASTENER;
        const int first = hole->partIndices.first();
        const int last = hole->partIndices.last();
        const kyFixtureNodes found = termNodes(net, term, first, hole->startPositions.value(0));
        if (found.isEmpty()) {
            prompts().critical(parent(), QString::fromLatin1(kErrExport),
                               QStringLiteral("Hole is not decomposed at nodes"));
            sessionLog.writeLine(QStringLiteral("The hole #%1 is not exported to bin model\r\n").arg(h));
            continue;
        }
        QVector<int> prolonged;
        QVector<double> prolongedWeights;
        for (int i = 0; i < found.nodes.size(); ++i) {
            const int node = found.nodes.at(i);
            const double w = found.weights.value(i);
            r.nodes.append(unknown(node));
            r.weights.append(w);
            const int sa = s->subAreaOfNodeInNet(node, netIndex);
            const int p = sa < 0 ? -1 : net->subAreas.indexOf(sa);
            if (r.areas.contains(p))
                return fail(QString::fromLatin1(kErrWith), QStringLiteral("Hole contains the same node indices"));
            if (sa < 0)
                continue;
            r.areas.append(p);
            const kySubArea area = s->getSubArea(sa);
            const int layer = area.partIds().indexOf(last);
            if (layer < 0)
                return fail(QString::fromLatin1(kErrWith),
                            QStringLiteral("Hole couldn't be prolonged for the last part"));
            prolonged.append(unknown(area.nodeAt(layer)));
            prolongedWeights.append(-w);
        }
        r.nodes += prolonged;
        r.weights += prolongedWeights;
    }
    {
        auto slv = [&](const QString& name, const QVector<int>& list) {
            const QByteArray t = indexText(list);
            return out.write(name, t.constData(), t.size());
        };
        if (!slv(QStringLiteral("/fastHoles.slv"), fastHoles) || !slv(QStringLiteral("/drillHoles.slv"), drillHoles)
            || !slv(QStringLiteral("/selectedHoles.slv"), selected))
            return writeFailed();
    }
    {
        Bytes b;
        b.i32(drillHoles.size());
        for (int h : drillHoles) {
            const kyHoleTerm* hole = s->holes.at(h);
            b.i32(h);
            const auto* drill = dynamic_cast<const kyDrillTerm*>(hole->installedFixture);
            if (!drill)
                continue;
            const kyCalcFixture term = holeTerm(*drill);
            int loaded = 0;
            for (int k = 0; k < drill->partCount(); ++k) {
                const double load = std::fabs(double(drill->partForces.value(k)) * 10.0);
                if (!(load > 1e-5))
                    continue;
                ++loaded;
                b.f32(float(load));
                const int part = drill->partIndices.at(k);
                const int slot = hole->partIndices.indexOf(part);
                const kyFixtureNodes g
                    = termNodes(net, term, part, hole->startPositions.value(slot < 0 ? 0 : slot));
                if (g.isEmpty())
                    prompts().critical(parent(), QString::fromLatin1(kErrWith),
                                       QStringLiteral("Drill is not decomposed at nodes"));
                b.i32(g.nodes.size());
                for (int i = 0; i < g.nodes.size(); ++i) {
                    b.i32(unknown(g.nodes.at(i)));
                    b.f64(g.weights.value(i));
                }
            }
            if (loaded > 1)
                prompts().critical(parent(), QString::fromLatin1(kErrWith),
                                   QStringLiteral("Drill is applied to two or more parts"));
        }
        if (!out.write(QStringLiteral("/drillData.bin"), b))
            return writeFailed();
    }
    {
        Bytes b;
        b.i32(records.size());
        for (int h = 0; h < records.size(); ++h) {
            const kyHoleTerm* hole = s->holes.at(h);
            const HoleRecord& r = records.at(h);
            const kyV3d at = hole ? hole->startPositions.value(0) : kyV3d();
            b.i32(h);
            b.f32(at.x);
            b.f32(at.y);
            b.f32(at.z);
            b.f32(r.load);
            if (r.nodes.isEmpty())
                prompts().critical(parent(), QString::fromLatin1(kErrWith),
                                   QStringLiteral("Hole is not decomposed at nodes"));
            b.i32(r.nodes.size());
            for (int i = 0; i < r.nodes.size(); ++i) {
                b.i32(r.nodes.at(i));
                b.f64(r.weights.at(i));
            }
            if (r.areas.isEmpty())
                prompts().critical(parent(), QString::fromLatin1(kErrWith),
                                   QStringLiteral("Hole is not prolonged to the last part"));
            b.i32(r.areas.size());
            for (int a : r.areas)
                b.i32(a);
        }
        if (!out.write(QStringLiteral("/holeForce.bin"), b))
            return writeFailed();
    }
    {
        Bytes body;
        int count = 0;
        for (int j = 0; j < net->subAreaCount(); ++j) {
            const int sa = net->subAreaIndex(j);
            if (sa < 0 || sa >= s->subAreas.size())
                continue;
            const kySubArea& area = s->subAreas.at(sa);
            if (excludedPart >= 0 && area.parts.contains(excludedPart))
                continue;
            QVector<int> constraints;
            for (int i = 0; i + 1 < area.parts.size(); ++i) {
                const int c = P->findConstraint(unknown(area.nodeAt(i)), unknown(area.nodeAt(i + 1)));
                if (c >= 0)
                    constraints.append(c);
            }
            ++count;
            body.i32(j);
            if (constraints.isEmpty())
                prompts().critical(parent(), QString::fromLatin1(kErrWith),
                                   QStringLiteral("Complex node has no QP constraints"));
            body.i32(constraints.size());
            for (int c : constraints)
                body.i32(c);
        }
        Bytes b;
        b.i32(count);
        b.text(body.data());
        if (!out.write(QStringLiteral("/nodeConstraints.bin"), b))
            return writeFailed();
    }
    QString error;
    if (!temp.commit(out.names(), recoveryOwner(folder), &error))
        return fail(QString::fromLatin1(kErrExport), error);
    m_written = out.names();
    m_written.removeDuplicates();
    return true;
}

QString kyClusterModelExport::recoveryOwner(const QString& folder)
{
    return QDir(folder).absolutePath() + QStringLiteral("/constrIdxVec.bin");
}

QStringList kyClusterModelExport::recoverInterrupted(const QString& folder)
{
    return removeAbandonedParts(QDir(folder).absolutePath()) + kySaveTransaction::recover(recoveryOwner(folder));
}

QStringList kyClusterModelExport::removeAbandonedTemporaryFolders(const QString& folder)
{
    return removeAbandonedParts(QDir(folder).absolutePath());
}

QString kyClusterModelExport::temporaryFolderPrefix()
{
    return partPrefix();
}

QStringList kyClusterModelExport::gapFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

QString kyClusterModelExport::translationFileName(const QString& folder, int n)
{
    return folder + QStringLiteral("/translate/gaps_%1.bin").arg(n);
}

bool kyClusterModelExport::translateGaps(const QString& folder, const std::function<bool(int, int)>& progress)
{
    m_error.clear();
    m_written.clear();
    m_stopped = false;
    kyNetScene* s = m_scene;
    kyCalcNet* net = s && s->netSet ? s->netSet->currentNet() : nullptr;
    kyQuadraticProblem* P = net && s->problemSet ? s->problemSet->findProblem(net->index(), 0, false, 0) : nullptr;
    if (!P)
        return fail(QStringLiteral("Error"), QStringLiteral("The current net has no primal problem."));
    const QStringList files = gapFiles(folder);
    const int n = files.size();
    if (n == 0)
        return fail(QStringLiteral("Error"), QStringLiteral("Can't read gaps from this folder"));
    const int m = P->cnum;
    const QString translate = folder + QStringLiteral("/translate");
    const bool existed = QFileInfo(translate).isDir();
    if (!QDir().mkpath(translate))
        return fail(QStringLiteral("Error"), QStringLiteral("Cannot create the folder %1").arg(shownPath(translate)));
    // A run that writes nothing (stopped, or failed) leaves no folder it
    // made behind: the folder goes when it is still empty, after the
    // temporary folder inside it (declared below, so gone first).
    struct RemoveIfMadeAndEmpty {
        QString path;
        bool made;
        ~RemoveIfMadeAndEmpty()
        {
            if (made)
                QDir().rmdir(path); // only an empty folder is removed
        }
    } madeHere{translate, !existed};
    const int64_t need = 8 + int64_t(n) * m * 8 + spaceMargin;
    QStorageInfo disk(translate);
    if (disk.isValid() && disk.bytesAvailable() < need)
        return fail(QStringLiteral("Error"), QStringLiteral("Not enough free space in %1 for %2 MB.")
                                                 .arg(shownPath(translate))
                                                 .arg(need >> 20));
    TempFolder temp(translate, QStringLiteral("translation"));
    if (!temp.ok())
        return fail(QStringLiteral("Error"),
                    QStringLiteral("Cannot create a temporary folder in %1.").arg(shownPath(translate)));
    const QString name = QStringLiteral("/gaps_%1.bin").arg(n);
    const QString target = shownPath(translationFileName(folder, n));
    QFile f(temp.path() + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("Error"),
                    QStringLiteral("Cannot open %1 for writing: %2").arg(target, f.errorString()));

    // Each gap file becomes the initial gap in turn; the project's own, the
    // right-hand side the calculation filled from it and the state of the
    // results come back however the loop ends. Nothing is solved here, so
    // the results of the nodes stay those of the project's gaps.
    struct PutBack {
        kyNetScene& scene;
        kyQuadraticProblem& problem;
        kyGapSnapshot gaps;
        std::vector<double> rhs;
        kyContactModel::CalculatedFor calculated;
        PutBack(kyNetScene& s, kyQuadraticProblem& p)
            : scene(s), problem(p), gaps(s), rhs(p.gaps), calculated(s.calculatedFor())
        {
        }
        ~PutBack()
        {
            gaps.restore();
            problem.gaps = rhs;
            scene.setCalculatedFor(calculated);
            scene.showCalcState();
        }
    } putBack(*s, *P);

    Bytes head;
    head.i32(n);
    head.i32(m);
    bool ok = f.write(head.data()) == head.data().size();
    for (int i = 0; ok && i < n; ++i) {
        if (progress && !progress(i, n)) {
            m_stopped = true;
            m_error = QStringLiteral("Stopped after %1 of %2 of %3: nothing written.")
                          .arg(i)
                          .arg(counted(n, QStringLiteral("gap file")))
                          .arg(shownPath(folder + QLatin1Char('/')));
            return false;
        }
        // The loader shows its own box when the file cannot be read.
        if (!s->loadGapFromBin(folder + QLatin1Char('/') + files.at(i), true)) {
            m_error = QStringLiteral("Cannot read gap from file: %1").arg(shownPath(folder + QLatin1Char('/') + files.at(i)));
            return false;
        }
        if (!s->problemSet->loadInitialGaps(net->index()) || P->gaps.size() < size_t(m))
            return fail(QStringLiteral("Error"), QStringLiteral("The gaps of %1 do not fit the primal problem.")
                                                     .arg(shownPath(folder + QLatin1Char('/') + files.at(i))));
        Bytes rec;
        for (int c = 0; c < m; ++c)
            rec.f64(P->gaps[size_t(c)]);
        ok = f.write(rec.data()) == rec.data().size();
    }
    if (ok && progress)
        progress(n, n);
    ok = ok && f.flush();
    f.close();
    if (!ok || f.error() != QFileDevice::NoError)
        return fail(QStringLiteral("Error"), QStringLiteral("Cannot write %1: %2").arg(target, f.errorString()));
    QString error;
    if (!temp.commit({name}, translate + name, &error))
        return fail(QStringLiteral("Error"), error);
    m_written = QStringList{translationFileName(folder, n)};
    return true;
}
