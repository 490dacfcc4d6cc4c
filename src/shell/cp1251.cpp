#include "shell/cp1251.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ambrel {
namespace {

// Code points of the bytes 0x80..0xFF. 0x98 has no character in Windows-1251; like the
// Windows converter we map it to U+0098 so that every byte survives a round trip.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Decodes one UTF-8 sequence at `i`. Returns the number of bytes used, or 0 when the bytes
// there are not a valid sequence.
std::size_t DecodeOne(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Windows-1251 byte of every code point below U+10000 (0 where there is none); converting
// millions of base lines makes a direct table worth its 64 KiB.
const std::array<unsigned char, 0x10000>& ReverseTable() {
  static const auto table = [] {
    std::array<unsigned char, 0x10000> t{};
    for (std::size_t i = 0; i < kHigh.size(); ++i) t[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    return t;
  }();
  return table;
}

constexpr std::array<unsigned char, 0x800> MakeTwoByteTable() {
  std::array<unsigned char, 0x800> t{};
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] < t.size()) t[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
  }
  return t;
}

// Capital letters of Windows-1251 for case-insensitive work: Latin, Cyrillic and the
// Cyrillic letters outside А..я (Ё, Ђ, Ѓ, Є, Ѕ, І, Ї, Ј, Љ, Њ, Ћ, Ќ, Ў, Џ, Ґ).
unsigned char UpperCp1251(unsigned char b) {
  if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 32);
  if (b >= 0xE0) return static_cast<unsigned char>(b - 32);
  switch (b) {
    case 0xB8: return 0xA8;  // ё
    case 0x90: return 0x80;  // ђ
    case 0x83: return 0x81;  // ѓ
    case 0xBA: return 0xAA;  // є
    case 0xBE: return 0xBD;  // ѕ
    case 0xB3: return 0xB2;  // і
    case 0xBF: return 0xAF;  // ї
    case 0xBC: return 0xA3;  // ј
    case 0x9A: return 0x8A;  // љ
    case 0x9C: return 0x8C;  // њ
    case 0x9E: return 0x8E;  // ћ
    case 0x9D: return 0x8D;  // ќ
    case 0xA2: return 0xA1;  // ў
    case 0x9F: return 0x8F;  // џ
    case 0xB4: return 0xA5;  // ґ
    default: return b;
  }
}

}  // namespace

std::string UpperCp1251Text(std::string_view cp1251) {
  std::string out(cp1251);
  for (char& c : out) c = static_cast<char>(UpperCp1251(static_cast<unsigned char>(c)));
  return out;
}

namespace {

// The Windows-1251 byte of every code point below U+0800 (0 where there is none): all of
// Cyrillic is there, in two-byte UTF-8 sequences.
constexpr std::array<unsigned char, 0x800> kOfTwoByte = MakeTwoByteTable();

// Converts the character at p (p < e) to one byte at o: "?" when Windows-1251 lacks it, and
// for each byte that starts no valid sequence. Returns where the next character starts.
inline const unsigned char* ConvertOne(const unsigned char* p, const unsigned char* e, char*& o, bool& exact) {
  const unsigned b = *p;
  if (b < 0x80) {
    *o++ = static_cast<char>(b);
    return p + 1;
  }
  if (b - 0xC2u < 0x1Eu && p + 1 < e && (p[1] & 0xC0u) == 0x80u) {  // two bytes, lead C2..DF
    const unsigned char c = kOfTwoByte[((b & 0x1Fu) << 6) | (p[1] & 0x3Fu)];
    exact &= c != 0;
    *o++ = c ? static_cast<char>(c) : '?';
    return p + 2;
  }
  const std::string_view rest(reinterpret_cast<const char*>(p), static_cast<std::size_t>(e - p));
  char32_t cp = 0;
  const std::size_t n = DecodeOne(rest, 0, cp);
  const unsigned char c = n != 0 && cp < 0x10000 ? ReverseTable()[cp] : 0;
  exact &= c != 0;
  *o++ = c ? static_cast<char>(c) : '?';
  return p + (n == 0 ? 1 : n);
}

char* ConvertScalar(const unsigned char* p, const unsigned char* e, char* o, bool& exact) {
  while (p < e) p = ConvertOne(p, e, o, exact);
  return o;
}

#if defined(__x86_64__)
// Sixteen bytes at a time with SSSE3 (nearly every x86-64 processor has it; the others take the
// scalar way): a block of ASCII is copied whole; a block of ASCII and the usual Cyrillic letters
// (А..я, Ё, ё: two bytes D0/D1 and one of 80..BF) is converted in registers, the lead bytes
// squeezed out with a shuffle; any other block goes character by character. Every store stays
// within the 16 bytes read, so the output needs no more room than the input.

// For each set of bytes to keep out of eight: the shuffle that gathers them to the front, and
// how many there are.
struct KeepTables {
  unsigned char shuffle[256][8];
  unsigned char count[256];
};
constexpr KeepTables MakeKeepTables() {
  KeepTables t{};
  for (unsigned keep = 0; keep < 256; ++keep) {
    unsigned n = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (keep & (1u << i)) t.shuffle[keep][n++] = static_cast<unsigned char>(i);
    }
    for (unsigned i = n; i < 8; ++i) t.shuffle[keep][i] = 0x80;  // zero, overwritten later
    t.count[keep] = static_cast<unsigned char>(n);
  }
  return t;
}
constexpr KeepTables kKeep = MakeKeepTables();

__attribute__((target("ssse3"))) char* ConvertSsse3(const unsigned char* p, const unsigned char* e, char* o,
                                                    bool& exact) {
  auto set = [](int c) { return _mm_set1_epi8(static_cast<char>(c)); };
  const __m128i leadBits = set(0xFE), lead = set(0xD0), contBits = set(0xC0), cont = set(0x80);
  const __m128i one = set(0x01), low6 = set(0x3F), sixth = set(0x40);
  const __m128i below = set(0x0F), above = set(0x50), yo = set(0x01), smallYo = set(0x51);
  const __m128i toCp1251 = set(0xB0), yoByte = set(0xA8), smallYoByte = set(0xB8);
  while (e - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (high == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      o += 16;
      p += 16;
      continue;
    }
    unsigned leads = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, leadBits), lead)));
    const __m128i isCont = _mm_cmpeq_epi8(_mm_and_si128(v, contBits), cont);
    const unsigned conts = static_cast<unsigned>(_mm_movemask_epi8(isCont));
    unsigned take = 16;
    if (leads & 0x8000u) {  // a pair cut by the block's end: the next block starts with it
      leads &= 0x7FFFu;
      high &= 0x7FFFu;
      take = 15;
    }
    if ((leads | conts) == high && conts == (leads << 1)) {
      // Where a continuation byte stands: its letter's place in U+0400..U+047F.
      const __m128i leadLow = _mm_cmpeq_epi8(_mm_and_si128(_mm_slli_si128(v, 1), one), one);
      const __m128i index = _mm_or_si128(_mm_and_si128(leadLow, sixth), _mm_and_si128(v, low6));
      const __m128i isYo = _mm_cmpeq_epi8(index, yo), isSmallYo = _mm_cmpeq_epi8(index, smallYo);
      const __m128i usual = _mm_and_si128(_mm_cmpgt_epi8(index, below), _mm_cmpgt_epi8(above, index));
      const unsigned known = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(usual, _mm_or_si128(isYo, isSmallYo))));
      if ((known & conts) == conts) {
        // А..я are U+0410..U+044F, 0xC0..0xFF here; Ё and ё stand apart.
        __m128i letter = _mm_and_si128(usual, _mm_add_epi8(index, toCp1251));
        letter = _mm_or_si128(letter, _mm_or_si128(_mm_and_si128(isYo, yoByte), _mm_and_si128(isSmallYo, smallYoByte)));
        const __m128i bytes = _mm_or_si128(_mm_and_si128(isCont, letter), _mm_andnot_si128(isCont, v));
        const unsigned keep = ~leads & ((1u << take) - 1);
        const unsigned keepLow = keep & 0xFFu, keepHigh = keep >> 8;
        auto shuffle = [](unsigned k) {
          return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeep.shuffle[k]));
        };
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(bytes, shuffle(keepLow)));
        o += kKeep.count[keepLow];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(_mm_srli_si128(bytes, 8), shuffle(keepHigh)));
        o += kKeep.count[keepHigh];
        p += take;
        continue;
      }
    }
    // Anything else, character by character to the end of the block (a character may run over).
    for (const unsigned char* const end = p + 16; p < end;) p = ConvertOne(p, e, o, exact);
  }
  return ConvertScalar(p, e, o, exact);
}

const bool kHaveSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
#endif

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendCp1251AsUtf8(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      AppendUtf8(out, kHigh[b - 0x80]);
    }
  }
}

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  AppendCp1251AsUtf8(out, bytes);
  return out;
}

bool AppendUtf8AsCp1251(std::string& out, std::string_view utf8) {
  // Every character takes at least one byte in UTF-8 and exactly one here, so the output fits in
  // the input's length.
  const std::size_t start = out.size();
  out.resize(start + utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const e = p + utf8.size();
  bool exact = true;
#if defined(__x86_64__)
  char* const o = kHaveSsse3 ? ConvertSsse3(p, e, out.data() + start, exact) : ConvertScalar(p, e, out.data() + start, exact);
#else
  char* const o = ConvertScalar(p, e, out.data() + start, exact);
#endif
  out.resize(static_cast<std::size_t>(o - out.data()));
  return exact;
}

std::string Utf8ToCp1251Plain(std::string_view utf8, bool* lossless) {
  std::string out(utf8.size(), '\0');
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  bool exact = true;
  char* const o = ConvertScalar(p, p + utf8.size(), out.data(), exact);
  out.resize(static_cast<std::size_t>(o - out.data()));
  if (lossless) *lossless = exact;
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8, bool* lossless) {
  std::string out;
  const bool exact = AppendUtf8AsCp1251(out, utf8);
  if (lossless) *lossless = exact;
  return out;
}

bool FitsCp1251(std::string_view utf8) {
  bool lossless = true;
  Utf8ToCp1251(utf8, &lossless);
  return lossless;
}

std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t i) {
  char32_t cp = 0;
  return DecodeOne(bytes, i, cp);
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const std::size_t n = DecodeOne(bytes, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const std::size_t n = DecodeOne(utf8, i, cp);
    i += n == 0 ? 1 : n;
    ++count;
  }
  return count;
}

std::string ValidUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = Utf8SequenceAt(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace ambrel
