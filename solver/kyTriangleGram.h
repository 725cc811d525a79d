#pragma once
// X = M'M for one or several lower-triangular matrices M at once (the
// flexibility K_b^-1 of each stiffness block from the block's inverse
// factor). The tiles of the upper triangles of all blocks are shared by one
// team of threads, each task packing the slices of M it reads: the whole
// team or, for small work or inside a parallel region, the calling thread
// alone. Blocks of several thousand, and all blocks on a single thread, go
// through the one-block product gramOfLowerTriangle instead.
//
// Each entry is summed in exactly the order of gramOfLowerTriangle
// (kyBlockCholesky.h): the same bits, whatever the thread count and however
// the blocks are grouped. Both triangles of X are written, exactly
// symmetric.

#include <cstdint>
#include <vector>

class kyStopFlag;

class kyTriangleGram
{
public:
    struct Block {
        int64_t s = 0;                     // order of M
        const double* const* rows = nullptr; // rows[l]: row l of M, columns 0 .. l read
        double* X = nullptr;               // s x s, row stride ldx
        int64_t ldx = 0;
    };

    // Computes every block's X with at most `threads` threads (the team
    // size of the parallel region; 1 runs on the calling thread). With a
    // stop flag, a Stop taken between tasks ends it (kyStopFlag: the
    // blocks are then unfinished).
    static void compute(const std::vector<Block>& blocks, int threads, kyStopFlag* stop = nullptr);

    // The threads compute() should get for these blocks under the current
    // OpenMP count: all of them when the work keeps a team busy and the
    // caller is not itself in a parallel region, else 1.
    static int teamFor(const std::vector<Block>& blocks);
};
