#pragma once
// An allocator for byte buffers that may hold a whole upload or answer.
// Buffers of a few megabytes and more are mapped on their own and backed by
// transparent huge pages where the system allows it: filling a 256 MiB
// answer then takes a hundred page faults instead of sixty thousand, which
// is most of the cost of holding it in memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <sys/mman.h>

namespace tracewell {

template <class T>
struct LargeAllocator {
    using value_type = T;

    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static constexpr std::size_t kThreshold = kHugePage;

    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kThreshold) return std::allocator<T>{}.allocate(n);
        const std::size_t length = round_up(bytes);
        // Map one huge page more than needed, then trim both ends so that the
        // buffer starts on a huge-page boundary.
        void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
        if (aligned > start) ::munmap(mapped, aligned - start);
        const std::size_t tail = (start + length + kHugePage) - (aligned + length);
        if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
        // Huge pages for the whole ones only: the last, partly used stretch
        // would otherwise cost a full huge page of memory for a few bytes.
        if (const std::size_t whole = bytes & ~(kHugePage - 1); whole > 0) {
            ::madvise(reinterpret_cast<void*>(aligned), whole, MADV_HUGEPAGE);
        }
        return reinterpret_cast<T*>(aligned);
    }

    void deallocate(T* pointer, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kThreshold) return std::allocator<T>{}.deallocate(pointer, n);
        ::munmap(pointer, round_up(bytes));
    }

    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }

private:
    static std::size_t round_up(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
};

}  // namespace tracewell
