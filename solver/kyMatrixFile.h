#pragma once
// Checked access to the binary matrix file (int32 rows, int32 cols or -1,
// then the doubles): whole-file writes through a temporary file and a rename,
// and reads that trust a file only when its header and length match.

#include <QString>

#include <atomic>
#include <cstdint>

class QIODevice;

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
    // It asks the solve's Stop between pieces (kySolveStop::pulse); with
    // stoppable, a Stop seen ends it with false, data partly read.
    static bool readExact(const QString& fileName, int32_t rows, int32_t cols, double* data,
                          int64_t count, bool stoppable = false);

    // As write, for a writer on a thread of its own that its owner may call
    // off: the values go out in pieces, and once cancel is set the write
    // ends without touching fileName (false, nothing logged).
    static bool write(const QString& fileName, int32_t rows, int32_t cols, const double* data,
                      int64_t count, const std::atomic<bool>& cancel);

    // Writes raw bytes through a temporary file and a rename; failures as above.
    static bool writeBytes(const QString& fileName, const char* bytes, int64_t size);

    // Reads size bytes from dev in pieces, between which the thread that runs
    // a solve keeps its window current (kySolveStop::pulse). False on a short
    // read, and after a piece when that thread has seen a Stop
    // (kySolveStop::seen: the caller drops what it read).
    static bool readPieces(QIODevice& dev, char* data, int64_t size);

    // Files that a background job of this process is writing: the readers
    // here (readHeader, readExact) wait until the job has cleared the name.
    static void markPending(const QString& fileName);
    static void clearPending(const QString& fileName);
    static void waitUntilWritten(const QString& fileName);
};
