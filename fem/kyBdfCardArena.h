#pragma once
// Memory for the card objects of one reader: large blocks handed out in
// order, so that a deck of a million cards costs a few hundred allocations
// instead of a million. The arena does not know the objects it holds: its
// owner destroys them before it releases the blocks.

#include <cstddef>
#include <vector>

class kyBdfCardArena
{
public:
    kyBdfCardArena() = default;
    ~kyBdfCardArena();

    // Room for an object of the given size, aligned to 16 bytes.
    void* allocate(std::size_t bytes)
    {
        bytes = (bytes + 15) & ~std::size_t(15);
        if (std::size_t(m_end - m_next) < bytes)
            newBlock(bytes);
        void* p = m_next;
        m_next += bytes;
        return p;
    }

    // Gives every block back; the objects in them must be destroyed first.
    void release();

    kyBdfCardArena(const kyBdfCardArena&) = delete;
    kyBdfCardArena& operator=(const kyBdfCardArena&) = delete;

private:
    void newBlock(std::size_t bytes);

    std::vector<char*> m_blocks;
    char* m_next = nullptr;
    char* m_end = nullptr;
};
