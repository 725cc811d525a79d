#include "kySolverTestUtil.h"

#include "solver/kyBlockCholesky.h"
#include "solver/kyRelativeMatrix.h"
#include "solver/kySolveStop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace kysolvertest;

namespace {

std::vector<int> progressSeen;
void recordProgress(int kind, int value)
{
    EXPECT_EQ(kind, 2);
    progressSeen.push_back(value);
}

// A Stop due once the build's figure reached stopAfterFigure.
int stopAfterFigure = -1;
bool stopDue = false;
void stopAtFigure(int, int value)
{
    if (value >= stopAfterFigure)
        stopDue = true;
}

// max |A (X + Y) - I| in extended precision (Y may be null).
double identityError(const kyDenseMatrix& A, const std::vector<double>& X, int n,
                     const std::vector<double>* Y = nullptr)
{
    double e = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            long double s = 0.0L;
            for (int k = 0; k < n; ++k)
                s += static_cast<long double>(A.data[i * n + k])
                     * (static_cast<long double>(X[k * n + j]) + (Y ? (*Y)[k * n + j] : 0.0L));
            e = std::max(e, static_cast<double>(std::fabs(s - (i == j ? 1.0L : 0.0L))));
        }
    return e;
}

} // namespace

TEST(RelativeMatrix, LuInverseOfGeneralAndSymmetricMatrices)
{
    Uniform rnd(11);
    for (int n : {1, 3, 17, 70}) {
        kyDenseMatrix* A = randomSpd(n, rnd);
        // Make it unsymmetric but keep the diagonal dominant.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j)
                A->data[i * n + j] += 0.1 * rnd.range(-1.0, 1.0);
        kyDenseMatrix X(n, n);
        ASSERT_EQ(luInverse(n, *A, X), 0);
        EXPECT_LT(identityError(*A, X.data, n), 1e-12) << n;
        delete A;
    }
    kyDenseMatrix one(1, 1), inv(1, 1);
    one.data[0] = 4.0;
    ASSERT_EQ(luInverse(1, one, inv), 0);
    EXPECT_EQ(inv.data[0], 0.25);
}

TEST(RelativeMatrix, LuInverseFailsOnAZeroLeadingPivotAndLeavesTheResult)
{
    kyDenseMatrix A(2, 2), X(2, 2);
    A.data = {0.0, 1.0, 1.0, 0.0};  // invertible, but no pivoting
    X.data = {7.0, 7.0, 7.0, 7.0};
    EXPECT_EQ(luInverse(2, A, X), 106);
    for (double v : X.data)
        EXPECT_EQ(v, 7.0);
}

TEST(RelativeMatrix, AccurateInverseIsTwoMatricesWhoseSumInvertsTheInput)
{
    // The symmetric Pascal matrix: ill-conditioned, with an integer inverse
    // P^-1 = L^-T L^-1, L^-1(i, j) = (-1)^(i-j) C(i, j).
    const int n = 12;
    std::vector<int64_t> C(static_cast<size_t>(2 * n) * 2 * n, 0);
    auto binom = [&](int a, int b) -> int64_t& { return C[static_cast<size_t>(a) * 2 * n + b]; };
    for (int a = 0; a < 2 * n; ++a) {
        binom(a, 0) = 1;
        for (int b = 1; b <= a; ++b)
            binom(a, b) = binom(a - 1, b - 1) + (b <= a - 1 ? binom(a - 1, b) : 0);
    }
    kyDenseMatrix* A = new kyDenseMatrix(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            A->data[i * n + j] = static_cast<double>(binom(i + j, i));
    std::vector<int64_t> exact(static_cast<size_t>(n) * n, 0);
    double scale = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int64_t s = 0;
            for (int k = std::max(i, j); k < n; ++k)
                s += ((k - i) % 2 ? -1 : 1) * binom(k, i) * ((k - j) % 2 ? -1 : 1) * binom(k, j);
            exact[i * n + j] = s;
            scale = std::max(scale, std::fabs(static_cast<double>(s)));
        }
    std::vector<kyDenseMatrix*> R{new kyDenseMatrix(n, n)};
    kyDenseMatrix* given = R[0];
    progressSeen.clear();
    ASSERT_EQ(accurateInverse(n, *A, R, &recordProgress), 0);
    ASSERT_EQ(R.size(), 2u);
    EXPECT_TRUE(R[0] == given || R[1] == given);
    EXPECT_EQ(progressSeen, (std::vector<int>{46, 93, 139, 186, 232}));
    kyDenseMatrix X(n, n);
    ASSERT_EQ(luInverse(n, *A, X), 0);
    double refined = 0.0, plain = 0.0;
    for (int i = 0; i < n * n; ++i) {
        const long double e = static_cast<long double>(exact[i]);
        refined = std::max(refined, static_cast<double>(std::fabs(
                                        (static_cast<long double>(R[0]->data[i]) + R[1]->data[i]) - e)));
        plain = std::max(plain, static_cast<double>(std::fabs(X.data[i] - e)));
    }
    // The plain inverse is exact here (integer arithmetic); the refined one,
    // computed on the scaled matrix, is exact to working precision.
    EXPECT_EQ(plain, 0.0);
    EXPECT_LT(refined / scale, 1e-14);
    for (kyDenseMatrix* m : R)
        delete m;
    delete A;

    // n = 1 with an exactly representable inverse: R_1 = 0.
    kyDenseMatrix a1(1, 1);
    a1.data[0] = 8.0;
    std::vector<kyDenseMatrix*> R1{new kyDenseMatrix(1, 1)};
    ASSERT_EQ(accurateInverse(1, a1, R1, nullptr), 0);
    EXPECT_EQ(R1[0]->data[0], 0.125);
    EXPECT_EQ(R1[1]->data[0], 0.0);
    for (kyDenseMatrix* m : R1)
        delete m;
}

TEST(RelativeMatrix, FailedAccurateInverseReportsAndLeavesOneZeroMatrix)
{
    const int n = 3;
    kyDenseMatrix A(n, n);
    A.data = {1.0, 2.0, 3.0, 2.0, 4.0, 6.0, 1.0, 0.0, 1.0};  // singular
    std::vector<kyDenseMatrix*> R{new kyDenseMatrix(n, n)};
    kyDenseMatrix* given = R[0];
    EXPECT_EQ(accurateInverse(n, A, R, nullptr), 106);
    ASSERT_EQ(R.size(), 1u);
    EXPECT_EQ(R[0], given);
    for (double v : R[0]->data)
        EXPECT_EQ(v, 0.0);
    delete R[0];
}

// A Stop of the solve in hand (kySolveStop) ends the accurate inverse in
// whichever piece it comes (the two inversions, the three accurate
// products), at once: kyFactorStopped, and R holds its one matrix again,
// all zeros, every other matrix of the build freed. The Stop comes at the
// first question, or at the first one after a piece's figure (whatever
// thread takes which rows, the pieces are the same). Without a Stop the
// build gives what it gives outside a scope.
TEST(RelativeMatrix, AStopEndsTheAccurateInverseAndLeavesOneZeroMatrix)
{
    Uniform rnd(5);
    const int n = 96;
    std::unique_ptr<kyDenseMatrix> A(randomSpd(n, rnd));
    std::vector<kyDenseMatrix*> plain{new kyDenseMatrix(n, n)};
    ASSERT_EQ(accurateInverse(n, *A, plain, nullptr), 0);
    std::vector<kyDenseMatrix*> whole{new kyDenseMatrix(n, n)};
    {
        kySolveStop::Scope scope([] { return false; });
        ASSERT_EQ(accurateInverse(n, *A, whole, nullptr), 0);
    }
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0]->data, plain[0]->data);
    EXPECT_EQ(whole[1]->data, plain[1]->data);
    // -1: the first question; else the figure after which the Stop comes.
    for (const int figure : {-1, 46, 93, 139, 186}) {
        SCOPED_TRACE(figure);
        stopAfterFigure = figure;
        stopDue = figure < 0;
        std::vector<kyDenseMatrix*> R{new kyDenseMatrix(n, n)};
        kyDenseMatrix* given = R[0];
        long stoppedAt = -1, questions = 0;
        {
            kySolveStop::Scope scope([&stoppedAt] {
                if (stopDue && stoppedAt < 0)
                    stoppedAt = kySolveStop::questionCount();
                return stopDue;
            });
            EXPECT_EQ(accurateInverse(n, *A, R, &stopAtFigure), kyFactorStopped);
            questions = kySolveStop::questionCount();
        }
        ASSERT_EQ(R.size(), 1u);
        EXPECT_EQ(R[0], given);
        EXPECT_TRUE(std::all_of(R[0]->data.begin(), R[0]->data.end(), [](double v) { return v == 0.0; }));
        // Ended in the piece in hand: at most a question more there.
        ASSERT_GE(stoppedAt, 0);
        EXPECT_LE(questions - stoppedAt, 2);
        delete R[0];
    }
    for (kyDenseMatrix* m : plain)
        delete m;
    for (kyDenseMatrix* m : whole)
        delete m;
}
