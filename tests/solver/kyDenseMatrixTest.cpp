#include "kyTestEnv.h"

#include "solver/kyDenseMatrix.h"
#include "solver/kyMatrixFile.h"

#include <QFile>

#include <omp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int32_t intAt(const QByteArray& b, int pos)
{
    int32_t v = 0;
    memcpy(&v, b.constData() + pos, 4);
    return v;
}

} // namespace

TEST(DenseMatrix, ConstructionZeroFillsRowMajor)
{
    kyDenseMatrix a(3, 4);
    EXPECT_EQ(a.rows, 3);
    EXPECT_EQ(a.cols, 4);
    ASSERT_EQ(a.elementCount(), 12);
    EXPECT_TRUE(std::all_of(a.data.begin(), a.data.end(), [](double v) { return v == 0.0; }));
    std::unique_ptr<kyDenseMatrix> p(kyDenseMatrix::createPacked(5));
    EXPECT_EQ(p->rows, 5);
    EXPECT_EQ(p->elementCount(), 5 * 8 / 2);
    EXPECT_EQ(kyDenseMatrix::packedIndex(3, 2), 8);
    // 64-bit sizes: the product of two int32 beyond 2^31.
    EXPECT_EQ(kyDenseMatrix::packedCount(70000), int64_t(70000) * 70003 / 2);
}

TEST(DenseMatrix, FullAndPackedFilesRoundTripBitForBit)
{
    const QString dir = kytest::freshDir("matrix-files");
    kyDenseMatrix a(2, 3);
    for (int i = 0; i < 6; ++i)
        a.data[i] = 1.0 / (i + 3) - 0.25;
    ASSERT_TRUE(a.writeToFile(dir + "/full.bin"));
    const QByteArray full = readAll(dir + "/full.bin");
    ASSERT_EQ(full.size(), 8 + 6 * 8);
    EXPECT_EQ(intAt(full, 0), 2);
    EXPECT_EQ(intAt(full, 4), 3);
    EXPECT_EQ(memcmp(full.constData() + 8, a.data.data(), 48), 0);
    kyDenseMatrix b(2, 3);
    EXPECT_TRUE(b.readFromFile(dir + "/full.bin"));
    EXPECT_EQ(memcmp(b.data.data(), a.data.data(), 48), 0);

    const int n = 4;
    std::unique_ptr<kyDenseMatrix> p(kyDenseMatrix::createPacked(n));
    for (int64_t i = 0; i < p->elementCount(); ++i)
        p->data[i] = (i % 2 ? -1.0 : 1.0) * (i + 0.1) / 7.0;
    // A packed factor's file (as the factor cache writes it: -1 in place of
    // cols) reads back into a packed matrix of its order.
    ASSERT_TRUE(kyMatrixFile::write(dir + "/packed.bin", n, -1, p->data.data(), p->elementCount()));
    EXPECT_EQ(readAll(dir + "/packed.bin").size(), 8 + 4 * n * (n + 3));
    std::unique_ptr<kyDenseMatrix> q(kyDenseMatrix::createPacked(n));
    EXPECT_TRUE(q->readFromFile(dir + "/packed.bin"));
    EXPECT_EQ(q->data, p->data);

    kyDenseMatrix empty(0, 0);
    ASSERT_TRUE(empty.writeToFile(dir + "/empty.bin"));
    EXPECT_EQ(readAll(dir + "/empty.bin"), QByteArray(8, '\0'));
    kyDenseMatrix empty2(0, 0);
    EXPECT_TRUE(empty2.readFromFile(dir + "/empty.bin"));
}

TEST(DenseMatrix, ReaderUsesTheRecordsOwnSize)
{
    const QString dir = kytest::freshDir("matrix-shapes");
    kyDenseMatrix a(3, 3);
    for (int i = 0; i < 9; ++i)
        a.data[i] = i + 1;
    ASSERT_TRUE(a.writeToFile(dir + "/a.bin"));
    // Another shape reads exactly its own element count from offset 8.
    kyDenseMatrix b(2, 2);
    EXPECT_TRUE(b.readFromFile(dir + "/a.bin"));
    EXPECT_EQ(b.data, (std::vector<double>{1, 2, 3, 4}));
    // A short file leaves the doubles it does not reach unchanged.
    kyDenseMatrix c(4, 4);
    c.data.assign(16, -7.0);
    EXPECT_FALSE(c.readFromFile(dir + "/a.bin"));
    EXPECT_EQ(c.data[8], 9.0);
    EXPECT_EQ(c.data[9], -7.0);
    // A missing file leaves the matrix unchanged.
    EXPECT_FALSE(c.readFromFile(dir + "/missing.bin"));
    EXPECT_EQ(c.data[0], 1.0);
    // An unwritable place writes nothing and says so.
    EXPECT_FALSE(a.writeToFile(dir + "/no/such/folder/a.bin"));
}

TEST(DenseMatrix, FreeDataKeepsTheShape)
{
    kyDenseMatrix a(3, 2);
    a.freeData();
    EXPECT_EQ(a.elementCount(), 0);
    EXPECT_EQ(a.rows, 3);
    EXPECT_EQ(a.cols, 2);
}

TEST(DenseMatrix, CompareIntsSortsAscendingKeepingRepeats)
{
    int32_t a = 1, b = 2, c = 1;
    EXPECT_EQ(compareInts(&a, &b), -1);
    EXPECT_EQ(compareInts(&b, &a), 1);
    EXPECT_EQ(compareInts(&a, &c), 0);
    int32_t list[] = {5, 2, 5, -1, 2};
    qsort(list, 5, sizeof(int32_t), [](const void* x, const void* y) {
        return compareInts(static_cast<const int32_t*>(x), static_cast<const int32_t*>(y));
    });
    EXPECT_EQ(std::vector<int32_t>(list, list + 5), (std::vector<int32_t>{-1, 2, 2, 5, 5}));
}

namespace {

const size_t kMB = size_t(1) << 20;

} // namespace

TEST(DenseMatrixArrays, ReleasedLargeArraysAreReusedAndStillZeroedWhereAsked)
{
    kyReleaseCachedArrays();
    double* a = static_cast<double*>(kyAllocateArray(8 * kMB));
    std::fill(a, a + kMB, 7.0);
    kyReleaseArray(a, 8 * kMB);
    EXPECT_GE(kyCachedArrayBytes(), 8 * kMB);
    // A slightly smaller array takes the kept one.
    void* b = kyAllocateArray(8 * kMB - 100000);
    EXPECT_EQ(b, static_cast<void*>(a));
    EXPECT_EQ(kyCachedArrayBytes(), 0u);
    kyReleaseArray(b, 8 * kMB - 100000);
    // Matrices built as zeros are zeros on reused memory too.
    kyDenseMatrix m(1024, 1024);
    EXPECT_EQ(static_cast<void*>(m.data.data()), static_cast<void*>(a));
    EXPECT_TRUE(std::all_of(m.data.begin(), m.data.end(), [](double v) { return v == 0.0; }));
    std::fill(m.data.begin(), m.data.end(), 3.0);
    m.freeData();
    std::unique_ptr<kyDenseMatrix> p(kyDenseMatrix::createPacked(1440));
    EXPECT_TRUE(std::all_of(p->data.begin(), p->data.end(), [](double v) { return v == 0.0; }));
    // Small arrays are not kept.
    p.reset();
    kyReleaseCachedArrays();
    kyReleaseArray(kyAllocateArray(kMB / 2), kMB / 2);
    EXPECT_EQ(kyCachedArrayBytes(), 0u);
}

TEST(DenseMatrixArrays, KeptBytesNeverAddToThePeakInUse)
{
    kyReleaseCachedArrays();
    void* a = kyAllocateArray(8 * kMB);
    void* b = kyAllocateArray(8 * kMB);
    kyReleaseArray(a, 8 * kMB);
    kyReleaseArray(b, 8 * kMB);
    EXPECT_EQ(kyCachedArrayBytes(), 16 * kMB);
    // No kept array fits a larger one (nor is one wasted on a much smaller
    // one): the kept ones go back to the system first, at least as many
    // bytes as are taken.
    void* c = kyAllocateArray(40 * kMB);
    EXPECT_EQ(kyCachedArrayBytes(), 0u);
    kyReleaseArray(c, 40 * kMB);
    EXPECT_EQ(kyCachedArrayBytes(), 40 * kMB);
    void* d = kyAllocateArray(4 * kMB);
    EXPECT_NE(d, c);
    EXPECT_EQ(kyCachedArrayBytes(), 0u);
    kyReleaseArray(d, 4 * kMB);
    kyReleaseCachedArrays();
    EXPECT_EQ(kyCachedArrayBytes(), 0u);
}

TEST(DenseMatrixArrays, ThreadsNeverShareAnArray)
{
    kyReleaseCachedArrays();
    const int threads = 8;
    const size_t bytes = 2 * kMB;
    const size_t count = bytes / sizeof(double);
    int bad = 0;
#pragma omp parallel num_threads(threads) reduction(+ : bad)
    {
        for (int round = 0; round < 40; ++round) {
            const double mark = omp_get_thread_num() * 1000.0 + round;
            double* p = static_cast<double*>(kyAllocateArray(bytes));
            std::fill(p, p + count, mark);
            for (size_t i = 0; i < count; i += 4096)
                bad += p[i] != mark;
            bad += p[count - 1] != mark;
            kyReleaseArray(p, bytes);
        }
    }
    EXPECT_EQ(bad, 0);
    kyReleaseCachedArrays();
}
