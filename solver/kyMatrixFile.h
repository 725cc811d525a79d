#pragma once
// Checked access to the binary matrix file (int32 rows, int32 cols or -1,
// then the doubles): whole-file writes through a temporary file and a rename,
// and reads that trust a file only when its header and length match.

#include <QString>

#include <cstdint>

class kyMatrixFile
{
public:
    static void putHeader(char* dst, int32_t rows, int32_t cols);

    // Writes header and count doubles to a temporary file beside fileName and
    // renames it over fileName. False (and fileName untouched) on any failure,
    // a full disk included; the failure goes to the session log with the name.
    static bool write(const QString& fileName, int32_t rows, int32_t cols, const double* data,
                      int64_t count);

    // Reads the header. False when the file cannot be opened or is shorter
    // than 8 bytes; fileSize receives the size in bytes.
    static bool readHeader(const QString& fileName, int32_t& rows, int32_t& cols,
                           int64_t& fileSize);

    // Reads count doubles when the header is (rows, cols) and the file is
    // exactly 8 + 8 * count bytes long; otherwise returns false and leaves
    // data unchanged (an I/O error during the read may leave it partly read).
    static bool readExact(const QString& fileName, int32_t rows, int32_t cols, double* data,
                          int64_t count);

    // Writes raw bytes through a temporary file and a rename; failures as above.
    static bool writeBytes(const QString& fileName, const char* bytes, int64_t size);
};
