#include "kyDenseMatrix.h"

#include "kyMatrixFile.h"

#include <QFile>

kyDenseMatrix::kyDenseMatrix(int rows_, int cols_)
    : rows(rows_), cols(cols_)
{
    const int64_t count = static_cast<int64_t>(rows_ < 0 ? 0 : rows_) * (cols_ < 0 ? 0 : cols_);
    data.assign(static_cast<size_t>(count), 0.0);
}

kyDenseMatrix* kyDenseMatrix::createPacked(int n)
{
    kyDenseMatrix* m = new kyDenseMatrix(0, 0);
    m->rows = n;
    m->cols = n;
    m->data.assign(static_cast<size_t>(packedCount(n < 0 ? 0 : n)), 0.0);
    return m;
}

bool kyDenseMatrix::writeToFile(QString fileName) const
{
    return kyMatrixFile::write(fileName, rows, cols, data.data(), elementCount());
}

bool kyDenseMatrix::writePackedToFile(QString fileName) const
{
    return kyMatrixFile::write(fileName, rows, -1, data.data(), elementCount());
}

bool kyDenseMatrix::readFromFile(QString fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char header[8];
    if (file.read(header, 8) != 8)
        return false;
    const int64_t want = elementCount() * 8;
    int64_t got = 0;
    char* dst = reinterpret_cast<char*>(data.data());
    while (got < want) {
        const qint64 r = file.read(dst + got, want - got);
        if (r <= 0)
            break;
        got += r;
    }
    return got == want;
}

void kyDenseMatrix::freeData()
{
    std::vector<double>().swap(data);
}

int compareInts(const int32_t* a, const int32_t* b)
{
    if (*a < *b)
        return -1;
    if (*a > *b)
        return 1;
    return 0;
}
