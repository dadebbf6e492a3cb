// Collector-backed allocation, or plain allocation when built without it.
#include "platform/Memory.h"

#include <cstdlib>
#include <cstring>

namespace tovan {

namespace {

OutOfMemoryHandler out_of_memory = nullptr;

// A failed allocation goes to the handler, which raises; only without one
// does the process end.
void* checked(void* p, size_t bytes) {
    if (!p) {
        if (out_of_memory) out_of_memory(bytes);
        std::abort();
    }
    return p;
}

} // namespace

void mem_set_out_of_memory_handler(OutOfMemoryHandler handler) { out_of_memory = handler; }

} // namespace tovan

#ifdef TOVAN_NO_GC
namespace tovan {

void memory_init() {}

void* mem_alloc(size_t bytes) { return checked(std::calloc(1, bytes ? bytes : 1), bytes); }
void* mem_alloc_atomic(size_t bytes) { return checked(std::malloc(bytes ? bytes : 1), bytes); }
void* mem_alloc_whole(size_t bytes) { return mem_alloc(bytes); }
void* mem_alloc_permanent(size_t bytes) { return mem_alloc(bytes); }

void* mem_realloc(void* block, size_t old_bytes, size_t new_bytes, bool atomic) {
    void* p = checked(std::realloc(block, new_bytes ? new_bytes : 1), new_bytes);
    if (!atomic && new_bytes > old_bytes) {
        std::memset(static_cast<char*>(p) + old_bytes, 0, new_bytes - old_bytes);
    }
    return p;
}

void mem_collect() {}
size_t mem_heap_size() { return 0; }
void mem_pause_collection() {}
void mem_resume_collection() {}

} // namespace tovan
#else
#include <gc.h>
#include <gc/gc_inline.h>
#include <gc/gc_mark.h>
#include <sys/mman.h>

#include <cstdint>

namespace tovan {

namespace {

// Small scanned objects come from free lists of our own, refilled from the
// collector a batch at a time: taking one is a pop instead of a call into
// the collector. Only the interpreter's thread allocates collected memory.
// The lists live in static storage, which the collector scans.
void* g_small[GC_TINY_FREELISTS];
size_t g_extra_byte = 1; // the collector's byte past each object, set at start-up

// Blocks that fill whole granules come from a kind of their own. The
// collector leaves the last word of an ordinary object unscanned where it
// keeps a byte past each object, and in such a block that word holds data
// (the last cell's pointer): this kind scans every word.
void* g_whole[GC_TINY_FREELISTS];
unsigned g_whole_kind = 0;

// Large buffers (file contents, big strings: 16 MB and more) ask for huge
// pages. First touching one can cost more than the small pages it replaces
// where the host backs memory lazily (see memory_init), but for a buffer
// that size the pages saved win in most runs: reading and writing a 100 MB
// file took 0.27 s against 0.32 s, with the odd slower run.
void advise_huge_pages(void* block, size_t bytes) {
    constexpr size_t huge = 2u * 1024 * 1024;
    if (bytes < 8 * huge) return;
    uintptr_t start = (reinterpret_cast<uintptr_t>(block) + huge - 1) & ~(huge - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(huge - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

} // namespace

void memory_init() {
    // A collection of the empty heap at start-up finds nothing to free.
    GC_set_dont_precollect(1);
    GC_INIT();
    // Start-up allocates a few megabytes at once; a heap that starts at that
    // size spares the collections a small heap would run while growing.
    GC_expand_hp(16u * 1024 * 1024);
    // The heap asks for no huge pages. Where the host hands them out from
    // memory it has not backed yet (a virtual machine that returns free
    // memory to its host), first touching one costs several times the small
    // pages it replaces, and whether a run gets such pages varies from run
    // to run: a program that builds many objects took anywhere from 0.6 to
    // 3 times its usual time. Small pages cost the same every run; only
    // large buffers ask for huge ones (advise_huge_pages).
    // Collect a little less often than the default: programs that keep many
    // small objects alive spend less time re-marking them.
    GC_set_free_space_divisor(2);
    // A failed allocation returns null, quietly; the caller raises, after the
    // collector has let go of its lock.
    GC_set_oom_fn([](size_t) -> void* { return nullptr; });
    GC_set_warn_proc([](char*, GC_word) {});
    g_extra_byte = GC_get_all_interior_pointers() ? 1 : 0;
    g_whole_kind = GC_new_kind(GC_new_free_list(), GC_DS_LENGTH, 1, 1);
}

void* mem_alloc(size_t bytes) {
    if (bytes == 0) bytes = 1;
    // Sized as the collector sizes an object itself, the extra byte that
    // lets a pointer just past the end keep it alive included.
    size_t granules = (bytes + g_extra_byte + GC_GRANULE_BYTES - 1) / GC_GRANULE_BYTES;
    void* p;
    GC_FAST_MALLOC_GRANS(p, granules, g_small, 0, GC_I_NORMAL, GC_MALLOC(bytes), *static_cast<void**>(p) = nullptr);
    return checked(p, bytes);
}

void* mem_alloc_whole(size_t bytes) {
    size_t granules = (bytes + GC_GRANULE_BYTES - 1) / GC_GRANULE_BYTES;
    if (granules == 0) granules = 1;
    // The collector's own call, asked for one byte less than the granules,
    // adds its byte and lands in the same size.
    const size_t asked = granules * GC_GRANULE_BYTES - g_extra_byte;
    void* p;
    GC_FAST_MALLOC_GRANS(p, granules, g_whole, 0, g_whole_kind, GC_generic_malloc(asked, static_cast<int>(g_whole_kind)),
                         *static_cast<void**>(p) = nullptr);
    return checked(p, bytes);
}
void* mem_alloc_atomic(size_t bytes) {
    void* p = checked(GC_MALLOC_ATOMIC(bytes ? bytes : 1), bytes);
    advise_huge_pages(p, bytes);
    return p;
}
void* mem_alloc_permanent(size_t bytes) {
    return checked(GC_MALLOC_UNCOLLECTABLE(bytes ? bytes : 1), bytes);
}

void* mem_realloc(void* block, size_t old_bytes, size_t new_bytes, bool atomic) {
    void* p = atomic ? mem_alloc_atomic(new_bytes) : mem_alloc(new_bytes);
    if (block) {
        std::memcpy(p, block, old_bytes < new_bytes ? old_bytes : new_bytes);
    }
    return p;
}

void mem_collect() { GC_gcollect(); }
void mem_pause_collection() { GC_disable(); }
void mem_resume_collection() { GC_enable(); }
size_t mem_heap_size() { return GC_get_heap_size(); }

} // namespace tovan
#endif
