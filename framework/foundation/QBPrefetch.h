#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace QB {

// Asks for every cache line an object of Size bytes may touch, ahead of its reading. An
// object seldom starts a line (the slabs' slots are of its own size), so its last bytes
// often lie one line beyond its size counted from its start: as many lines as the worst
// placement needs are fetched, unrolled, so the fetch costs no loop. A prefetch never
// faults, so the line past a well-placed object costs nothing but the request.
// A loop in the body, not a lambda over the lines: GCC finds a call that only prefetches
// without effect and drops it before it would inline it.
template <std::size_t Size>
Q_ALWAYS_INLINE void prefetchObject(const void* object)
{
    constexpr std::uintptr_t Line = 64;
    constexpr std::size_t Lines = (Size + Line - 1) / Line + 1;
    const auto* first = reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(object) & ~(Line - 1));
#pragma GCC unroll 16
    for (std::size_t line = 0; line < Lines; ++line)
        __builtin_prefetch(first + line * Line);
}

// Asks for the lines from first up to end: the part of an object a pass reads, where the
// whole object would ask for lines the pass never touches. A pass that reads a few fields
// of each of many objects is bound by how many lines it has in flight at once.
Q_ALWAYS_INLINE void prefetchBytes(const void* first, const void* end)
{
    constexpr std::uintptr_t Line = 64;
    for (std::uintptr_t line = reinterpret_cast<std::uintptr_t>(first) & ~(Line - 1);
         line < reinterpret_cast<std::uintptr_t>(end); line += Line)
        __builtin_prefetch(reinterpret_cast<const char*>(line));
}

} // namespace QB
