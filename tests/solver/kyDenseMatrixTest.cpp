#include "kyTestEnv.h"

#include "solver/kyDenseMatrix.h"

#include <QFile>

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
    ASSERT_TRUE(p->writePackedToFile(dir + "/packed.bin"));
    const QByteArray packed = readAll(dir + "/packed.bin");
    EXPECT_EQ(packed.size(), 8 + 4 * n * (n + 3));
    EXPECT_EQ(intAt(packed, 0), n);
    EXPECT_EQ(intAt(packed, 4), -1);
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
