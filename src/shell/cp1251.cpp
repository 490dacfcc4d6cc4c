#include "shell/cp1251.h"

#include <array>
#include <cstdint>
#include <cstring>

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

// The same for the two-byte range (below U+0800), small enough to stay in the cache: all of
// Cyrillic is there.
const std::array<unsigned char, 0x800>& ReverseTable2() {
  static const auto table = [] {
    std::array<unsigned char, 0x800> t{};
    for (std::size_t cp = 0x80; cp < t.size(); ++cp) t[cp] = ReverseTable()[cp];
    return t;
  }();
  return table;
}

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
  // the input's length; ASCII and two-byte sequences (all of Cyrillic) take the short way, byte by
  // byte (word-wise tricks do not pay on text where words and blanks alternate).
  const std::size_t start = out.size();
  out.resize(start + utf8.size());
  char* o = out.data() + start;
  bool exact = true, missing = false;
  const auto& reverse = ReverseTable();
  const unsigned char* const reverse2 = ReverseTable2().data();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const e = p + utf8.size();
  while (p < e) {
    const unsigned char b = *p;
    if (b < 0x80) {
      // A run of ASCII in one tight loop.
      do {
        *o++ = static_cast<char>(*p++);
      } while (p < e && *p < 0x80);
      continue;
    }
    if (static_cast<unsigned>(b - 0xC2) < 0x1E && p + 1 < e) {  // a lead byte of two, C2..DF
      const unsigned next = p[1];
      if ((next & 0xC0) == 0x80) {
        const unsigned char c = reverse2[(static_cast<unsigned>(b) << 6) + next - 0x3080];
        *o++ = c ? static_cast<char>(c) : '?';
        missing |= c == 0;
        p += 2;
        continue;
      }
    }
    char32_t cp = 0;
    const std::size_t n =
        DecodeOne(utf8, static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(utf8.data())), cp);
    if (n == 0) {
      *o++ = '?';
      exact = false;
      ++p;
      continue;
    }
    p += n;
    if (cp < 0x10000 && reverse[cp] != 0) {
      *o++ = static_cast<char>(reverse[cp]);
    } else {
      *o++ = '?';
      exact = false;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return exact && !missing;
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

}  // namespace ambrel
