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
#include "../kyBenchRestart.h"

#include <QCoreApplication>

#include <set>

int main(int argc, char** argv)
{
    kyBenchRestartPassive(argv, true);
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
        if (int rc = runAll(f, threads, repeat, skip, std::string()))
            return rc;
    return 0;
}
