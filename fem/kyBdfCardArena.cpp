#include "kyBdfCardArena.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// One huge page of the x86-64 and arm64 kernels: a block aligned to it can be
// backed by one page, so that filling it faults once instead of 512 times.
constexpr std::size_t kBlockBytes = std::size_t(2) << 20;

// Blocks given back by the arenas of earlier reads, kept for the next read
// up to a limit (256 MB): a block taken from here is usually still backed by
// memory, a new one has to be faulted in and cleared by the kernel page by
// page. A kept block is marked free to the kernel, which takes its pages back
// only when memory runs short, so an idle process does not hold on to them.
constexpr std::size_t kMaxSpareBlocks = 128;

// Never destroyed: an arena may give its blocks back during the exit.
std::mutex& spareMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

std::vector<char*>& spareBlocks()
{
    static std::vector<char*>* blocks = new std::vector<char*>;
    return *blocks;
}

void* takeSpareBlock()
{
    std::lock_guard<std::mutex> lock(spareMutex());
    std::vector<char*>& spare = spareBlocks();
    if (spare.empty())
        return nullptr;
    char* block = spare.back();
    spare.pop_back();
    return block;
}

} // namespace

kyBdfCardArena::~kyBdfCardArena()
{
    release();
}

void kyBdfCardArena::release()
{
    if (!m_blocks.empty()) {
        std::lock_guard<std::mutex> lock(spareMutex());
        std::vector<char*>& spare = spareBlocks();
        for (std::size_t i = 0; i < m_blocks.size(); ++i) {
            if (m_sizes[i] == kBlockBytes && spare.size() < kMaxSpareBlocks) {
#if defined(__linux__) && defined(MADV_FREE)
                madvise(m_blocks[i], kBlockBytes, MADV_FREE);
#endif
                spare.push_back(m_blocks[i]);
            }
            else
                std::free(m_blocks[i]);
        }
    }
    m_blocks.clear();
    m_sizes.clear();
    m_next = nullptr;
    m_end = nullptr;
}

void kyBdfCardArena::newBlock(std::size_t bytes)
{
    const std::size_t size = (std::max(bytes, kBlockBytes) + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    void* block = size == kBlockBytes ? takeSpareBlock() : nullptr;
    if (!block) {
        if (posix_memalign(&block, kBlockBytes, size) != 0)
            throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // A hint only: where huge pages are off the block has ordinary pages.
        madvise(block, size, MADV_HUGEPAGE);
#endif
    }
    m_blocks.push_back(static_cast<char*>(block));
    m_sizes.push_back(size);
    m_next = static_cast<char*>(block);
    m_end = m_next + size;
}
