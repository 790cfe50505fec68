// Counts every global allocation of the dsp_bench binary, so the receive-chain benchmark can
// show that processing samples allocates nothing. Linked into dsp_bench only.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
// Replaces the global allocation operators with versions that count each request and then use the
// C heap. The new operators lead to one counting function, and the benchmark can read the total
// before and after a stretch of work to get its allocations. Direct calls of malloc are not
// counted.
std::atomic<std::uint64_t> new_calls{0};

// Returns null on failure and leaves it to the caller to throw or pass it on. A size of 0 becomes
// 1, since malloc(0) may return null and would look like a failure.
void *counted_alloc(std::size_t size, std::size_t align) {
    new_calls.fetch_add(1, std::memory_order_relaxed);
    if (size == 0)
        size = 1;
    // aligned_alloc gets a multiple of the alignment: 100 bytes aligned to 64 become 128.
    void *p = align > alignof(std::max_align_t)
                  ? std::aligned_alloc(align, (size + align - 1) / align * align)
                  : std::malloc(size);
    return p;
}
} // namespace

extern "C" std::uint64_t telvik_dsp_bench_new_calls() {
    return new_calls.load(std::memory_order_relaxed);
}

void *operator new(std::size_t size) {
    if (void *p = counted_alloc(size, 0))
        return p;
    throw std::bad_alloc();
}
// Forwards without counting, so an array is counted once.
void *operator new[](std::size_t size) {
    return operator new(size);
}
void *operator new(std::size_t size, std::align_val_t al) {
    if (void *p = counted_alloc(size, static_cast<std::size_t>(al)))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size, std::align_val_t al) {
    return operator new(size, al);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    return counted_alloc(size, 0);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return counted_alloc(size, 0);
}
// Both malloc and aligned_alloc memory is released by free, so the delete forms need neither size
// nor alignment.
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void *p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
