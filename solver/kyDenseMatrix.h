#pragma once
// The one matrix record of the solvers: a stiffness block, the dual and
// relative matrices, the inverse factor and the packed Cholesky factor.
//
// Full storage: data holds rows * cols doubles, row-major, element (i, j) at
// data[i * cols + j].
// Packed triangular storage (Cholesky factors): rows = n and n(n+3)/2 doubles;
// entry (r, c), c <= r, at data[r(r+1)/2 + c]; the n doubles after the last
// row are room for one working row of n entries at n(n+1)/2.
//
// Binary file: int32 rows, int32 cols (-1 for a packed factor), then the
// doubles in memory order; little-endian, nothing else.

#include <QString>

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Memory of the matrix data. Arrays from 1 MB on are 2 MB aligned, rounded
// up to whole 2 MB pages where that adds at most a quarter, and laid on huge
// pages where the system grants them: their first touch then costs one page fault per 2 MB
// instead of one per 4 kB (most of the cost of a new array where page
// faults are slow: virtual machines, busy hosts). Smaller ones come from
// operator new. Released large arrays are kept for reuse by later ones of
// about the same size (their first touch then costs nothing), within a
// bound: at most an eighth of the memory (1 GB at most), and never more
// than the program last had in use at once. The contents of a reused array
// are whatever it held.
void* kyAllocateArray(size_t bytes);
void kyReleaseArray(void* p, size_t bytes) noexcept;
// Returns the kept arrays to the system.
void kyReleaseCachedArrays() noexcept;
// Bytes of the kept arrays.
size_t kyCachedArrayBytes();

class kyStopFlag;

class kyDenseMatrix
{
public:
    // Allocator of the data: resize() without a value leaves new elements
    // unwritten (no zero fill); every other way of sizing (assign, resize
    // with a value, the constructor) writes them as usual.
    template <class T>
    struct NoFillAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = NoFillAllocator<U>;
        };
        NoFillAllocator() noexcept = default;
        T* allocate(size_t n)
        {
            if (n > size_t(-1) / sizeof(T))
                throw std::bad_alloc();
            return static_cast<T*>(kyAllocateArray(n * sizeof(T)));
        }
        void deallocate(T* p, size_t n) noexcept { kyReleaseArray(p, n * sizeof(T)); }
        template <class U>
        NoFillAllocator(const NoFillAllocator<U>&) noexcept
        {
        }
        template <class U>
        void construct(U* p) noexcept
        {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    // The data vector. It converts to and from std::vector<double> (by copy)
    // and compares equal to one with the same values.
    class Storage : public std::vector<double, NoFillAllocator<double>>
    {
    public:
        using Base = std::vector<double, NoFillAllocator<double>>;
        using Base::Base;
        using Base::operator=;
        Storage() = default;
        Storage(const std::vector<double>& v) : Base(v.begin(), v.end()) {}
        Storage& operator=(const std::vector<double>& v)
        {
            assign(v.begin(), v.end());
            return *this;
        }
        operator std::vector<double>() const { return std::vector<double>(begin(), end()); }

        friend bool operator==(const Storage& a, const std::vector<double>& b)
        {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (!(a[i] == b[i]))
                    return false;
            return true;
        }
        friend bool operator==(const std::vector<double>& b, const Storage& a) { return a == b; }
        friend bool operator!=(const Storage& a, const std::vector<double>& b) { return !(a == b); }
        friend bool operator!=(const std::vector<double>& b, const Storage& a) { return !(a == b); }
        // Two data vectors: the base vector's comparison (without these,
        // clang finds the conversions to std::vector<double> as good).
        friend bool operator==(const Storage& a, const Storage& b)
        {
            return static_cast<const Base&>(a) == static_cast<const Base&>(b);
        }
        friend bool operator!=(const Storage& a, const Storage& b) { return !(a == b); }
    };

    // A zero matrix.
    kyDenseMatrix(int rows, int cols);
    ~kyDenseMatrix() = default;

    kyDenseMatrix(const kyDenseMatrix&) = default;
    kyDenseMatrix& operator=(const kyDenseMatrix&) = default;

    // A zero packed factor of order n: n(n+3)/2 doubles.
    static kyDenseMatrix* createPacked(int n);
    // The same two shapes with the doubles left unwritten, for a caller that
    // writes every one of them before anything reads them (a whole-file
    // read whose failure discards the matrix). Skips the zero fill, which
    // costs as much as the write that follows.
    static kyDenseMatrix* createForOverwrite(int rows, int cols);
    static kyDenseMatrix* createPackedForOverwrite(int n);
    // Number of doubles of a packed factor of order n (64-bit arithmetic).
    static int64_t packedCount(int64_t n) { return n * (n + 3) / 2; }
    // Position of packed entry (r, c) and of working row w.
    static int64_t packedIndex(int64_t r, int64_t c) { return r * (r + 1) / 2 + c; }

    // Writes rows, cols as stored, then the data. False when the file could
    // not be opened or not be written whole.
    bool writeToFile(QString fileName) const;
    // Reads a file of either kind into this matrix, which already has its size:
    // the two header integers are skipped and as many doubles as the matrix
    // holds are read. A file that cannot be opened leaves the matrix
    // unchanged; a short file leaves the doubles it did not reach unchanged.
    // False when the file could not be opened or was short.
    bool readFromFile(QString fileName);

    // v = count zeros; large arrays are laid on huge pages where the system
    // grants them.
    static void assignZeros(std::vector<double>& v, int64_t count);
    static void assignZeros(Storage& v, int64_t count);
    // The same for work that a Stop ends and whose caller drops what it
    // made: between the pieces the fill takes a Stop the solve saw into
    // stop, and ends at once when one is raised (false; v then holds fewer
    // zeros than asked).
    static bool assignZerosUnlessStopped(std::vector<double>& v, int64_t count, kyStopFlag& stop);
    static bool assignZerosUnlessStopped(Storage& v, int64_t count, kyStopFlag& stop);
    // v emptied with room for count doubles, on huge pages as above.
    static void reserveEmpty(std::vector<double>& v, int64_t count);
    static void reserveEmpty(Storage& v, int64_t count);

    // Releases the data; rows and cols keep their values.
    void freeData();

    int64_t elementCount() const { return static_cast<int64_t>(data.size()); }

    int rows = 0;
    int cols = 0;
    Storage data;
};

// Three-way comparison of two int32 for the standard library's sort
// (ascending): -1, 0 or 1.
int compareInts(const int32_t* a, const int32_t* b);
