#pragma once
// The preconditioner family of the interior-point method's conjugate
// gradients. Kinds (set-up codes in brackets): IDENTITY (0); DIAG (the
// diagonal of the matrix); CHOL_FULL (4): the packed Cholesky factor L of
// the plain stiffness matrix, read once from the factor file and corrected
// by the square roots of the constraint weights, M = T T' with T ~ L +
// diag(sqrt(w)); CHOL_DIAG and CHOL_NDIAG, its variants with only the
// diagonal or only the off-diagonal correction; ICHOL: an incomplete
// Cholesky factor on a sparsity pattern kept in a cache file (with a header
// and a fingerprint of the matrix it was computed from). Any other
// code clears every flag ("CHOL") and prepares nothing.
//
// Matrices are full symmetric n x n kyDenseMatrix records.

#include "kyAbstractPreconditioner.h"
#include "kyQuadraticProblem.h"

#include <QString>

#include <vector>

class kyDenseMatrix;

class kyCholFullPreconditioner : public kyAbstractPreconditioner
{
public:
    kyCholFullPreconditioner(int n, int m, const kyPairList& pairs, const QString& factorFile);
    explicit kyCholFullPreconditioner(int n);
    ~kyCholFullPreconditioner() override = default;

    // Set-up codes: 0 IDENTITY, 4 CHOL_FULL (reads the factor file), other
    // codes clear the kind. False when the CHOL_FULL factor file is missing,
    // not of this order or too short (the kind is then cleared) or for a
    // kind this form does not build (7, LDL_p, needs the augmented system).
    bool setup(int code, const kyDenseMatrix* matrix);
    // Refreshes the kind's data before a solve: weights (first m entries
    // used), block sizes and the matrix. False when the incomplete
    // factorisation failed on every attempt.
    bool update(const double* weights, const std::vector<int>& blockSizes,
                const kyDenseMatrix& matrix);
    void setShift(double s) override { shift = s; }
    void apply(const double* in, double* out) override;
    QString kindName() const;
    // The ICHOL pattern (K entries per column) from its cache file, or
    // computed and written there.
    void buildPattern(const kyDenseMatrix& matrix, int K, int flag);
    // Name of the pattern cache file.
    QString patternFileName(int K, int flag) const;

    // Constraint order by first side (stable), for tests.
    const std::vector<int>& order() const { return constraintOrder; }

    // Makes DIAG (diagonal and plain flags set).
    void setDiagonalKind()
    {
        clearFlags();
        diagonalFlag = 1;
        plainFlag = 1;
    }
    // Makes ICHOL; buildPattern must run before the first update.
    void setIncompleteKind()
    {
        clearFlags();
        icholFlag = 1;
    }

    int n = 0;
    double shift = 1.0;
    int augmentedMode = 0;
    std::vector<double> factorRows;  // packed lower rows of L, empty before CHOL_FULL
    QString name;
    std::vector<double> incompleteRows;  // packed lower rows of the incomplete factor
    std::vector<double> diagonal;
    std::vector<double> work;
    std::vector<double> weightRoots;  // (sqrt w_c, -sqrt w_c) per constraint
    std::vector<int> constraintOrder;
    kyPairList pairs;
    std::vector<std::vector<int>> patterns;
    int m = 0;
    unsigned char rootDiagonalFlag = 0;
    int factorFlag = 0;
    int diagonalFlag = 0;
    int plainFlag = 0;
    int ldlFlag = 0;
    int ldlPartialFlag = 0;
    int icholFlag = 0;
    int augmentedSign = 0;

private:
    void clearFlags();
    bool readFactor();
    bool incompleteFactorize(double shiftValue);
    void fillIncomplete(const std::vector<int>& blockSizes, const kyDenseMatrix& matrix);
    // Corrected factor T: its diagonal and, per row, the extra entries
    // (column, value) beside o L (CSR).
    std::vector<double> m_diag;
    std::vector<int> m_corrStart;
    std::vector<int> m_corrCol;
    std::vector<double> m_corrVal;
    std::vector<char> m_mask;  // ICHOL pattern membership, packed lower
};
