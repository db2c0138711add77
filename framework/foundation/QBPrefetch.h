#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace QB {

// Asks for every cache line an object of Size bytes may touch, ahead of its reading. An
// object seldom starts a line (the slabs' slots are of its own size), so its last bytes
// often lie one line beyond its size counted from its start: as many lines as the worst
// placement needs are fetched, unrolled, so the fetch costs no loop. A prefetch never
// faults, so the line past a well-placed object costs nothing but the request.
template <std::size_t Size>
Q_ALWAYS_INLINE void prefetchObject(const void* object)
{
    constexpr std::uintptr_t Line = 64;
    constexpr std::size_t Lines = (Size + Line - 1) / Line + 1;
    const auto first = reinterpret_cast<std::uintptr_t>(object) & ~(Line - 1);
    [&]<std::size_t... Index>(std::index_sequence<Index...>) {
        (__builtin_prefetch(reinterpret_cast<const void*>(first + Index * Line)), ...);
    }(std::make_index_sequence<Lines>());
}

} // namespace QB
