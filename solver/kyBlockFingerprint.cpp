/*
 * Hashes the bit patterns of the entries, not their values, so 0.0 and -0.0 differ; blocks and
 * rows must come in order.
 */
#include "kyBlockFingerprint.h"

#include <cstring>

kyBlockFingerprint::kyBlockFingerprint(const std::vector<int>& blockSizes)
{
    mix(blockSizes.size());
}

void kyBlockFingerprint::beginBlock(int64_t s)
{
    mix(static_cast<uint64_t>(s));
}

void kyBlockFingerprint::addRow(const double* row, int64_t r, int64_t cols)
{
    for (int64_t c = 0; c <= r && c < cols; ++c) {
        uint64_t bits;
        memcpy(&bits, row + c, 8);
        mix(bits);
    }
}
