#include "kyDenseMatrix.h"

#include "kyMatrixFile.h"

#include <QFile>

#include <sys/mman.h>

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

} // namespace

void* kyAllocateArray(size_t bytes)
{
    if (bytes < kHugeFrom)
        return ::operator new(bytes);
    void* p = nullptr;
    const size_t size = hugeRounded(bytes);
    if (posix_memalign(&p, kHugePage, size) != 0 || !p)
        throw std::bad_alloc();
    const size_t whole = size & ~(kHugePage - 1);
    if (whole > 0)
        madvise(p, whole, MADV_HUGEPAGE);
    return p;
}

void kyReleaseArray(void* p, size_t bytes) noexcept
{
    if (!p)
        return;
    if (bytes < kHugeFrom)
        ::operator delete(p);
    else
        free(p);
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

void kyDenseMatrix::assignZeros(std::vector<double>& v, int64_t count)
{
    reserveEmptyImpl(v, count);
    v.assign(static_cast<size_t>(count), 0.0);
}

void kyDenseMatrix::assignZeros(Storage& v, int64_t count)
{
    reserveEmptyImpl(v, count);
    v.assign(static_cast<size_t>(count), 0.0);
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

bool kyDenseMatrix::writePackedToFile(QString fileName) const
{
    return kyMatrixFile::write(fileName, rows, -1, data.data(), elementCount());
}

bool kyDenseMatrix::readFromFile(QString fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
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
