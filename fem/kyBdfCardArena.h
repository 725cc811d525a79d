#pragma once
// Memory for the card objects of one reader: large blocks handed out in
// order, so that a deck of a million cards costs a few hundred allocations
// instead of a million. The arena does not know the objects it holds: its
// owner destroys them before it releases the blocks.

#include <cstddef>
#include <cstdint>
#include <vector>

class kyBdfCardArena
{
public:
    kyBdfCardArena() = default;
    ~kyBdfCardArena();

    // Room for an object of the given size, aligned to align (a power of two
    // up to 16) bytes.
    void* allocate(std::size_t bytes, std::size_t align = 16)
    {
        std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(m_next) + align - 1) & ~std::uintptr_t(align - 1);
        if (!m_next || bytes > std::size_t(reinterpret_cast<std::uintptr_t>(m_end) - p)) {
            newBlock(bytes);
            p = reinterpret_cast<std::uintptr_t>(m_next);
        }
        m_next = reinterpret_cast<char*>(p + bytes);
        return reinterpret_cast<void*>(p);
    }

    // Gives every block back, keeping some for the arenas of later reads;
    // the objects in them must be destroyed first.
    void release();

    kyBdfCardArena(const kyBdfCardArena&) = delete;
    kyBdfCardArena& operator=(const kyBdfCardArena&) = delete;

private:
    void newBlock(std::size_t bytes);

    std::vector<char*> m_blocks;
    std::vector<std::size_t> m_sizes;
    char* m_next = nullptr;
    char* m_end = nullptr;
};
