#pragma once

#include <cstddef>

// The allocator's settings for the whole program, applied once at start-up by
// the program's main (and by the benches', so that they measure what runs).
//
// Opening a document makes an object and a few texts per row (some 500 bytes a
// row), and its working copies, imports and reopenings make them all again.
// glibc hands freed memory at the top of its heap back to the system as soon as
// more than 128 KB is free there, so each of those pays for fresh pages once
// more: a page fault and a zeroed page per 4 KB, most of the cost of reading a
// large document. Freed memory is kept for reuse up to an eighth of the
// machine's memory (64 MB to 1 GB); blocks of up to 128 MB come from the heap too
// (glibc's adaptive setting stops at 32 MB), so that the registry's table and the
// lists of a large document are reused rather than mapped afresh each time: a tree
// view's row items for a million rows grow to 64 MB, and each account shown would
// otherwise fault that in again.
// A first load still meets fresh pages: QBPagePrefaulter has them made resident
// beside it. The object slabs' emptied regions are kept as well, within half that
// (QBObjectSlab::keepEmptyRegions).
//
// Every thread allocates from that one heap. glibc would give each worker an arena of
// its own, and what one thread frees only that arena's next blocks can reuse: an
// import reads its statement and makes its transactions on a worker, then commits and
// saves on the main thread, which would take fresh memory while the worker's freed
// statement lay idle (a fifth more at the import's peak). The program's threads seldom
// allocate at the same moment, and most blocks come from each thread's own cache, with
// no lock.
class QBProcessMemory {
public:
    static void applyProgramDefaults();

    // The free memory kept for reuse on a machine of that much memory.
    static size_t keptFreeMemoryFor(size_t physicalMemory);
    // What applyProgramDefaults() set the heap to keep: 0 before it ran, or
    // where the allocator is not glibc's.
    static size_t keptFreeMemory();
    static constexpr size_t HeapBlockLimit = size_t(128) << 20;
};
