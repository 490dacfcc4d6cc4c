#pragma once
// Finding a byte in short runs of text (a line, a value), sixteen bytes at a time where the
// processor has SSE2 (every x86-64 one), eight at a time elsewhere. A library call per run
// costs more than the scan itself on the short lines of large files. Never reads past the end.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ambrel {

// 0x80 in every byte of the word that equals the byte c, 0 elsewhere (exact, no false hits).
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char c) {
  const std::uint64_t t = word ^ (0x0101010101010101ULL * c);
  return ~(((t & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | t | 0x7F7F7F7F7F7F7F7FULL);
}

// The first byte in [p, end) equal to a or to b, or end.
inline const char* FindEitherByte(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
    if (hits) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#else
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t hits = BytesEqual(word, static_cast<unsigned char>(a)) | BytesEqual(word, static_cast<unsigned char>(b));
    if (hits) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return p + __builtin_ctzll(hits) / 8;
#else
      return p + __builtin_clzll(hits) / 8;
#endif
    }
  }
#endif
  while (p < end && *p != a && *p != b) ++p;
  return p;
}

inline const char* FindByte(const char* p, const char* end, char c) { return FindEitherByte(p, end, c, c); }

}  // namespace ambrel
