#pragma once
// The one matrix record of the solvers: a stiffness block, the dual and
// relative matrices, the inverse factor and the packed Cholesky factor.
//
// Full storage: data holds rows * cols doubles, row-major, element (i, j) at
// data[i * cols + j].
// Packed triangular storage (Cholesky factors): rows = n and n(n+3)/2 doubles;
// entry (r, c), c <= r, at data[r(r+1)/2 + c]; the n doubles after the last
// row are room for one working row of n entries at n(n+1)/2.
//
// Binary file: int32 rows, int32 cols (-1 for a packed factor), then the
// doubles in memory order; little-endian, nothing else.

#include <QString>

#include <cstdint>
#include <vector>

class kyDenseMatrix
{
public:
    kyDenseMatrix(int rows, int cols);
    ~kyDenseMatrix() = default;

    kyDenseMatrix(const kyDenseMatrix&) = default;
    kyDenseMatrix& operator=(const kyDenseMatrix&) = default;

    // A zero packed factor of order n: n(n+3)/2 doubles.
    static kyDenseMatrix* createPacked(int n);
    // Number of doubles of a packed factor of order n (64-bit arithmetic).
    static int64_t packedCount(int64_t n) { return n * (n + 3) / 2; }
    // Position of packed entry (r, c) and of working row w.
    static int64_t packedIndex(int64_t r, int64_t c) { return r * (r + 1) / 2 + c; }

    // Writes rows, cols as stored, then the data. False when the file could
    // not be opened or not be written whole.
    bool writeToFile(QString fileName) const;
    // The same file with -1 in place of cols.
    bool writePackedToFile(QString fileName) const;
    // Reads a file of either kind into this matrix, which already has its size:
    // the two header integers are skipped and as many doubles as the matrix
    // holds are read. A file that cannot be opened leaves the matrix
    // unchanged; a short file leaves the doubles it did not reach unchanged.
    // False when the file could not be opened or was short.
    bool readFromFile(QString fileName);

    // v = count zeros; large arrays are laid on huge pages where the system
    // grants them.
    static void assignZeros(std::vector<double>& v, int64_t count);
    // v emptied with room for count doubles, on huge pages as above.
    static void reserveEmpty(std::vector<double>& v, int64_t count);

    // Releases the data; rows and cols keep their values.
    void freeData();

    int64_t elementCount() const { return static_cast<int64_t>(data.size()); }

    int rows = 0;
    int cols = 0;
    std::vector<double> data;
};

// Three-way comparison of two int32 for the standard library's sort
// (ascending): -1, 0 or 1.
int compareInts(const int32_t* a, const int32_t* b);
