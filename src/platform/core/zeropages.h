// An allocator for large buffers that start all zero. Anonymous mappings
// and calloc hand out pages that are zero already; a vector that fills
// them with zeros again touches every page of a 25 MB bitmap up front.
// Its elements are left as the storage holds them, so a vector grown from
// empty (or into new storage) reads zero; one shrunk and grown again
// within its storage keeps what it held.
#pragma once

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace core {

template <class T>
struct ZeroPages {
    using value_type = T;

    ZeroPages() = default;
    template <class U>
    ZeroPages(const ZeroPages<U>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        const size_t cb = n * sizeof(T);
        if (cb >= MAP_BYTES) {
            void* p = mmap(nullptr, cb, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            // A new size brings new bitmaps, and their first writes took a
            // fault for every 4 KB (a quarter of the main thread's time
            // from a new size to the painted picture); in huge pages, where
            // the system has them, a fault clears 2 MB. A refusal changes
            // nothing.
            madvise(p, cb, MADV_HUGEPAGE);
            return static_cast<T*>(p);
        }
        void* p = std::calloc(n > 0 ? n : 1, sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, size_t n) noexcept
    {
        const size_t cb = n * sizeof(T);
        if (cb >= MAP_BYTES)
            munmap(p, cb);
        else
            std::free(p);
    }

    // New elements keep the zero of their storage.
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }

    template <class U>
    bool operator==(const ZeroPages<U>&) const noexcept
    {
        return true;
    }

private:
    // Below this calloc may reuse freed memory and clear it itself.
    static constexpr size_t MAP_BYTES = size_t{1} << 20;
};

}  // namespace core
