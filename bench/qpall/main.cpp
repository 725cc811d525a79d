// Every solver and formulation of the contact problem on the same problem
// files, beside the active-set method on the primal problem.
//
//   bench_qpall FILE... [--threads N] [--repeat R] [--skip METHOD/FORM,...]
//   bench_qpall --generate N [--plates P] [--seed S] --out FILE (as bench_qp)
//
// For every file: the set-up of each formulation (flexibility blocks, the
// dual matrix and its factors, the relative matrix by the accurate inverse),
// then one JSON line per method and formulation with the median solve time,
// its ratio to the active-set method on the primal problem measured in the
// same run, the residual of the optimality conditions of the primal problem
// (computeResidual), the largest difference of the displacements from the
// active-set solution, the active count and the status.

// bench_qp's reader, generator and measures, with its entry point renamed.
#define main bench_qp_main
#include "../qp/main.cpp"
#undef main

#include "common/kyPromptService.h"
#include "solver/kyLemkeSolver.h"

#include <QCoreApplication>

#include <set>

namespace {

struct Timed {
    double seconds = 0.0;
    int status = 0;
    double residual = 0.0;
    double maxDiff = 0.0;
    int active = 0;
};

int runAll(const std::string& file, int threads, int repeat, const std::set<std::string>& skip)
{
    Problem prob;
    if (!readCqp(file, prob))
        return 2;
    setThreads(threads);
    kyQuadraticProblem P;
    fillProblem(prob, P);
    P.netIndex = 0;
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 2;
    const QString dir = tmp.path();
    P.matrixFile = dir + "/";
    double t0 = now();
    if (P.factorizeBlocks(dir + "/_init_chol_0_", dir + "/_init_ichol_0_") != 0) {
        fprintf(stderr, "bench_qpall: the operator is not positive definite\n");
        return 2;
    }
    const double factorSeconds = now() - t0;
    const std::vector<double> loads0 = P.loads;

    t0 = now();
    std::vector<kyDenseMatrix*> flex;
    for (size_t b = 0; b < P.blocks.size(); ++b) {
        const int s = P.blockSizes[b];
        kyDenseMatrix* F = new kyDenseMatrix(s, s);
        invertSpdMatrix(s, *P.blocks[b], *F);
        flex.push_back(F);
    }
    const double flexSeconds = now() - t0;
    t0 = now();
    std::unique_ptr<kyQuadraticProblem> D(P.createDualProblem(flex));
    const double dualSeconds = now() - t0;
    const bool wantRelative = !skip.count("relative");
    std::unique_ptr<kyQuadraticProblem> R;
    double relativeSeconds = 0.0;
    bool relativeReady = false;
    if (wantRelative) {
        R.reset(P.createRelativeProblem(D.get()));
        unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
        t0 = now();
        relativeReady = P.buildRelativeMatrix(R.get(), D.get());
        relativeSeconds = now() - t0;
        setThreads(threads);
    }
    printf("{\"file\":\"%s\",\"n\":%d,\"m\":%d,\"blocks\":%d,\"threads\":%d,"
           "\"factor_seconds\":%.4f,\"flexibility_seconds\":%.4f,\"dual_build_seconds\":%.4f,"
           "\"relative_build_seconds\":%.4f,\"relative_ready\":%s}\n",
           file.c_str(), P.size, P.cnum, (int)P.blocks.size(), threads, factorSeconds,
           flexSeconds, dualSeconds, relativeSeconds, relativeReady ? "true" : "false");
    fflush(stdout);

    std::vector<double> reference;
    double asmSeconds = 0.0;
    const char* forms[] = {"primal", "dual", "relative"};
    const char* methods[] = {"asm", "gpm", "ipm", "lm"};
    for (int f = 0; f < 3; ++f) {
        kyQuadraticProblem* X = f == 0 ? &P : (f == 1 ? D.get() : R.get());
        if (!X || (f == 2 && !relativeReady) || skip.count(forms[f]))
            continue;
        if (f == 1 && !X->loadCachedMatrices())
            continue;
        for (int mth = 0; mth < 4; ++mth) {
            const std::string key = std::string(methods[mth]) + "/" + forms[f];
            if (skip.count(methods[mth]) || skip.count(key))
                continue;
            if (mth == 3 && f != 1)
                continue;  // Lemke takes the dual problem only
            if (mth == 2 && f == 0 && P.partCount > 1)
                continue;  // the interior point takes one part only
            std::vector<double> times;
            Timed out;
            for (int r = 0; r < repeat; ++r) {
                P.loads = loads0;
                std::fill(P.solution.begin(), P.solution.end(), 0.0);
                if (f == 0 || f == 2)
                    X->loadFactors();
                else
                    X->loadFactors();
                if (f > 0)
                    X->computeRelativeGaps(P.loads, P.gaps);
                X->status = 0;
                X->activeSet.clear();
                std::fill(X->solution.begin(), X->solution.end(), 0.0);
                const double s = now();
                switch (mth) {
                case 0: X->solveAsm(&P, D.get(), false); break;
                case 1: X->solveGpm(&P, D.get(), X->pairs, P.pairs, X->gaps, P.gaps, 0); break;
                case 2: X->solveIpm(&P, D.get()); break;
                case 3: X->solveLemke(&P, D.get()); break;
                }
                times.push_back(now() - s);
            }
            out.seconds = median(times);
            out.status = X->status;
            out.residual = P.computeResidual(P.pairs, P.gaps, P.solution, &X->forces, 0);
            int active = 0;
            for (double u : X->forces)
                if (u > 1e-9)
                    ++active;
            out.active = active;
            if (f == 0 && mth == 0) {
                reference = P.solution;
                asmSeconds = out.seconds;
            }
            double diff = 0.0, scale = 1.0;
            for (size_t i = 0; i < reference.size(); ++i) {
                diff = std::max(diff, std::fabs(P.solution[i] - reference[i]));
                scale = std::max(scale, std::fabs(reference[i]));
            }
            printf("{\"file\":\"%s\",\"n\":%d,\"m\":%d,\"method\":\"%s\",\"form\":\"%s\","
                   "\"threads\":%d,\"seconds\":%.6f,\"ratio_to_asm_primal\":%.3f,"
                   "\"residual\":%.3e,\"max_rel_diff_to_asm\":%.3e,\"active\":%d,\"status\":%d}\n",
                   file.c_str(), P.size, P.cnum, methods[mth], forms[f], threads, out.seconds,
                   asmSeconds > 0 ? out.seconds / asmSeconds : 0.0, out.residual, diff / scale,
                   out.active, out.status);
            fflush(stdout);
        }
        if (f == 1)
            X->clearMatrices();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kyPromptService::setUnattended(true);
    std::vector<std::string> files;
    int threads = omp_get_max_threads();
    int repeat = 3;
    std::set<std::string> skip;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--generate")
            return bench_qp_main(argc, argv);
        if (a == "--threads")
            threads = std::max(1, atoi(next().c_str()));
        else if (a == "--repeat")
            repeat = std::max(1, atoi(next().c_str()));
        else if (a == "--skip") {
            const std::string s = next();
            for (size_t pos = 0; pos < s.size();) {
                const size_t c = s.find(',', pos);
                skip.insert(s.substr(pos, c - pos));
                pos = c == std::string::npos ? s.size() : c + 1;
            }
        } else if (!a.empty() && a[0] != '-')
            files.push_back(a);
        else {
            fprintf(stderr, "usage: bench_qpall FILE... [--threads N] [--repeat R] "
                            "[--skip METHOD|FORM|METHOD/FORM,...]\n"
                            "       bench_qpall --generate N [--plates P] [--seed S] --out FILE\n");
            return 1;
        }
    }
    for (const std::string& f : files)
        if (int rc = runAll(f, threads, repeat, skip))
            return rc;
    return 0;
}
