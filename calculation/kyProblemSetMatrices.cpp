// Stiffness and flexibility matrices of the nets' problems and their caches
// in the data folder's "calc_tmp".

#include "kyProblemSet.h"

#include "kyCalcAssembly.h"
#include "kyCalcNet.h"
#include "kyCalcNetSet.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"

#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kyProjectDescription.h"
#include "common/kySessionLog.h"
#include "solver/kyBackgroundTask.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyFlexibilitySource.h"
#include "solver/kyMatrixFile.h"
#include "solver/kyQuadraticProblem.h"
#include "solver/kyQuadraticProblemFreePart.h"
#include "solver/kySolveStop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

int matrixFailure(const QString& name, int code, const QString& why)
{
    sessionLog.writeLine(QStringLiteral("Stiffness matrix ") + name + QStringLiteral(": ") + why);
    return code;
}

// The same, keeping the reason for the caller.
int matrixFailure(const QString& name, QString& kept, int code, const QString& why)
{
    kept = why;
    return matrixFailure(name, code, why);
}

locale_t cLocale()
{
    static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return loc;
}

// Binary block: int32 nodes, int32 DOF per node, n x n float64, int32 tag.
// The tag marks the block of a freely moving part (1) or of its rigid part (2).
int readBinaryBlock(const QString& name, bool threeD, std::unique_ptr<kyDenseMatrix>& out, int& tag,
                    QString& why)
{
    QFile file;
    QString reason;
    if (kyInputFile::open(file, name, kyInputFile::matrixFileBytes, &reason) != kyInputFile::Ok)
        return matrixFailure(name, why, 1, reason);
    const qint64 fileSize = file.size();
    qint32 header[2] = {0, 0};
    if (file.read(reinterpret_cast<char*>(header), 8) != 8)
        return matrixFailure(name, why, 1, QStringLiteral("header is short"));
    qint64 n = header[0];
    if (threeD)
        n = header[1] == 3 ? 3 * qint64(header[0]) : header[1];
    // The values must fill the file: n x n doubles, then the tag (a file
    // that ends right after the values is taken as untagged).
    const qint64 body = fileSize - 8;
    if (n < 0 || n > 100000 || (body != 8 * n * n && body != 8 * n * n + 4))
        return matrixFailure(name, why, 1,
                             QStringLiteral("order %1 does not match the file length %2").arg(n).arg(fileSize));
    // Every value is read below or the block is dropped.
    try {
        out.reset(kyDenseMatrix::createForOverwrite(int(n), int(n)));
    } catch (const std::bad_alloc&) {
        return matrixFailure(name, why, 2, QStringLiteral("no memory for a block of order %1").arg(n));
    }
    const qint64 bytes = 8 * n * n;
    if (bytes > 0 && file.read(reinterpret_cast<char*>(out->data.data()), bytes) != bytes)
        return matrixFailure(name, why, 1, QStringLiteral("read error"));
    qint32 t = 0;
    if (body == 8 * n * n + 4 && file.read(reinterpret_cast<char*>(&t), 4) == 4)
        tag = t;
    return 0;
}

// Text block: "NumNodes = n", ["numDOF = d"], then one value per line.
// The lines are scanned in place in the file's bytes: a list of one byte
// array per value would take several times the matrix itself.
int readTextBlock(const QString& name, std::unique_ptr<kyDenseMatrix>& out, int& tag, QString& why)
{
    QByteArray bytes;
    QString reason;
    if (kyInputFile::readAll(name, kyInputFile::matrixTextBytes, bytes, &reason) != kyInputFile::Ok)
        return matrixFailure(name, why, 1, reason);
    const char* const text = bytes.constData(); // ends with a NUL
    const char* const stop = text + bytes.size();
    const qint64 lineCount = qint64(bytes.count('\n')) + 1;
    // Line by line: [begin, end) without the newline.
    const char* cursor = text;
    auto nextLine = [&cursor, stop](const char*& begin, const char*& end) {
        if (cursor > stop)
            return false;
        begin = cursor;
        end = static_cast<const char*>(std::memchr(cursor, '\n', size_t(stop - cursor)));
        if (!end)
            end = stop;
        cursor = end + 1;
        return true;
    };
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    auto twoFields = [](const QByteArray& line, QByteArray& second) {
        QList<QByteArray> fields;
        QByteArray cur;
        for (char c : line) {
            if (c == '=' || c == ',' || c == ' ' || c == '\r' || c == '\n') {
                if (!cur.isEmpty())
                    fields.append(cur);
                cur.clear();
            } else {
                cur.append(c);
            }
        }
        if (!cur.isEmpty())
            fields.append(cur);
        if (fields.size() != 2)
            return false;
        second = fields.at(1);
        return true;
    };
    auto toInt = [](const QByteArray& t) {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        return ok ? v : 0;
    };
    const char* b = nullptr;
    const char* e = nullptr;
    nextLine(b, e);
    const QByteArray first(b, int(e - b));
    QByteArray value;
    if (!(first.contains("NumNodes") || first.contains("numNodes")) || !twoFields(first, value))
        return matrixFailure(name, why, 3, QStringLiteral("the first line gives no node count"));
    qint64 n = toInt(value);
    qint64 line = 1;
    if (lineCount > 1) {
        nextLine(b, e);
        const QByteArray second(b, int(e - b));
        if (second.contains("numDOF") && twoFields(second, value))
            n *= toInt(value);
        line = 2;
    }
    // One value per line: the order must fit the lines left.
    const qint64 left = lineCount - line;
    if (n < 0 || n * n > left)
        return matrixFailure(name, why, 1, QStringLiteral("order %1 needs more values than the file holds").arg(n));
    try {
        out.reset(new kyDenseMatrix(int(n), int(n)));
    } catch (const std::bad_alloc&) {
        return matrixFailure(name, why, 2, QStringLiteral("no memory for a block of order %1").arg(n));
    }
    qint64 k = 0;
    const qint64 total = n * n;
    while (nextLine(b, e)) {
        while (b < e && space(*b))
            ++b;
        while (e > b && space(e[-1]))
            --e;
        const qint64 length = e - b;
        if (length == 0 || (length >= 6 && std::memcmp(b, "Matrix", 6) == 0 && (length == 6 || b[6] == ' '))) {
            if (length == 11 && std::memcmp(b, "Matrix Free", 11) == 0)
                tag = 1;
            else if (length == 12 && std::memcmp(b, "Matrix Rigid", 12) == 0)
                tag = 2;
            continue;
        }
        if (k >= total)
            return matrixFailure(name, why, 1, QStringLiteral("more values than an order-%1 matrix holds").arg(n));
        // The character after the trimmed line is white space or the final
        // NUL, so the parse cannot run into the next line.
        char* end = nullptr;
        const double v = strtod_l(b, &end, cLocale());
        out->data[size_t(k++)] = (end == e) ? v : 0.0;
    }
    if (k != total)
        return matrixFailure(name, why, 1, QStringLiteral("%1 of %2 values").arg(k).arg(total));
    return 0;
}

// 64-bit multiplicative hash over the order and the values of a block, one
// 64-bit word at a time (a byte at a time costs more than reading the cache).
uint64_t blockFingerprint(const kyDenseMatrix& m)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
        h ^= h >> 29;
    };
    mix(static_cast<uint64_t>(m.rows));
    mix(static_cast<uint64_t>(m.cols));
    const double* d = m.data.data();
    for (size_t i = 0; i < m.data.size(); ++i) {
        uint64_t bits;
        std::memcpy(&bits, d + i, 8);
        mix(bits);
    }
    return h;
}

bool readFingerprint(const QString& name, uint64_t& fp)
{
    QFile f;
    if (kyInputFile::open(f, name + QStringLiteral(".fp"), 8) != kyInputFile::Ok || f.size() != 8)
        return false;
    return f.read(reinterpret_cast<char*>(&fp), 8) == 8;
}

// The flexibility blocks of a net read at their first use, as the open
// would have read them then, with the cache folder of the open.
class DeferredFlexibility : public kyFlexibilitySource
{
public:
    DeferredFlexibility(kyProblemSet* set, int net, int first, const QStringList& names, bool threeD,
                        const QString& folder)
        : m_set(set), m_net(net), m_first(first), m_names(names), m_threeD(threeD), m_folder(folder)
    {
    }
    std::vector<kyDenseMatrix*> readBlocks() override
    {
        return m_set->loadFlexibilityMatrices(m_net, m_first, m_names, m_threeD, m_folder);
    }

private:
    kyProblemSet* m_set;
    int m_net;
    int m_first;
    QStringList m_names;
    bool m_threeD;
    QString m_folder;
};

} // namespace

QString kyProblemSet::projectFolder() const
{
    return dataFolder.isEmpty() ? mainServices().dataPath() : dataFolder;
}

QString kyProblemSet::cacheFolder() const
{
    // No folder is no folder: "" + "/calc_tmp/" would be the root's.
    const QString folder = projectFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/calc_tmp/");
}

namespace {

// The first entry of the block that is not a finite number, as "row r,
// column c" (1-based); empty when every entry is finite.
QString firstNonFinite(const kyDenseMatrix& m)
{
    const double* d = m.data.data();
    const int64_t count = int64_t(m.rows) * m.cols;
    for (int64_t k = 0; k < count; ++k)
        if (!std::isfinite(d[k]))
            return QStringLiteral("the value at row %1, column %2 is %3")
                .arg(k / m.cols + 1)
                .arg(k % m.cols + 1)
                .arg(std::isnan(d[k]) ? QStringLiteral("not a number") : QStringLiteral("infinite"));
    return QString();
}

// The first block that is not positive definite on its own (each factorised
// alone: only after the factorisation of all of them failed).
int firstIndefiniteBlock(const std::vector<int>& sizes, const std::vector<kyDenseMatrix*>& blocks)
{
    for (size_t b = 0; b < sizes.size() && b < blocks.size(); ++b) {
        std::vector<double> L(size_t(compactFactorCount({sizes[b]})));
        if (blockCholeskyCompact({sizes[b]}, {blocks[b]}, L.data()) != 0)
            return int(b);
    }
    return -1;
}

} // namespace

int kyProblemSet::loadRigidityMatrices(int netIndex, int first, int end, const QStringList& names)
{
    failedMatrixFile.clear();
    failedMatrixReason.clear();
    // Every failure names the file it concerns and says why.
    auto failure = [this](const QString& name, int code, const QString& why) {
        failedMatrixFile = name;
        failedMatrixReason = why;
        return matrixFailure(name, code, why);
    };
    if (first < 0 || end > names.size() || first >= end)
        return failure(QString(), 1, QStringLiteral("net %1 has no stiffness files").arg(netIndex));
    // The factors and the current state are kept in the data folder's
    // "calc_tmp": without a data folder nothing is read or written (never a
    // folder at the root or in the current folder).
    if (cacheFolder().isEmpty())
        return failure(names.at(first), 1,
                       QStringLiteral("no data folder is set, so the calculation has no folder for its files "
                                      "(calc_tmp); open the project from its folder or set the data folder"));
    const bool threeD = names.at(first).contains(QLatin1String("_3D."));
    kyQuadraticProblem* P = findProblem(netIndex, 0, threeD, 0);
    kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    if (!P || !net)
        return failure(names.at(first), 1,
                             QStringLiteral("net %1 has no %2 primal problem")
                                 .arg(netIndex)
                                 .arg(threeD ? QStringLiteral("3D") : QStringLiteral("2D")));

    std::vector<std::unique_ptr<kyDenseMatrix>> read;
    std::vector<int> sizes;
    std::vector<int> tags;
    int total = 0;
    for (int i = first; i < end; ++i) {
        const QString& name = names.at(i);
        std::unique_ptr<kyDenseMatrix> block;
        int tag = 0;
        mainServices().loadingProgress(0, 0);
        QString why;
        const int code = name.contains(QLatin1String(".bnr")) ? readBinaryBlock(name, threeD, block, tag, why)
                                                               : readTextBlock(name, block, tag, why);
        mainServices().loadingProgress(1, 0);
        if (code != 0) {
            failedMatrixFile = name;
            failedMatrixReason = why;
            return code;
        }
        const QString bad = firstNonFinite(*block);
        if (!bad.isEmpty())
            return failure(name, 1, bad);
        sizes.push_back(block->rows);
        tags.push_back(tag);
        total += block->rows;
        read.push_back(std::move(block));
    }
    const int unknowns = net->countFreeNodes(threeD);
    if (total != unknowns)
        return failure(names.at(first), 1,
                             QStringLiteral("blocks of order %1 for %2 unknowns of net %3")
                                 .arg(total)
                                 .arg(unknowns)
                                 .arg(netIndex));
    // Block b holds the unknowns offset(b) .. offset(b) + size(b) - 1 of the
    // net's node order; every block must cover the nodes of one part, in
    // ascending part order, or the matrices would be applied to the wrong
    // nodes.
    if (m_model->assembly()->projectDescription().absoluteDisplacements) {
        const QVector<int> dof = net->getDofNodes(threeD);
        int o = 0;
        int lastPart = -1;
        for (size_t b = 0; b < sizes.size(); ++b) {
            const int part = sizes[b] > 0 ? m_model->complexNodes.at(dof.at(o)).partIndex : lastPart;
            for (int i = o; i < o + sizes[b]; ++i)
                if (m_model->complexNodes.at(dof.at(i)).partIndex != part)
                    return failure(names.at(first + int(b)), 1,
                                         QStringLiteral("the nodes of net %1 are not grouped by part "
                                                        "in the order of its stiffness blocks")
                                             .arg(netIndex));
            if (part <= lastPart && sizes[b] > 0)
                return failure(names.at(first + int(b)), 1,
                                     QStringLiteral("the nodes of net %1 are not grouped by part in "
                                                    "ascending part order")
                                         .arg(netIndex));
            lastPart = part;
            o += sizes[b];
        }
    }

    // Commit the blocks to the problem.
    P->clearMatrices();
    P->blocks.clear();
    for (auto& b : read)
        P->blocks.push_back(b.release());
    P->blockSizes = sizes;
    P->partCount = static_cast<int>(sizes.size());
    P->size = total;
    P->solution.resize(total, 0.0);
    P->loads.resize(total, 0.0);

    // A free part's block is singular: its problem is factorised per pass of
    // its own solve, on the tied layout, and keeps no factor files.
    if (auto* FP = dynamic_cast<kyQuadraticProblemFreePart*>(P)) {
        if (m_model->freePartIndex >= 0 && !threeD) {
            FP->freeBlock = FP->rigidBlock = -1;
            for (size_t b = 0; b < tags.size(); ++b) {
                if (tags[b] == 1 && FP->freeBlock < 0)
                    FP->freeBlock = int(b);
                if (tags[b] == 2 && FP->rigidBlock < 0)
                    FP->rigidBlock = int(b);
            }
            FP->resetBlockLists();
            const QVector<int> dof = net->getDofNodes(false);
            FP->setDofNodes(std::vector<int>(dof.begin(), dof.end()));
            return 0;
        }
    }

    const QString folder = cacheFolder();
    kyOwnFile::makeFolder(folder);
    const QString suffix = QString::number(netIndex) + (threeD ? QStringLiteral("_3D_") : QStringLiteral("_"));
    P->matrixFile = threeD ? folder + QStringLiteral("3D_") : folder;
    const QString chol = folder + QStringLiteral("_init_chol_") + suffix;
    const QString ichol = folder + QStringLiteral("_init_ichol_") + suffix;
    // The factor files are trusted only when their header, length and
    // fingerprint match these blocks; otherwise they are computed again.
    if (P->setFactorFiles(chol, ichol) != 0) {
        const int b = firstIndefiniteBlock(P->blockSizes, P->blocks);
        return failure(names.at(first + std::max(b, 0)), 4,
                       b >= 0 ? QStringLiteral("block %1 of net %2 (order %3) is not positive definite")
                                    .arg(b)
                                    .arg(netIndex)
                                    .arg(P->blockSizes[size_t(b)])
                              : QStringLiteral("the stiffness of net %1 is not positive definite").arg(netIndex));
    }
    // The current state is the initial one; its files are written (unless
    // they already hold it) while the open goes on.
    P->saveInitialState(folder + QStringLiteral("_curr_chol_") + suffix,
                        folder + QStringLiteral("_curr_ichol_") + suffix,
                        folder + QStringLiteral("_curr_act_") + suffix,
                        folder + QStringLiteral("_curr_resid_") + suffix);
    return 0;
}

kyQuadraticProblem* kyProblemSet::addDeferredDualProblem(int netIndex, bool threeD, int first,
                                                         const QStringList& names)
{
    kyQuadraticProblem* D = addDualProblem(netIndex, threeD, {}, true);
    if (D)
        D->setFlexibilitySource(new DeferredFlexibility(this, netIndex, first, names, threeD, cacheFolder()));
    return D;
}

std::vector<kyDenseMatrix*> kyProblemSet::loadFlexibilityMatrices(int netIndex, int first,
                                                                  const QStringList& names, bool threeD)
{
    return loadFlexibilityMatrices(netIndex, first, names, threeD, cacheFolder());
}

std::vector<kyDenseMatrix*> kyProblemSet::loadFlexibilityMatrices(int netIndex, int first,
                                                                  const QStringList& names, bool threeD,
                                                                  const QString& folder)
{
    std::vector<kyDenseMatrix*> result;
    kyQuadraticProblem* P = findProblem(netIndex, 0, threeD, 0);
    if (!P)
        return result;
    // A Stop seen while the blocks are read or computed ends the read:
    // nothing of it is kept, in memory or in the caches (whose writes start
    // only once every block is whole), and the next use reads them again.
    kyStopFlag stop;
    struct CacheWrite {
        QString cache;
        const kyDenseMatrix* matrix;
        uint64_t fp;
    };
    std::vector<CacheWrite> writes;
    auto stopped = [&result]() {
        for (kyDenseMatrix* M : result)
            delete M;
        result.clear();
        return result;
    };
    for (size_t i = 0; i < P->blocks.size(); ++i) {
        const kyDenseMatrix* K = P->blocks[i];
        const int64_t n = K->rows;
        // Written whole by a complete read or an inversion; zeroed below
        // when neither succeeds.
        auto* M = kyDenseMatrix::createForOverwrite(int(n), int(n));
        result.push_back(M);
        const QString listName = names.isEmpty() ? QString() : names.value(first + int(i));
        bool done = false;
        if (!listName.isEmpty()) {
            QFile f;
            QString why;
            if (kyInputFile::open(f, listName, kyInputFile::matrixFileBytes, &why) != kyInputFile::Ok)
                sessionLog.writeLine(why);
            else if (f.size() / 8 == n * n + 1)
                done = kyMatrixFile::readPieces(f, reinterpret_cast<char*>(M->data.data()), 8 * n * n);
        }
        if (kySolveStop::seen())
            return stopped();
        // The cache holds n x n doubles and is trusted only with the
        // fingerprint of the block it was inverted from.
        const QString cache = folder + QStringLiteral("flex") + QString::number(i) + QStringLiteral("_")
                              + QString::number(netIndex) + (threeD ? QStringLiteral("_3D") : QString());
        const uint64_t fp = done ? 0 : blockFingerprint(*K);
        // Without a folder the inverse is computed and kept in memory only.
        const bool cached = !folder.isEmpty();
        if (!done && cached) {
            // A write of this cache still under way is waited for.
            kyMatrixFile::waitUntilWritten(cache);
            kyMatrixFile::waitUntilWritten(cache + QStringLiteral(".fp"));
            QFile f;
            uint64_t stored = 0;
            if (kyInputFile::open(f, cache, kyInputFile::matrixFileBytes) == kyInputFile::Ok
                && f.size() == 8 * n * n && readFingerprint(cache, stored)
                && stored == fp)
                done = kyMatrixFile::readPieces(f, reinterpret_cast<char*>(M->data.data()), 8 * n * n);
            if (kySolveStop::seen())
                return stopped();
        }
        if (!done) {
            sessionLog.writeLine(QStringLiteral("File ") + listName + QStringLiteral("\r\n")
                                 + QStringLiteral(" contains not correct flexibility matrix, rigidity "
                                                  "matrix is inversed"));
            // The problem's own inverse factor gives the inverse at a third
            // of the cost of a new inversion, with the same operations.
            if (P->flexibilityFromFactors(int(i), *M, &stop) || invertSpdMatrix(int(n), *K, *M, &stop) == 0) {
                if (stop.raised())
                    return stopped();
                if (cached)
                    writes.push_back({cache, M, fp});
            } else if (stop.raised()) {
                return stopped();
            } else {
                std::fill(M->data.begin(), M->data.end(), 0.0);
                sessionLog.writeLine(QStringLiteral("Block %1 of net %2 cannot be inverted")
                                         .arg(i)
                                         .arg(netIndex));
            }
        }
    }
    for (const CacheWrite& w : writes) {
        kyOwnFile::makeFolder(folder);
        // The old fingerprint goes first: a cache is never trusted with the
        // fingerprint of the matrix it replaced. The files are written while
        // the build goes on (the matrix is not changed or deleted before
        // waitForCacheFiles).
        const QString cache = w.cache;
        const QString fpName = cache + QStringLiteral(".fp");
        QFile::remove(fpName);
        kyMatrixFile::markPending(cache);
        kyMatrixFile::markPending(fpName);
        const kyDenseMatrix* written = w.matrix;
        const uint64_t fp = w.fp;
        const int64_t n = written->rows;
        m_cacheWriters.push_back(new kyBackgroundTask([cache, fpName, written, fp, n]() {
            if (kyMatrixFile::writeBytes(cache, reinterpret_cast<const char*>(written->data.data()), 8 * n * n))
                kyMatrixFile::writeBytes(fpName, reinterpret_cast<const char*>(&fp), 8);
            kyMatrixFile::clearPending(cache);
            kyMatrixFile::clearPending(fpName);
        }));
    }
    return result;
}
