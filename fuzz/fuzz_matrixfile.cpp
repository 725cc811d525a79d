// Dense-matrix files: the checked header and exact reads, and the matrix
// record's own read into matrices of a few sizes.
#include "kyFuzzSupport.h"

#include "solver/kyDenseMatrix.h"
#include "solver/kyMatrixFile.h"

#include <memory>
#include <vector>

// Writes the input to one scratch file and reads it by both routes; results go unchecked, so only
// a crash or sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kyFuzzSupport::init();
    const QString path =
        kyFuzzSupport::writeFile("matrix.bin", QByteArray(reinterpret_cast<const char*>(data), int(size)));
    int32_t rows = 0, cols = 0;
    int64_t fileSize = 0;
    // The caps keep a full matrix to 256 x 256 = 65536 doubles, whatever the header claims; cols
    // of -1 selects packed storage.
    if (kyMatrixFile::readHeader(path, rows, cols, fileSize) && rows > 0 && rows <= 256 && cols >= -1 && cols <= 256) {
        const int64_t count = cols == -1 ? kyDenseMatrix::packedCount(rows) : int64_t(rows) * cols;
        // With cols 0 the count is 0, and one element still gives readExact a real buffer.
        std::vector<double> values(size_t(count > 0 ? count : 1));
        kyMatrixFile::readExact(path, rows, cols, values.data(), count);
    }
    for (int n : {1, 3, 8}) {
        kyDenseMatrix full(n, n);
        full.readFromFile(path);
        std::unique_ptr<kyDenseMatrix> packed(kyDenseMatrix::createPacked(n));
        packed->readFromFile(path);
    }
    return 0;
}
