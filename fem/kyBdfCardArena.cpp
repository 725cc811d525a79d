#include "kyBdfCardArena.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// One huge page of the x86-64 and arm64 kernels: a block aligned to it can be
// backed by one page, so that filling it faults once instead of 512 times.
constexpr std::size_t kBlockBytes = std::size_t(2) << 20;

} // namespace

kyBdfCardArena::~kyBdfCardArena()
{
    release();
}

void kyBdfCardArena::release()
{
    for (char* block : m_blocks)
        std::free(block);
    m_blocks.clear();
    m_next = nullptr;
    m_end = nullptr;
}

void kyBdfCardArena::newBlock(std::size_t bytes)
{
    const std::size_t size = (std::max(bytes, kBlockBytes) + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    void* block = nullptr;
    if (posix_memalign(&block, kBlockBytes, size) != 0)
        throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A hint only: where huge pages are off the block has ordinary pages.
    madvise(block, size, MADV_HUGEPAGE);
#endif
    m_blocks.push_back(static_cast<char*>(block));
    m_next = static_cast<char*>(block);
    m_end = m_next + size;
}
