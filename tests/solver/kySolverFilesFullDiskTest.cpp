// The solver's files on a full disk (a file size limit stands in for it): a
// matrix or state file that cannot be written whole is reported and the
// previous file stays as it was.

#include "kyFileSizeLimit.h"
#include "kySolverTestUtil.h"
#include "kyTestEnv.h"

#include "solver/kyMatrixFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kysolvertest;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(SolverFilesFullDisk, MatrixFileKeepsThePreviousOne)
{
    const QString dir = kytest::freshDir("solver-full-matrix");
    const QString path = dir + "/K.bnr";
    kyDenseMatrix old(2, 2);
    old.data = {1, 2, 3, 4};
    ASSERT_TRUE(old.writeToFile(path));
    const QByteArray before = fileBytes(path);
    // 30 x 30: 7,208 bytes, all in the device's buffer until the final flush;
    // 100 x 100: 80,008 bytes, failing in a write.
    for (int n : {30, 100}) {
        SCOPED_TRACE(n);
        kyDenseMatrix m(n, n);
        m.data.assign(size_t(n) * n, 0.5);
        bool ok = true;
        {
            kyFileSizeLimit limit(4096);
            if (!limit.active())
                GTEST_SKIP() << "cannot lower the file size limit here";
            ok = m.writeToFile(path);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({"K.bnr"}));
    }
}

TEST(SolverFilesFullDisk, StateFilesKeepThePreviousState)
{
    const QString dir = kytest::freshDir("solver-full-state");
    kyQuadraticProblem p;
    Uniform rnd(7);
    setOperator(p, {randomSpd(20, rnd), randomSpd(20, rnd)});
    setConstraints(p, {{0, 20}, {1, 21}, {2, -1}}, {-0.1, -0.2, 0.3});
    for (int i = 0; i < p.size; ++i)
        p.loads[i] = rnd.range(-4.0, 4.0);
    ASSERT_EQ(p.factorizeBlocks(dir + "/ic", dir + "/ii"), 0);
    p.solveAsm(&p, nullptr, false);
    ASSERT_EQ(p.status, 0);
    const QStringList names = {dir + "/cc", dir + "/ci", dir + "/ca", dir + "/cr"};
    // A state of transformed factors, all four files written.
    ASSERT_TRUE(p.ensureFullFactors());
    p.ichol->data[2] += 1.0;
    p.markFactorsTransformed();
    ASSERT_TRUE(p.saveState(names[0], names[1], names[2], names[3]));
    ASSERT_TRUE(QFile::exists(names[1]));
    QList<QByteArray> before;
    for (const QString& n : names)
        before.append(fileBytes(n));
    const QStringList filesBefore = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    // Factors changed again (as the free part's loop changes them): the
    // next state has its factor files to write.
    p.ichol->data[1] += 1.0;

    // The inverse factor (40 x 40, 12,808 bytes) no longer fits.
    bool ok = true;
    {
        kyFileSizeLimit limit(8192);
        if (!limit.active())
            GTEST_SKIP() << "cannot lower the file size limit here";
        ok = p.saveState(names[0], names[1], names[2], names[3]);
    }
    EXPECT_FALSE(ok);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(fileBytes(names[i]), before[i]) << names[i].toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), filesBefore);
    EXPECT_TRUE(p.loadState("", "", "", ""));
}
