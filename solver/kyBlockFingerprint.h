#pragma once
// The 64-bit fingerprint that factor cache files are checked against: the
// block sizes, then the lower triangle of every block, row by row. Fed row
// by row, so a matrix streamed from a file gets the same value as one held
// in memory.

#include <cstdint>
#include <vector>

class kyBlockFingerprint
{
public:
    explicit kyBlockFingerprint(const std::vector<int>& blockSizes);
    // Starts the next block, of order s.
    void beginBlock(int64_t s);
    // Row r of the current block: its entries 0..r (those below cols).
    void addRow(const double* row, int64_t r, int64_t cols);
    uint64_t value() const { return m_h; }

private:
    void mix(uint64_t v)
    {
        m_h ^= v;
        m_h *= 1099511628211ull;
        m_h ^= m_h >> 29;
    }
    uint64_t m_h = 1469598103934665603ull;
};
