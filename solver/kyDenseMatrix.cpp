#include "kyDenseMatrix.h"

#include "kySolveStop.h"

#include "kyMatrixFile.h"

#include "common/kyInputFile.h"

#include <QFile>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <cstdint>
#include <cstdlib>
#include <new>

kyDenseMatrix::kyDenseMatrix(int rows_, int cols_)
    : rows(rows_), cols(cols_)
{
    const int64_t count = static_cast<int64_t>(rows_ < 0 ? 0 : rows_) * (cols_ < 0 ? 0 : cols_);
    assignZeros(data, count);
}

namespace {

const size_t kHugePage = size_t(2) << 20;
const size_t kHugeFrom = size_t(1) << 20;

// The size asked for: rounded up to whole huge pages when that adds at most
// a quarter (an array's last huge page is then its own), else as it is
// (that part stays on small pages).
size_t hugeRounded(size_t bytes)
{
    const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    return rounded - bytes <= bytes / 4 ? rounded : bytes;
}

// Large arrays released by the program, kept for the next ones of about the
// same size. Taking a new array from the system costs a page fault per page
// and the system's zeroing of every byte on its first write, and on a
// virtual machine the host may have to back the pages again: for a factor
// of order 2000 that was as much as the factorisation itself. The program
// releases and takes arrays of the same sizes again and again (factors and
// their copies for the state files, matrices loaded and released, the
// blocks of a net loaded again).
//
// Bounds: the cache never holds more than kept() bytes, and an array it
// cannot serve first returns at least as many cached bytes to the system
// as it takes, oldest first. So the arrays in use and in the cache together
// never exceed the most the program had in use at any one time before.
class ArrayCache
{
public:
    static ArrayCache& instance()
    {
        static ArrayCache* cache = new ArrayCache;  // outlives every static array
        return *cache;
    }

    void* take(size_t bytes)
    {
        const size_t size = hugeRounded(bytes);
        std::vector<Region> toFree;
        void* p = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The smallest cached region that holds the array and wastes
            // at most a quarter of it.
            size_t best = m_free.size();
            for (size_t i = 0; i < m_free.size(); ++i)
                if (m_free[i].size >= size && m_free[i].size - size <= size / 4
                    && (best == m_free.size() || m_free[i].size < m_free[best].size))
                    best = i;
            if (best < m_free.size()) {
                const Region r = m_free[best];
                m_live.emplace(r.p, r.size);  // first: nothing has changed if it throws
                m_free.erase(m_free.begin() + static_cast<std::ptrdiff_t>(best));
                m_freeBytes -= r.size;
                return r.p;
            }
            size_t released = 0;
            while (!m_free.empty() && released < size) {
                released += m_free.front().size;
                m_freeBytes -= m_free.front().size;
                toFree.push_back(m_free.front());
                m_free.erase(m_free.begin());
            }
        }
        for (const Region& r : toFree)
            free(r.p);
        if (posix_memalign(&p, kHugePage, size) != 0 || !p)
            throw std::bad_alloc();
        const size_t whole = size & ~(kHugePage - 1);
        if (whole > 0)
            madvise(p, whole, MADV_HUGEPAGE);
        try {
            std::lock_guard<std::mutex> guard(m_lock);
            m_live.emplace(p, size);
        } catch (...) {
            free(p);
            throw;
        }
        return p;
    }

    void give(void* p) noexcept
    {
        std::vector<Region> toFree;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const auto it = m_live.find(p);
            if (it == m_live.end()) {
                // Not taken here: cannot happen, but never kept.
                toFree.push_back({p, 0});
            } else {
                const Region r{p, it->second};
                m_live.erase(it);
                try {
                    if (r.size <= kept()) {
                        m_free.push_back(r);
                        m_freeBytes += r.size;
                    } else {
                        toFree.push_back(r);
                    }
                } catch (...) {
                    toFree.push_back(r);
                }
                while (m_freeBytes > kept()) {
                    m_freeBytes -= m_free.front().size;
                    toFree.push_back(m_free.front());
                    m_free.erase(m_free.begin());
                }
            }
        }
        for (const Region& r : toFree)
            free(r.p);
    }

    void clear() noexcept
    {
        std::vector<Region> toFree;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            toFree.swap(m_free);
            m_freeBytes = 0;
        }
        for (const Region& r : toFree)
            free(r.p);
    }

    size_t cachedBytes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_freeBytes;
    }

private:
    struct Region {
        void* p;
        size_t size;
    };

    // At most an eighth of the memory, and never more than 1 GB.
    static size_t kept()
    {
        static const size_t bound = [] {
            const long pages = sysconf(_SC_PHYS_PAGES);
            const long pageSize = sysconf(_SC_PAGESIZE);
            const size_t cap = size_t(1) << 30;
            if (pages <= 0 || pageSize <= 0)
                return cap / 8;
            return std::min(cap, static_cast<size_t>(pages) / 8 * static_cast<size_t>(pageSize));
        }();
        return bound;
    }

    std::mutex m_lock;
    std::unordered_map<void*, size_t> m_live;  // arrays in use: their size
    std::vector<Region> m_free;                 // oldest first
    size_t m_freeBytes = 0;
};

} // namespace

void* kyAllocateArray(size_t bytes)
{
    if (bytes < kHugeFrom)
        return ::operator new(bytes);
    return ArrayCache::instance().take(bytes);
}

void kyReleaseArray(void* p, size_t bytes) noexcept
{
    if (!p)
        return;
    if (bytes < kHugeFrom)
        ::operator delete(p);
    else
        ArrayCache::instance().give(p);
}

void kyReleaseCachedArrays() noexcept
{
    ArrayCache::instance().clear();
}

size_t kyCachedArrayBytes()
{
    return ArrayCache::instance().cachedBytes();
}

namespace {

template <class Vec>
void reserveEmptyImpl(Vec& v, int64_t count)
{
    // Large arrays ask for huge pages before they are first touched: one
    // page fault per 2 MB instead of per 4 kB, which is most of the cost of
    // a new factor where page faults are slow (virtual machines, busy hosts).
    v.clear();
    const int64_t kLarge = int64_t(4) << 20;
    if (count * 8 >= kLarge && static_cast<int64_t>(v.capacity()) < count) {
        Vec().swap(v);
        v.reserve(static_cast<size_t>(count));
        const uintptr_t page = uintptr_t(2) << 20;
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(v.data()) + page - 1) & ~(page - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t>(v.data() + count) & ~(page - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    } else {
        v.reserve(static_cast<size_t>(count));
    }
}

} // namespace

void kyDenseMatrix::reserveEmpty(std::vector<double>& v, int64_t count)
{
    reserveEmptyImpl(v, count);
}

void kyDenseMatrix::reserveEmpty(Storage& v, int64_t count)
{
    reserveEmptyImpl(v, count);
}

namespace {

// Zeros written a piece at a time (8 MB, a few milliseconds): a large array
// on a busy machine takes seconds (a page fault per page, the system's
// zeroing of each), and the thread that runs a solve keeps its window
// current between the pieces.
// With a flag, a Stop seen between the pieces ends the fill (false).
template <class V>
bool zeroFill(V& v, int64_t count, kyStopFlag* stop = nullptr)
{
    const size_t n = count < 0 ? 0 : static_cast<size_t>(count);
    v.clear();
    const size_t piece = size_t(1) << 20;
    for (size_t done = 0; done < n;) {
        done = std::min(n, done + piece);
        v.resize(done, 0.0);
        if (done < n) {
            kySolveStop::pulse();
            if (stop && stop->check())
                return false;
        }
    }
    return true;
}

} // namespace

void kyDenseMatrix::assignZeros(std::vector<double>& v, int64_t count)
{
    reserveEmptyImpl(v, count);
    zeroFill(v, count);
}

void kyDenseMatrix::assignZeros(Storage& v, int64_t count)
{
    reserveEmptyImpl(v, count);
    zeroFill(v, count);
}

namespace {

template <class V>
bool assignZerosUnless(V& v, int64_t count, kyStopFlag& stop)
{
    if (stop.check())
        return false;
    reserveEmptyImpl(v, count);
    return zeroFill(v, count, &stop);
}

} // namespace

bool kyDenseMatrix::assignZerosUnlessStopped(std::vector<double>& v, int64_t count, kyStopFlag& stop)
{
    return assignZerosUnless(v, count, stop);
}

bool kyDenseMatrix::assignZerosUnlessStopped(Storage& v, int64_t count, kyStopFlag& stop)
{
    return assignZerosUnless(v, count, stop);
}

kyDenseMatrix* kyDenseMatrix::createPacked(int n)
{
    kyDenseMatrix* m = new kyDenseMatrix(0, 0);
    m->rows = n;
    m->cols = n;
    assignZeros(m->data, packedCount(n < 0 ? 0 : n));
    return m;
}

kyDenseMatrix* kyDenseMatrix::createForOverwrite(int rows, int cols)
{
    kyDenseMatrix* m = new kyDenseMatrix(0, 0);
    m->rows = rows;
    m->cols = cols;
    const int64_t count = static_cast<int64_t>(rows < 0 ? 0 : rows) * (cols < 0 ? 0 : cols);
    reserveEmpty(m->data, count);
    m->data.resize(static_cast<size_t>(count));
    return m;
}

kyDenseMatrix* kyDenseMatrix::createPackedForOverwrite(int n)
{
    kyDenseMatrix* m = new kyDenseMatrix(0, 0);
    m->rows = n;
    m->cols = n;
    const int64_t count = packedCount(n < 0 ? 0 : n);
    reserveEmpty(m->data, count);
    m->data.resize(static_cast<size_t>(count));
    return m;
}

bool kyDenseMatrix::writeToFile(QString fileName) const
{
    return kyMatrixFile::write(fileName, rows, cols, data.data(), elementCount());
}

bool kyDenseMatrix::readFromFile(QString fileName)
{
    QFile file;
    if (kyInputFile::open(file, fileName, kyInputFile::matrixFileBytes) != kyInputFile::Ok)
        return false;
    char header[8];
    if (file.read(header, 8) != 8)
        return false;
    const int64_t want = elementCount() * 8;
    int64_t got = 0;
    char* dst = reinterpret_cast<char*>(data.data());
    while (got < want) {
        const qint64 r = file.read(dst + got, want - got);
        if (r <= 0)
            break;
        got += r;
    }
    return got == want;
}

void kyDenseMatrix::freeData()
{
    Storage().swap(data);
}

int compareInts(const int32_t* a, const int32_t* b)
{
    if (*a < *b)
        return -1;
    if (*a > *b)
        return 1;
    return 0;
}
