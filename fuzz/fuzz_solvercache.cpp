// Cache and state files of a contact problem: the input holds up to nine
// files cut at separator lines: the initial Cholesky factor, its fingerprint,
// the incomplete factor, its fingerprint (read by setFactorFiles), the two
// current factors, the active set and the active multipliers (loadState), and
// the ICHOL sparsity-pattern cache.
#include "kyFuzzSupport.h"

#include "solver/kyCholFullPreconditioner.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblem.h"

namespace {
// A fixed problem of two parts (3 and 2 unknowns), three constraints.
void makeProblem(kyQuadraticProblem& p)
{
    const int sizes[2] = {3, 2};
    p.size = 0;
    for (int s : sizes) {
        kyDenseMatrix* k = new kyDenseMatrix(s, s);
        for (int i = 0; i < s; ++i)
            for (int j = 0; j < s; ++j)
                k->data[size_t(i * s + j)] = i == j ? 4.0 : -1.0;
        p.blocks.push_back(k);
        p.blockSizes.push_back(s);
        p.size += s;
    }
    p.partCount = 2;
    p.solution.assign(size_t(p.size), 0.0);
    p.loads.assign(size_t(p.size), 1.0);
    p.pairs = {{0, 3}, {1, 4}, {2, -1}};
    p.gaps = {-0.1, -0.2, 0.3};
    p.cnum = 3;
    p.forces.assign(3, 0.0);
    p.activeValues.assign(3, 0.0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QList<QByteArray> parts = kyFuzzSupport::split(data, size, 9);
    const QString chol = kyFuzzSupport::writeFile("c", parts[0]);
    kyFuzzSupport::writeFile("c.fp", parts[1]);
    const QString ichol = kyFuzzSupport::writeFile("i", parts[2]);
    kyFuzzSupport::writeFile("i.fp", parts[3]);
    const QString curChol = kyFuzzSupport::writeFile("sc", parts[4]);
    const QString curIchol = kyFuzzSupport::writeFile("si", parts[5]);
    const QString act = kyFuzzSupport::writeFile("sa", parts[6]);
    const QString resid = kyFuzzSupport::writeFile("sr", parts[7]);
    {
        kyQuadraticProblem p;
        makeProblem(p);
        if (p.setFactorFiles(chol, ichol) == 0)
            p.loadState(curChol, curIchol, act, resid);
    }
    {
        kyDenseMatrix k(5, 5);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                k.data[size_t(i * 5 + j)] = i == j ? 4.0 : (i - j == 1 || j - i == 1 ? -1.0 : 0.0);
        kyCholFullPreconditioner pre(5, 0, {}, kyFuzzSupport::folder() + "/_init_chol_2_");
        kyFuzzSupport::writeFile(pre.patternFileName(2, 1).section('/', -1), parts[8]);
        pre.buildPattern(k, 2, 1);
    }
    return 0;
}
