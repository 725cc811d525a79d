/*
 * Minimises x'Ax/2 + f'x subject to n_k'x >= b_k with a dual active-set iteration: x starts at the
 * minimum for the current active set, and violated constraints enter one at a time while the
 * active multipliers stay at or above zero. An outer loop alternates between a re-solve, which
 * computes x and u afresh or corrects them, and a run of selection and step passes. L, Q, the
 * index list A and the multipliers u describe one active set of size q and must change together;
 * working row n of L is scratch for the solves. Both entry points share one implementation and
 * differ in the operator and the start.
 */
#include "kyActiveSetLoop.h"

#include "kyActiveSetKernels.h"
#include "kyDenseMatrix.h"
#include "kySolveStop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The arithmetic is 64-bit because row starts soon outgrow an int: pk(65536, 0) is 2147516416,
// just above the 32-bit limit.
inline int64_t pk(int64_t r, int64_t c)
{
    return r * (r + 1) / 2 + c;
}

// Returns 0 when no violation above the tolerance is left, 1 at the step limit, 2 when the
// objective no longer rises, kyAsmLoopStopped on a stop, and -p when constraint p cannot be met.
// For p = 0 that last code is also 0, so only failedOut (-1 otherwise) tells it from success. The
// exits for 1 and a stop return at once, without the closing re-solve, but still hand back q.
int loopImpl(int n, int m, const kyPairList& pairs, const double* b, const double* f,
             const std::vector<kyDenseMatrix*>& blockVec, const std::vector<int>& sizeVec,
             kyDenseMatrix& L, kyDenseMatrix& Q, double* x, int& qio, int* A, double* u,
             bool cold, int kDrop, int mergedIdx, int* failedOut, int* iterOut)
{
    if (failedOut)
        *failedOut = -1;
    const bool merged = mergedIdx >= 1;
    const int B = static_cast<int>(sizeVec.size());
    const int* sizes = sizeVec.data();
    kyDenseMatrix* const* blocks = blockVec.data();
    if (iterOut)
        *iterOut = 0;
    if (n <= 0) {
        qio = 0;
        return 0;
    }

    // Work arrays, once per call.
    std::vector<int64_t> off(static_cast<size_t>(B) + 1, 0);
    // mergedIdx counts blocks from 1, and only the blocks behind the merged one shift. Sizes 6, 6,
    // 6 with kDrop = 2 and mergedIdx = 2 give the offsets 0, 6, 10, 16.
    for (int bb = 0; bb < B; ++bb) {
        off[bb + 1] = off[bb] + sizes[bb];
        if (merged && bb + 1 == mergedIdx)
            off[bb + 1] -= kDrop;
    }
    std::vector<double> dv(static_cast<size_t>(n) + 1, 0.0);
    std::vector<double> zv(static_cast<size_t>(n), 0.0);
    std::vector<double> wv(static_cast<size_t>(m), 0.0);
    double* d = dv.data();
    double* z = zv.data();
    double* w = wv.data();
    // The magnitude is one over the length of the normal, so violations of one-sided and two-sided
    // constraints compare as distances. The sign is state: positive means free to be selected,
    // negative means active. Entering and removing a constraint both flip it.
    for (int kk = 0; kk < m; ++kk)
        w[kk] = (pairs[kk].first == -1 || pairs[kk].second == -1) ? 1.0 : 0.7071067811865476;

    int q = cold ? 0 : qio;
    // The weights were just built as if nothing were active, so a warm start has to mark its
    // active constraints; otherwise the selection could enter one of them a second time.
    if (!cold)
        for (int j = 0; j < q; ++j)
            w[A[j]] = -w[A[j]];

    double* l = L.data.data();
    double* rowN = l + pk(n, 0);
    const double* qd = Q.data.data();
    const int64_t ldq = Q.cols;
    // Zero ranges of the rows of Q, kept by the Givens kernels. The merged
    // layout reads Q through its own kernel and keeps whole rows.
    kyRowSpans spanStore;
    kyRowSpans* spans = nullptr;
    if (!merged) {
        spanStore.compute(Q);
        spans = &spanStore;
    }

    auto wdn = [&]() {
        return merged ? weightedDiagonalNormMerged(B, sizes, off.data(), x, f, blocks, kDrop,
                                                   mergedIdx)
                      : weightedDiagonalNorm(B, sizes, off.data(), x, f, blocks);
    };
    const double restartFactor = merged ? 0.001 : 0.01;

    int64_t iteration = 1;
    const int64_t limit = kyAsmStepLimit(n, m);
    int finalPass = 0;
    int stagnation = -std::max(n, 10);
    double M = 0.0;
    bool restart = false;
    bool resolveCold = cold;
    int result = 0;
    int failedP = -1;

    for (;;) {
        // ---- Re-solve on the current active set.
        for (;;) {
            // The cold form solves from x = 0 and u = 0 and so sheds the rounding gathered by the
            // steps. The other form solves for corrections only: d becomes the gradient f + Ax -
            // Nu, with N the active normals, and row n the remaining slack b - N'x.
            if (resolveCold) {
                for (int i = 0; i < n; ++i) {
                    x[i] = 0.0;
                    d[i] = f[i];
                }
                for (int j = 0; j < q; ++j) {
                    u[j] = 0.0;
                    rowN[j] = b[A[j]];
                }
            } else {
                M = std::max(M, wdn());
                if (merged)
                    blockMatVecAddMerged(d, off.data(), B, f, blocks, sizes, x, kDrop, mergedIdx);
                else
                    blockMatVecAdd(d, off.data(), B, f, blocks, sizes, x);
                for (int j = 0; j < q; ++j) {
                    const kyConstraintPair& pr = pairs[A[j]];
                    if (pr.first >= 0)
                        d[pr.first] -= u[j];
                    if (pr.second >= 0)
                        d[pr.second] += u[j];
                    rowN[j] = b[A[j]] - normalTimes(pr, x);
                }
            }
            resolveCold = false;
            // First x moves within the span of the first q rows of Q until the active constraints
            // hold with equality, and d follows as the gradient at the new x. This has to come
            // before the product Q d, which overwrites the solution held in row n.
            if (q > 0) {
                forwardSolveWorkingRow(q, n, L);
                if (merged)
                    applyWorkingRowStepMerged(q, d, off.data(), B, n, blocks, sizes, L, Q, x,
                                              kDrop, mergedIdx);
                else
                    applyWorkingRowStep(q, d, off.data(), B, n, blocks, sizes, L, Q, x, spans);
            }
            inverseFactorTimesVector(n, L, Q, d, spans);
            // The entries of Q d from q on are the gradient along directions that leave the active
            // constraints unchanged. Subtracting them minimises over those directions; at q = n
            // there are none.
            if (q < n)
                subtractTrailingProduct(q, n, L, Q, x, spans);
            // The first q entries of Q d are what the active normals must balance, so the back
            // solve yields the correction to the multipliers.
            if (q > 0) {
                double unused = 0.0;
                backSolveAndRatioTest(q, 0, A, n, false, 0.0, unused, L, d, u);
                for (int j = 0; j < q; ++j)
                    u[j] += d[j];
            }
            M = std::max(M, wdn());
            int drop = -1;
            // The negated comparison also catches NaN. Only the first offender goes, since its
            // removal changes the other multipliers; the re-solve then repeats with q one smaller,
            // so it ends at q = 0 at the latest.
            for (int j = 0; j < q; ++j)
                if (!(u[j] >= 0.0)) {
                    drop = j;
                    break;
                }
            if (drop < 0)
                break;
            givensRemoveConstraint(drop, n, q, q, A, w, L, Q, u, spans);
            --q;
        }

        // ---- Selection and steps until the next re-solve.
        bool toResolve = false;
        bool ended = false;
        while (!toResolve && !ended) {
            // A stop is looked for only between steps, where q, A, u, L and Q agree with each
            // other.
            if (kySolveStop::requested()) {
                qio = q;
                if (iterOut)
                    *iterOut = static_cast<int>(std::min<int64_t>(iteration - 1, std::numeric_limits<int>::max()));
                return kyAsmLoopStopped;
            }
            double best = 0.0;
            int p = -1;
            double sp = 0.0;
            for (int kk = 0; kk < m; ++kk) {
                if (!(w[kk] > 0.0))
                    continue;
                const kyConstraintPair& pr = pairs[kk];
                const double nx = normalTimes(pr, x);
                const double s = nx - b[kk];
                const double v = -w[kk] * s;
                // The strict comparison keeps the lowest index on ties and skips NaN. best rises
                // only after the slack also passes the significance test, so a large violation
                // that is mere rounding cannot hide a smaller real one.
                if (!(v > best))
                    continue;
                if (slackShows(std::fabs(b[kk]) + std::fabs(nx), std::fabs(s))) {
                    best = v;
                    p = kk;
                    sp = s;
                }
            }

            int finishCode = 0;
            int finishFailed = -1;
            bool finish = false;
            if (best <= kyAsmTolerance) {
                finish = true;
                finishCode = 0;
            } else {
                // Each entering constraint should raise the objective, so a lack of progress is a
                // sign of cycling. The counter delays the first look: with n = 4 it starts at -10,
                // x is saved at the 10th selection and compared at the 13th, then every third one.
                ++stagnation;
                if (stagnation == 0) {
                    std::copy(x, x + n, z);
                } else if (stagnation == 3) {
                    double T = 0.0, S = 0.0;
                    if (merged)
                        objectiveChangeMerged(T, S, z, off.data(), B, f, blocks, sizes, x, kDrop,
                                              mergedIdx);
                    else
                        objectiveChange(T, S, z, off.data(), B, f, blocks, sizes, x);
                    const double ts = T + S;
                    const double ts15 = T + 1.5 * S;
                    // S is twice the objective change since the saved x and T the size of its
                    // terms. The run ends when S is negative, zero or too small to alter T in
                    // floating point.
                    if (ts <= T || ts >= ts15) {
                        finish = true;
                        finishCode = 2;
                    } else {
                        stagnation = 0;
                        std::copy(x, x + n, z);
                    }
                }
                if (!finish) {
                    ++iteration;
                    if (iteration > limit) {
                        qio = q;
                        if (iterOut)
                            *iterOut = static_cast<int>(std::min<int64_t>(iteration - 1, std::numeric_limits<int>::max()));
                        return 1;
                    }
                }
            }

            if (!finish) {
                // ---- Step for constraint p.
                const int fp = pairs[p].first;
                const int sp2 = pairs[p].second;
                const bool fullRank = (q == n);
                // Row q is written at its full length of n entries and so runs over the packed
                // rows behind it, which hold nothing needed while only q constraints are active.
                double* wr = l + pk(q, 0);
                if (merged) {
                    workingRowFromPair(fp, sp2, n, q, L, Q, d);
                } else {
                    // Entry i is row i of Q times the new normal. Columns outside the span are
                    // exact zeros and are not read; an absent side (-1) fails the range test as
                    // well.
                    for (int64_t i = 0; i < n; ++i) {
                        const int b0 = spans->begin[i], b1 = spans->end[i];
                        double v = 0.0;
                        if (fp >= b0 && fp < b1)
                            v = qd[i * ldq + fp];
                        if (sp2 >= b0 && sp2 < b1)
                            v -= qd[i * ldq + sp2];
                        wr[i] = v;
                        d[i] = 0.0;
                    }
                }
                if (fp >= 0)
                    d[fp] = 1.0;
                if (sp2 >= 0)
                    d[sp2] = -1.0;
                double up = 0.0;
                double t1 = 0.0;
                double t = 0.0;
                int lpos = -1;
                bool ratioTest = false;
                if (fullRank) {
                    // d receives the rates at which the active multipliers fall as the new one
                    // grows. The negative slack sp passed as c limits the test to d_i > 0. With u
                    // = (3, 1) and d = (2, 4) the ratios are 1.5 and 0.25, so position 1 blocks at
                    // t1 = 0.25.
                    lpos = backSolveAndRatioTest(q, 0, A, q, true, sp, t1, L, d, u);
                    ratioTest = true;
                } else {
                    int counter = n;
                    // The rotations gather the part of the new normal outside the active span in
                    // L(q, q). Row q of Q then is the direction that moves the new slack and
                    // leaves the active ones alone.
                    givensAddConstraint(counter, n, q, L, Q, spans);
                    // Dependency test. A negligible component c of the new
                    // normal along the new direction makes it dependent on
                    // the active normals (or zero when q = 0), whatever the
                    // size of its terms: with a fixed side c is a single
                    // term, and a step would divide by it.
                    {
                        const double* qq = qd + static_cast<int64_t>(q) * ldq;
                        const double a1 = fp >= 0 ? qq[fp] : 0.0;
                        const double a2 = sp2 >= 0 ? -qq[sp2] : 0.0;
                        const double c = a1 + a2;
                        double ss = 0.0;
                        for (int64_t i = 0; i < n; ++i)
                            ss += qq[i] * qq[i];
                        // N is the length of row q times the length of the normal, the largest
                        // value c could take. With N = 1, a |c| of about 1e-15 or less counts as
                        // zero.
                        const double N = std::sqrt(ss) / w[p];
                        const double n1 = N + 0.1 * std::fabs(c);
                        const double n2 = N + 0.2 * std::fabs(c);
                        if (n1 <= N || n2 <= n1) {
                            lpos = backSolveAndRatioTest(q, 0, A, q, true, sp, t1, L, d, u);
                            ratioTest = true;
                        }
                    }
                }
                bool add = false;
                if (ratioTest) {
                    // No active multiplier falls, so the new one could grow without bound:
                    // constraint p contradicts the active ones.
                    if (lpos == -1) {
                        finish = true;
                        finishCode = -p;
                        finishFailed = p;
                    } else {
                        t = t1;
                        up = t1;
                    }
                }
                if (!finish) {
                    bool doA = ratioTest;
                    // Each pass first applies the multiplier change of the step before it, then
                    // drops the blocking constraint or, if there is none, leaves to enter p. A
                    // full step with q > 0 therefore needs one more pass before p enters, while
                    // with q = 0 there is nothing to update.
                    for (;;) {
                        if (doA) {
                            for (int j = 0; j < q; ++j) {
                                u[j] -= t * d[j];
                                // The blocking multiplier should land on zero; the clamp removes a
                                // small negative remainder from rounding.
                                u[j] = std::max(u[j], 0.0);
                            }
                            if (lpos != -1) {
                                // The removal covers q + 1 rows so that the row of the entering
                                // constraint is rotated along with the active ones.
                                givensRemoveConstraint(lpos, n, q + 1, q, A, w, L, Q, u, spans);
                                --q;
                                const int cnt = std::min(q + 2, n);
                                double* dst = l + pk(q, 0);
                                const double* src = l + pk(q + 1, 0);
                                // The entering row moves up one place, and the ranges can overlap,
                                // so the copy must ascend. For q = 2 and n >= 4, packed entries
                                // 6..9 go to 3..6, and the last write lands on an entry already
                                // read. The extra entry is then folded into L(q, q) again.
                                for (int j = 0; j < cnt; ++j)
                                    dst[j] = src[j];
                                int counter = cnt;
                                givensAddConstraint(counter, n, q, L, Q, spans);
                            } else {
                                add = true;
                                break;
                            }
                        }
                        doA = true;
                        if (fullRank) {
                            add = true;
                            break;
                        }
                        const double rho = l[pk(q, q)];
                        const double t2 = -sp / (rho * rho);
                        double sigma = -sp / rho;
                        if (q > 0) {
                            lpos = backSolveAndRatioTest(q, 0, A, q, true, sp, t1, L, d, u);
                            // The shorter step wins, and a tie goes to the full step. With sp = -2
                            // and rho = 4, t2 is 0.125; a block at t1 = 0.0625 gives sigma = 0.25
                            // and leaves sp = -1, half the violation, for the next pass.
                            if (lpos != -1 && 1.0 - t1 / t2 > 0.0) {
                                sigma = rho * t1;
                                t = t1;
                                sp = sp * (1.0 - t1 / t2);
                            } else {
                                lpos = -1;
                                t = t2;
                            }
                        } else {
                            lpos = -1;
                            t = t2;
                        }
                        const double* qq = qd + static_cast<int64_t>(q) * ldq;
                        for (int64_t i = 0; i < n; ++i)
                            x[i] += sigma * qq[i];
                        // Partial steps add up: the entering constraint's multiplier is the sum of
                        // all t taken before it becomes active.
                        up += t;
                        if (q < 1) {
                            add = true;
                            break;
                        }
                    }
                }
                if (add) {
                    u[q] = up;
                    A[q] = p;
                    w[p] = -w[p];
                    ++q;
                    const double Mn = wdn();
                    M = std::max(M, Mn);
                    // M is the largest norm of x seen in this call. A fall far below it means that
                    // large terms have cancelled and left their rounding in x, so x is recomputed
                    // from zero. With a factor of 0.01 and M = 500, this happens below 5.
                    if (Mn < restartFactor * M)
                        restart = true;
                    if (finalPass > 0) {
                        toResolve = true;
                    } else if (restart) {
                        restart = false;
                        resolveCold = true;
                        toResolve = true;
                    }
                }
            }

            // The first finish is provisional: it forces a re-solve, and the selection then judges
            // the corrected x. If a constraint still enters, another re-solve follows that step.
            // The second finish ends the loop, and its code and failed index replace those of the
            // first.
            if (finish) {
                ++finalPass;
                stagnation = -1;
                result = finishCode;
                failedP = finishFailed;
                if (finalPass >= 2)
                    ended = true;
                else
                    toResolve = true;
            }
        }
        if (ended)
            break;
    }
    qio = q;
    if (failedOut)
        *failedOut = failedP;
    if (iterOut)
        *iterOut = static_cast<int>(std::min<int64_t>(iteration - 1, std::numeric_limits<int>::max()));
    return result;
}

} // namespace

// For a warm start, q, A, u, L and Q must describe the same active set, as an earlier call leaves
// them. A cold start ignores the incoming q and begins with no active constraints.
int activeSetLoop(int n, int m, int /*equalityCount*/, const kyPairList& pairs, const double* b,
                  const double* f, const std::vector<kyDenseMatrix*>& blocks,
                  const std::vector<int>& sizes, kyDenseMatrix& L, kyDenseMatrix& Q, double* x,
                  int& q, int* A, double* u, bool coldStart, int* failedConstraint,
                  int* iterations)
{
    return loopImpl(n, m, pairs, b, f, blocks, sizes, L, Q, x, q, A, u, coldStart, 0, -1,
                    failedConstraint, iterations);
}

// This form starts cold in every case, so q is output only. Q has to be the inverse factor of the
// merged operator, because the steps and the re-solve combine the two.
int activeSetLoopMerged(int n, int m, const kyPairList& pairs, const double* b, const double* f,
                        const std::vector<kyDenseMatrix*>& blocks, const std::vector<int>& sizes,
                        kyDenseMatrix& L, kyDenseMatrix& Q, double* x, int& q, int* A, double* u,
                        int k, int mergedBlock, int* failedConstraint,
                        int* iterations)
{
    return loopImpl(n, m, pairs, b, f, blocks, sizes, L, Q, x, q, A, u, true, k, mergedBlock,
                    failedConstraint, iterations);
}
