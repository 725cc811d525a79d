/*
 * Applies an approximate inverse of the solver's matrix to a vector, in a form picked by the kind
 * flags. The flags are set first, then update turns the current weights and matrix into the arrays
 * that apply reads, and apply does a division, a copy or two triangular solves. The incomplete
 * kind needs buildPattern before update, because its factor may fill only the places of that
 * pattern. Both triangular solves keep their intermediate vector in the member work, so one object
 * can serve one apply at a time.
 */
#include "kyCholFullPreconditioner.h"

#include "kySolveStop.h"

#include "kyDenseMatrix.h"
#include "kyMatrixFile.h"

#include "common/kyInputFile.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
// Position of entry (r, c), c <= r, in a packed lower triangle: (3, 1) is at 6 + 1 = 7.
// lowerIndex(n, 0) is also the entry count for order n.
inline int64_t lowerIndex(int64_t r, int64_t c)
{
    return r * (r + 1) / 2 + c;
}
} // namespace

kyCholFullPreconditioner::kyCholFullPreconditioner(int n_, int m_, const kyPairList& pairList,
                                                   const QString& factorFile)
    : n(n_), name(factorFile), m(m_)
{
    pairs.assign(pairList.begin(), pairList.begin() + std::min<size_t>(m_, pairList.size()));
    pairs.resize(static_cast<size_t>(m_), kyConstraintPair(-1, -1));
    setup(0, nullptr);
}

kyCholFullPreconditioner::kyCholFullPreconditioner(int n_) : n(n_)
{
    setup(0, nullptr);
}

void kyCholFullPreconditioner::clearFlags()
{
    factorFlag = diagonalFlag = plainFlag = ldlFlag = ldlPartialFlag = icholFlag = 0;
}

// The LDL and ICHOL flags win over the other three. Those are read together: factor 1, diagonal 1,
// plain 0, as setup(4) leaves them, is CHOL_FULL.
QString kyCholFullPreconditioner::kindName() const
{
    if (ldlFlag == 1)
        return QStringLiteral("LDL");
    if (ldlPartialFlag == 1)
        return QStringLiteral("LDL_p");
    if (icholFlag == 1)
        return QStringLiteral("ICHOL");
    if (factorFlag == 0) {
        if (diagonalFlag == 0 && plainFlag == 1)
            return QStringLiteral("IDENTITY");
        if (diagonalFlag == 1 && plainFlag == 1)
            return QStringLiteral("DIAG");
        if (diagonalFlag == 0 && plainFlag == 0)
            return QStringLiteral("CHOL");
        if (diagonalFlag == 1 && plainFlag == 0)
            return QStringLiteral("CHOL_DIAG");
    } else if (factorFlag == 1 && plainFlag == 0) {
        if (diagonalFlag == 0)
            return QStringLiteral("CHOL_NDIAG");
        if (diagonalFlag == 1)
            return QStringLiteral("CHOL_FULL");
    }
    return QStringLiteral("UNKNOWN");
}

// The file holds an 8-byte header and n(n+1)/2 doubles, so order 3 needs at least 8 + 48 = 56
// bytes; a longer file is accepted. On failure factorRows keeps its old content, as the new rows
// are swapped in when complete.
bool kyCholFullPreconditioner::readFactor()
{
    int32_t rows = 0, cols = 0;
    int64_t fileSize = 0;
    if (!kyMatrixFile::readHeader(name, rows, cols, fileSize))
        return false;
    const int64_t count = static_cast<int64_t>(n) * (n + 1) / 2;
    if (rows != n || fileSize < 8 + 8 * count)
        return false;
    QFile file;
    if (kyInputFile::open(file, name, kyInputFile::matrixFileBytes) != kyInputFile::Ok || !file.seek(8))
        return false;
    // Read 8 MB at a time: at the order of a large net that takes seconds,
    // and the thread that runs the solve asks the Stop between the pieces
    // (after one the read ends: the solve ends stopped).
    std::vector<double> rowsData;
    kyDenseMatrix::reserveEmpty(rowsData, count);
    const int64_t piece = int64_t(1) << 20;
    int64_t got = 0; // bytes
    while (got < 8 * count) {
        rowsData.resize(static_cast<size_t>(std::min(count, got / 8 + piece)));
        char* dst = reinterpret_cast<char*>(rowsData.data());
        const int64_t end = 8 * static_cast<int64_t>(rowsData.size());
        while (got < end) {
            const qint64 r = file.read(dst + got, end - got);
            if (r <= 0)
                return false;
            got += r;
        }
        kySolveStop::pulse();
        if (kySolveStop::seen())
            return false;
    }
    factorRows.swap(rowsData);
    return true;
}

// The old kind is cleared before anything can fail, so after a false return no kind is set and
// apply copies its input. The matrix argument is not used.
bool kyCholFullPreconditioner::setup(int code, const kyDenseMatrix*)
{
    clearFlags();
    if (augmentedMode == 0 && work.empty())
        work.assign(static_cast<size_t>(n), 0.0);
    if (code == 0) {
        plainFlag = 1;
        return true;
    }
    if (code == 4) {
        factorFlag = 1;
        diagonalFlag = 1;
        if (!readFactor()) {
            clearFlags();
            return false;
        }
        // Constraint constraintOrder[j] goes into column j of the corrected factor. First sides 5,
        // 2, 2 give the order 1, 2, 0, equal sides keeping their input order.
        constraintOrder.resize(static_cast<size_t>(m));
        for (int c = 0; c < m; ++c)
            constraintOrder[c] = c;
        std::stable_sort(constraintOrder.begin(), constraintOrder.end(),
                         [this](int a, int b) { return pairs[a].first < pairs[b].first; });
        weightRoots.assign(static_cast<size_t>(2 * m), 0.0);
        return true;
    }
    if (code == 7)
        return false;
    return true;
}

// Copies the entries of A that lie in the pattern and inside a diagonal block, leaving zero
// elsewhere. It must run before every attempt, because incompleteFactorize overwrites the values
// in place.
void kyCholFullPreconditioner::fillIncomplete(const std::vector<int>& blockSizes,
                                              const kyDenseMatrix& A)
{
    incompleteRows.assign(static_cast<size_t>(lowerIndex(n, 0)), 0.0);
    int64_t o = 0;
    for (int s : blockSizes) {
        for (int64_t r = o; r < o + s && r < n; ++r)
            for (int64_t c = o; c <= r; ++c)
                if (m_mask[lowerIndex(r, c)])
                    incompleteRows[lowerIndex(r, c)] = A.data[r * A.cols + c];
        o += s;
    }
}

// Right-looking Cholesky: column i is divided by the root of its pivot, then subtracted from the
// later columns, and updates outside the mask are dropped. Returns true on failure. For the lower
// rows (4) and (2, 5) without a shift, the root is 2, the entry below it 2 / 2 = 1 and the next
// pivot 5 - 1 = 4.
bool kyCholFullPreconditioner::incompleteFactorize(double shiftValue)
{
    double* L = incompleteRows.data();
    for (int64_t i = 0; i < n; ++i) {
        const double piv = L[lowerIndex(i, i)] + shiftValue;
        // The negated comparison makes a NaN pivot fail as well.
        if (!(piv >= 0.0) || piv == 0.0)
            return true;
        const double d = std::sqrt(piv);
        L[lowerIndex(i, i)] = d;
        const std::vector<int>& rows = patterns[i];
        for (int r : rows)
            if (r > i)
                L[lowerIndex(r, i)] /= d;
        for (int r : rows) {
            if (r <= i)
                continue;
            const double lr = L[lowerIndex(r, i)];
            for (int c : rows) {
                if (c <= i || c > r)
                    continue;
                if (m_mask[lowerIndex(r, c)])
                    L[lowerIndex(r, c)] -= lr * L[lowerIndex(c, i)];
            }
        }
    }
    return false;
}

// The corrected kinds need the packed factor in factorRows and weights that are not negative. They
// build the diagonal of T with the shift as it is now, while apply reads the shift again for the
// rest of T, so after setShift an update must come before the next apply.
bool kyCholFullPreconditioner::update(const double* weights, const std::vector<int>& blockSizes,
                                      const kyDenseMatrix& A)
{
    if (icholFlag) {
        if (patterns.size() != static_cast<size_t>(n))
            return false;
        double s = 0.0;
        // Each failure raises the amount added to the pivots: 0, 0.001, 0.002, 0.004, up to 0.001
        // * 2^18 = 262.144 at the twentieth attempt.
        for (int attempt = 0; attempt < 20; ++attempt) {
            fillIncomplete(blockSizes, A);
            if (!incompleteFactorize(s))
                return true;
            s = (attempt == 0) ? 0.001 : 2.0 * s;
        }
        return false;
    }
    if (diagonalFlag && plainFlag) {
        diagonal.resize(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
            diagonal[i] = A.data[i * A.cols + i];
        return true;
    }
    if (!(diagonalFlag || factorFlag))
        return true;
    weightRoots.resize(static_cast<size_t>(2 * m));
    for (int c = 0; c < m; ++c) {
        const double r = std::sqrt(weights[c]);
        weightRoots[2 * c] = r;
        // With m equal to n a pair counts by its first side alone, here, in R and in the extras.
        if (m != n)
            weightRoots[2 * c + 1] = -r;
    }
    // The corrected factor: diagonal and the off-diagonal extras by row.
    const double o = std::sqrt(shift);
    // Entry of constraint c at unknown s, scaled by the root of its weight: the pair (2, 5) with
    // weight 9 gives 3 at 2, -3 at 5 and 0 elsewhere.
    auto R = [this](int c, int s) {
        double v = 0.0;
        if (s == pairs[c].first)
            v += weightRoots[2 * c];
        if (m != n && s == pairs[c].second)
            v += weightRoots[2 * c + 1];
        return v;
    };
    m_diag.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double d = o * factorRows[lowerIndex(i, i)];
        if (diagonalFlag && i < m)
            d += R(constraintOrder[i], i);
        m_diag[i] = d;
    }
    std::vector<std::pair<int, std::pair<int, double>>> extras;  // (row, (col, value))
    if (factorFlag) {
        for (int j = 0; j < m && j < n; ++j) {
            const int c = constraintOrder[j];
            const int sides[2] = {pairs[c].first, m != n ? pairs[c].second : -1};
            for (int t = 0; t < 2; ++t) {
                const int s = sides[t];
                // T is lower triangular and its diagonal is done above, so only rows below j are
                // kept. A second side equal to the first is skipped because R already sums both.
                if (s > j && s < n && (t == 0 || s != sides[0]))
                    extras.push_back({s, {j, o * R(c, s)}});
            }
        }
    }
    std::sort(extras.begin(), extras.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each entry is counted one place after its row, and the running sum turns the counts into row
    // starts. With n = 5 and extras in rows 2, 2 and 4 they become 0, 0, 0, 2, 2, 3. The entries
    // must be sorted by row for this.
    m_corrStart.assign(static_cast<size_t>(n + 1), 0);
    m_corrCol.resize(extras.size());
    m_corrVal.resize(extras.size());
    for (size_t e = 0; e < extras.size(); ++e) {
        m_corrStart[extras[e].first + 1]++;
        m_corrCol[e] = extras[e].second.first;
        m_corrVal[e] = extras[e].second.second;
    }
    for (int i = 0; i < n; ++i)
        m_corrStart[i + 1] += m_corrStart[i];
    return true;
}

// The triangular kinds solve forward into work, which must hold n entries, and then backward from
// work into out; the constructors size it through setup.
void kyCholFullPreconditioner::apply(const double* in, double* out)
{
    const int64_t N = n;
    if (icholFlag) {
        const double* L = incompleteRows.data();
        for (int64_t i = 0; i < N; ++i) {
            const double* row = L + lowerIndex(i, 0);
            double s = in[i];
            for (int64_t j = 0; j < i; ++j)
                s -= row[j] * work[j];
            work[i] = s / row[i];
        }
        // Solves with the transpose while reading L by rows: once out[i] is known, its share is
        // taken off all earlier entries of work.
        for (int64_t i = N - 1; i >= 0; --i) {
            const double* row = L + lowerIndex(i, 0);
            const double v = work[i] / row[i];
            out[i] = v;
            for (int64_t j = 0; j < i; ++j)
                work[j] -= row[j] * v;
        }
        return;
    }
    if (plainFlag && diagonalFlag) {
        for (int64_t i = 0; i < N; ++i)
            out[i] = in[i] / (rootDiagonalFlag ? std::sqrt(diagonal[i]) : diagonal[i]);
        return;
    }
    if (plainFlag || !(factorFlag || diagonalFlag) || factorRows.empty()) {
        std::memcpy(out, in, sizeof(double) * static_cast<size_t>(N));
        return;
    }
    // T t = in (forward), T' out = t (backward, by columns of T').
    const double o = std::sqrt(shift);
    const double* L = factorRows.data();
    for (int64_t i = 0; i < N; ++i) {
        const double* row = L + lowerIndex(i, 0);
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int64_t j = 0;
        for (; j + 4 <= i; j += 4) {
            s0 += row[j] * work[j];
            s1 += row[j + 1] * work[j + 1];
            s2 += row[j + 2] * work[j + 2];
            s3 += row[j + 3] * work[j + 3];
        }
        for (; j < i; ++j)
            s0 += row[j] * work[j];
        double s = in[i] - o * ((s0 + s1) + (s2 + s3));
        for (int e = m_corrStart[i]; e < m_corrStart[i + 1]; ++e)
            s -= m_corrVal[e] * work[m_corrCol[e]];
        work[i] = s / m_diag[i];
    }
    for (int64_t i = N - 1; i >= 0; --i) {
        const double v = work[i] / m_diag[i];
        out[i] = v;
        const double* row = L + lowerIndex(i, 0);
        // m_diag already includes the root of the shift, but the stored rows of L do not.
        const double ov = o * v;
        for (int64_t j = 0; j < i; ++j)
            work[j] -= row[j] * ov;
        for (int e = m_corrStart[i]; e < m_corrStart[i + 1]; ++e)
            work[m_corrCol[e]] -= m_corrVal[e] * v;
    }
}

// The name is cut at the marker, underscore included: a_init_chol with n = 100, m = 20, K = 8 and
// flag 1 gives asparsPattern_N100_M20_K8_D1_Al0. Without the marker the whole name is kept.
QString kyCholFullPreconditioner::patternFileName(int K, int flag) const
{
    QString base = name;
    const int cut = base.indexOf(QStringLiteral("_init_chol"));
    if (cut >= 0)
        base = base.left(cut);
    return base + QStringLiteral("sparsPattern_N") + QString::number(n) + QStringLiteral("_M")
           + QString::number(m) + QStringLiteral("_K") + QString::number(K)
           + QStringLiteral("_D") + QString::number(flag) + QStringLiteral("_Al0");
}

namespace {

// Pattern cache: magic, version, n, m, K, flag, a fingerprint of the matrix
// the pattern was computed from, then per column an int32 count and that
// many int32 row indices. Trusted only when all of it matches exactly.
const char kPatternMagic[4] = {'K', 'Y', 'S', 'P'};
const int32_t kPatternVersion = 1;
// 32 bytes: magic at 0, the five integers at 4, the fingerprint at 24, and the count of column 0
// follows at 32.
const int kPatternHeader = 4 + 5 * 4 + 8;

uint64_t patternFingerprint(const kyDenseMatrix& A, int n)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
        h ^= h >> 29;
    };
    mix(static_cast<uint64_t>(n));
    for (int64_t r = 0; r < n && r < A.rows; ++r) {
        const double* row = A.data.data() + r * A.cols;
        for (int64_t c = 0; c <= r && c < A.cols; ++c) {
            uint64_t bits;
            std::memcpy(&bits, row + c, 8);
            mix(bits);
        }
    }
    return h;
}

} // namespace

// Fills patterns and m_mask, from the cache file if it matches, otherwise by selecting large
// entries of the lower triangle and writing the file. flag has no part in the selection; it enters
// the file name and header.
void kyCholFullPreconditioner::buildPattern(const kyDenseMatrix& A, int K, int flag)
{
    const QString file = patternFileName(K, flag);
    patterns.assign(static_cast<size_t>(n), std::vector<int>());
    const uint64_t fingerprint = patternFingerprint(A, n);
    const int32_t head[5] = {kPatternVersion, n, m, K, flag};
    bool loaded = false;
    {
        QFile f;
        // The upper limit allows n columns of one count and n rows, so an oversized file is
        // refused before it is read into memory.
        if (kyInputFile::open(f, file, kyInputFile::matrixFileBytes) == kyInputFile::Ok && f.size() >= kPatternHeader
            && f.size() <= kPatternHeader + 4LL * n + 4LL * n * n) {
            const QByteArray bytes = f.readAll();
            int32_t fileHead[5];
            uint64_t fileFingerprint = 0;
            loaded = bytes.size() >= kPatternHeader
                     && std::memcmp(bytes.constData(), kPatternMagic, 4) == 0;
            if (loaded) {
                std::memcpy(fileHead, bytes.constData() + 4, sizeof fileHead);
                std::memcpy(&fileFingerprint, bytes.constData() + 24, 8);
                loaded = std::memcmp(fileHead, head, sizeof head) == 0
                         && fileFingerprint == fingerprint;
            }
            int64_t pos = kPatternHeader;
            for (int i = 0; i < n && loaded; ++i) {
                int32_t count = 0;
                if (pos + 4 > bytes.size()) {
                    loaded = false;
                    break;
                }
                std::memcpy(&count, bytes.constData() + pos, 4);
                pos += 4;
                if (count < 0 || count > n || pos + 4LL * count > bytes.size()) {
                    loaded = false;
                    break;
                }
                patterns[i].resize(static_cast<size_t>(count));
                if (count > 0)
                    std::memcpy(patterns[i].data(), bytes.constData() + pos, 4LL * count);
                pos += 4LL * count;
                for (int r : patterns[i])
                    if (r < 0 || r >= n)
                        loaded = false;
            }
            if (loaded && pos != bytes.size())
                loaded = false;  // trailing bytes: not a file of this pattern
            // Columns read before the mismatch must go, since the selection below appends to these
            // lists.
            if (!loaded)
                patterns.assign(static_cast<size_t>(n), std::vector<int>());
        }
    }
    if (!loaded) {
        std::vector<int> counts(static_cast<size_t>(n), 0);
        std::vector<std::pair<double, int>> cand;
        for (int i = 0; i < n; ++i) {
            cand.clear();
            // cand keeps the K largest magnitudes of column i, smallest first; a later row
            // replaces the smallest if it is at least as large. With K = 2 and magnitudes 9, 1, 4,
            // 3 in rows 0 to 3, it starts with 1 and 9, swaps 1 for 4, refuses 3 and ends with
            // rows 2 and 0.
            for (int r = i; r <= std::min(n - 1, i + K - 1); ++r)
                cand.push_back({std::fabs(A.data[static_cast<int64_t>(r) * A.cols + i]), r});
            std::sort(cand.begin(), cand.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (int r = i + K; r < n && !cand.empty(); ++r) {
                const double v = std::fabs(A.data[static_cast<int64_t>(r) * A.cols + i]);
                if (v >= cand.front().first) {
                    cand.front() = {v, r};
                    std::sort(cand.begin(), cand.end(),
                              [](const auto& a, const auto& b) { return a.first < b.first; });
                }
            }
            // Largest first, and only while both ends have fewer than K entries. The link goes
            // into both lists to keep the pattern symmetric, and each pair comes up once, at its
            // smaller index, so there are no duplicates.
            for (auto it = cand.rbegin(); it != cand.rend(); ++it) {
                const int r = it->second;
                if (counts[r] < K && counts[i] < K) {
                    patterns[i].push_back(r);
                    ++counts[i];
                    if (r != i) {
                        patterns[r].push_back(i);
                        ++counts[r];
                    }
                }
            }
        }
        for (auto& l : patterns)
            std::sort(l.begin(), l.end());
        QByteArray bytes;
        bytes.append(kPatternMagic, 4);
        bytes.append(reinterpret_cast<const char*>(head), sizeof head);
        bytes.append(reinterpret_cast<const char*>(&fingerprint), 8);
        for (const auto& l : patterns) {
            const int32_t count = static_cast<int32_t>(l.size());
            bytes.append(reinterpret_cast<const char*>(&count), 4);
            if (count > 0)
                bytes.append(reinterpret_cast<const char*>(l.data()), 4 * count);
        }
        kyMatrixFile::writeBytes(file, bytes.constData(), bytes.size());
    }
    m_mask.assign(static_cast<size_t>(lowerIndex(n, 0)), 0);
    for (int i = 0; i < n; ++i)
        for (int r : patterns[i]) {
            const int hi = std::max(r, i), lo = std::min(r, i);
            m_mask[lowerIndex(hi, lo)] = 1;
        }
    // The limit K may have shut out a diagonal entry, but every pivot needs its place in the mask.
    for (int i = 0; i < n; ++i)
        m_mask[lowerIndex(i, i)] = 1;
}
