// Memory for everything the language allocates.
// Normally backed by the garbage collector; a build without it (used for the
// sanitizer runs) hands out plain zeroed memory and frees nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace tovan {

// The largest buffer one series (or one value read from a file, a server or
// a decompressor) may hold. Sizes that come from scripts, files or peers are
// checked against it, so an absurd or endless request is the script error
// no-memory instead of a failed allocation or an exhausted machine.
constexpr int64_t max_series_bytes = int64_t(1) << 31;

void memory_init();

// True when memory comes from the collector: a block may then hold several
// records, each reached by pointers into it, and a series buffer may sit in
// another record's block (growing it copies instead of reallocating).
#ifdef TOVAN_NO_GC
constexpr bool mem_collected = false;
#else
constexpr bool mem_collected = true;
#endif

// Called, with the size asked for, when an allocation fails; it must not
// return (the script layer raises no-memory from it). Without one the
// process ends.
using OutOfMemoryHandler = void (*)(size_t bytes);
void mem_set_out_of_memory_handler(OutOfMemoryHandler handler);

// Zeroed memory that may hold pointers to other collected blocks.
void* mem_alloc(size_t bytes);
// As mem_alloc, for a block that nothing holds by a pointer just past its
// end alone (whoever uses it keeps a pointer to its start or inside it), so
// the collector's byte past the end is not added and a block of whole
// granules takes no more.
void* mem_alloc_whole(size_t bytes);
// Memory that never holds collected pointers (text, bytes); not zeroed.
void* mem_alloc_atomic(size_t bytes);
// Grows a block from either allocator, keeping its kind; new bytes are zeroed
// for pointer blocks and undefined for atomic ones.
void* mem_realloc(void* block, size_t old_bytes, size_t new_bytes, bool atomic);
// Memory that is never reclaimed and is scanned for pointers (interned names,
// global tables).
void* mem_alloc_permanent(size_t bytes);

// Pauses and resumes collection (nested calls balance); start-up pauses it
// while it builds the library, nearly all of which stays live.
void mem_pause_collection();
void mem_resume_collection();

// Runs a full collection now.
void mem_collect();
// Bytes currently in the collected heap (0 without the collector).
size_t mem_heap_size();

// Constructs a T in collected memory. T's destructor never runs, so T must
// not own memory outside the collector.
template <class T, class... Args> T* gc_new(Args&&... args) {
    return new (mem_alloc(sizeof(T))) T(std::forward<Args>(args)...);
}

// Standard allocator over collected memory, for containers holding collected
// pointers.
template <class T> struct GcAllocator {
    using value_type = T;
    GcAllocator() = default;
    template <class U> GcAllocator(const GcAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(mem_alloc(n * sizeof(T))); }
    void deallocate(T*, size_t) {}
    template <class U> bool operator==(const GcAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const GcAllocator<U>&) const { return false; }
};

} // namespace tovan
