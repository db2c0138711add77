#pragma once

#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QB {

// Writes the UTF-16 units' low bytes to out (size bytes) and tells whether every unit
// was ASCII, when those bytes are the text's UTF-8; otherwise out holds no meaning.
// The stored IDs, dates and most texts are ASCII: sixteen units a step, the last
// step overlapping the one before instead of a loop over the few units left.
inline bool narrowASCII(const char16_t* units, size_t size, char* out)
{
#if defined(__SSE2__)
    if (size >= 8) {
        __m128i all = _mm_setzero_si128();
        auto narrowSixteen = [&](size_t at) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at + 8));
            all = _mm_or_si128(all, _mm_or_si128(low, high));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(low, high));
        };
        auto narrowEight = [&](size_t at) {
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
            all = _mm_or_si128(all, eight);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(eight, eight));
        };
        if (size >= 16) {
            size_t at = 0;
            for (; at + 16 <= size; at += 16)
                narrowSixteen(at);
            if (at != size)
                narrowSixteen(size - 16);
        } else {
            narrowEight(0);
            narrowEight(size - 8);
        }
        // ASCII: no unit has a bit above the seventh.
        const __m128i above = _mm_and_si128(all, _mm_set1_epi16(short(0xFF80)));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    char16_t all = 0;
    for (size_t i = 0; i < size; ++i) {
        all |= units[i];
        out[i] = char(units[i]);
    }
    return all < 0x80;
}

} // namespace QB
