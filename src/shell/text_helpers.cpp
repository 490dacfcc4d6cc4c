/*
 * Cleans, splits, pads and escapes strings, mostly as plain functions of their arguments. A name
 * takes one of two routes: text that fits Windows-1251 is converted, mapped through kNameByte and
 * converted back, while other text is walked one code point at a time, using the same table for
 * the characters that fit. Both routes put a space in place of a refused character and fall back
 * to kBlankName when only spaces remain. CleanNameCompact builds on that result.
 */
#include "shell/text_helpers.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <optional>

#include "shell/cp1251.h"

namespace ambrel {
namespace {

// Expects a Windows-1251 byte. On UTF-8 it would judge halves of letters: of the pair D0 90, the
// first byte (208) passes and the second (144) does not.
constexpr bool IsAllowedNameByte(unsigned char b) {
  if (b >= '0' && b <= '9') return true;
  if (b >= 'A' && b <= 'Z') return true;
  if (b >= 'a' && b <= 'z') return true;
  switch (b) {
    case ' ': case '#': case '(': case ')': case '+': case ',': case '-': case '.': case '=': case '_':
      return true;
    default:
      // Ё, ё and А..я of Windows-1251.
      return b == 168 || b == 184 || b >= 192;
  }
}

// What each byte becomes in a name: itself when allowed, a space otherwise.
constexpr std::array<char, 256> kNameByte = [] {
  std::array<char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = IsAllowedNameByte(static_cast<unsigned char>(i)) ? static_cast<char>(i) : ' ';
  return t;
}();

}  // namespace

std::string_view TrimControl(std::string_view text) {
  // The kept part is the half-open range b to e, empty when all is blank. The result points into
  // the caller's text and must not outlive it.
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

std::string ToOemText(std::string_view text) { return std::string(text); }

std::string ReplaceAllText(std::string_view text, std::string_view pattern, std::string_view replacement) {
  // An empty pattern would match at `pos` without moving it, and the loop would never end.
  if (pattern.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(pattern, pos);
    if (hit == std::string_view::npos) break;
    out.append(text, pos, hit - pos);
    out.append(replacement);
    // The search resumes after the match, so matches do not overlap: "aaa" with "aa" replaced by
    // "b" gives "ba".
    pos = hit + pattern.size();
  }
  out.append(text, pos);
  return out;
}

std::string RepeatChar(char32_t ch, int count) {
  std::string one;
  AppendUtf8(one, ch);
  std::string out;
  for (int i = 0; i < count; ++i) out += one;
  return out;
}

std::string PadLeftChar(char32_t ch, std::string_view text, int width) {
  const auto length = static_cast<long long>(Utf8Length(text));
  // "7" padded with '0' to width 3 needs 2 copies and gives "007". Text longer than the width
  // makes the count negative, which RepeatChar turns into nothing.
  std::string out = RepeatChar(ch, static_cast<int>(width - length));
  out.append(text);
  return out;
}

std::vector<std::string> SplitOnBlanks(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = std::min(text.find(' ', i), text.size());
    // In "a  b" the second blank is found at i itself, so no word is added there. Only the space
    // separates words; a tab stays inside one.
    if (end > i) words.emplace_back(text.substr(i, end - i));
    i = end + 1;
  }
  return words;
}

bool IsAllDigits(std::string_view text) {
  // Without this an empty text would pass the loop and count as a number.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

namespace {

// CleanName on Windows-1251 bytes, giving Windows-1251 bytes (for files in that code page).
std::string CleanNameBytes(std::string_view cp1251) {
  std::string out;
  CleanNameBytesInto(cp1251, out);
  return out;
}

}  // namespace

void CleanNameBytesInto(std::string_view cp1251, std::string& out) {
  const std::string_view trimmed = TrimControl(cp1251);
  // `out` is resized before the input is read, so `cp1251` must not view the memory of `out`.
  out.resize(trimmed.size());
  bool blank = true;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const char c = kNameByte[static_cast<unsigned char>(trimmed[i])];
    out[i] = c;
    blank &= c == ' ';
  }
  // Empty input also ends here, since `blank` starts true.
  if (blank) out.assign(kBlankName);
}

namespace {

// The length of the valid UTF-8 sequence at the start of `text` (0 for none) and its code point.
std::size_t Utf8At(std::string_view text, char32_t& cp) {
  // Reads the first byte unchecked, so `text` must not be empty.
  const auto b = static_cast<unsigned char>(text[0]);
  const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || n > text.size() || !IsValidUtf8(text.substr(0, n))) return 0;
  // The mask keeps the lead byte's payload bits. For C3 A9, n is 2 and the mask 0x1F: C3 gives 3,
  // then 3 << 6 | 0x29 is U+00E9.
  cp = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) cp = cp << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
  return n;
}

// A character Windows-1251 lacks that a name keeps: letters and signs of every script, but no
// separator, format or direction mark (U+2000..U+206F), private use, special or non-character.
bool KeptBeyondCodePage(char32_t cp) {
  // The 0xFFFE test drops the last two code points of every plane, such as U+1FFFE; the upper
  // bound drops the private-use planes 15 and 16.
  return cp >= 0xA0 && !(cp >= 0x2000 && cp <= 0x206F) && !(cp >= 0xE000 && cp <= 0xF8FF) &&
         !(cp >= 0xFFF0 && cp <= 0xFFFF) && !(cp >= 0xFDD0 && cp <= 0xFDEF) && (cp & 0xFFFE) != 0xFFFE && cp < 0xF0000;
}

}  // namespace

std::string CleanName(std::string_view text) {
  if (FitsCp1251(text)) return Cp1251ToUtf8(CleanNameBytes(Utf8ToCp1251(text)));
  // Characters the code page lacks (a title in Greek, "é" or Chinese) are kept as they are, and
  // every other character is cleaned as it always was.
  std::string out;
  const std::string_view trimmed = TrimControl(text);
  bool blank = true;
  for (std::size_t at = 0; at < trimmed.size();) {
    char32_t cp = 0;
    const std::size_t n = Utf8At(trimmed.substr(at), cp);
    if (n == 0) {
      out += ' ';
      // Skipping a single byte lets the next valid sequence be found right after a damaged one.
      ++at;
      continue;
    }
    const std::string_view one = trimmed.substr(at, n);
    if (FitsCp1251(one)) {
      // Index 0 is enough because one character that fits the code page is one byte there.
      const std::string cleaned =
          Cp1251ToUtf8(std::string(1, kNameByte[static_cast<unsigned char>(Utf8ToCp1251(one)[0])]));
      blank &= cleaned == " ";
      out += cleaned;
    } else if (KeptBeyondCodePage(cp)) {
      blank = false;
      out += one;
    } else {
      out += ' ';
    }
    at += n;
  }
  if (blank) return std::string(kBlankName);
  return out;
}

std::string CleanNameCompact(std::string_view text) {
  std::string s = CleanName(text);
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  // CleanName trims before it replaces, so refused characters at the ends leave spaces: "?Book?"
  // becomes " Book " and only here "Book".
  return std::string(TrimControl(out));
}

std::string BlankControlCharacters(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x20 || b == 0x7F) {
      out += ' ';
    } else if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      out += ' ';  // U+0080..U+009F
      // The two-byte character gives one blank; its second byte must be skipped or it would be
      // copied as a stray byte.
      ++i;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

std::string YearOf(std::string_view date) {
  for (std::size_t i = 0; i + 4 <= date.size(); ++i) {
    bool digits = true;
    for (std::size_t k = 0; k < 4 && digits; ++k) digits = date[i + k] >= '0' && date[i + k] <= '9';
    // A longer run of digits must not yield a year: in "20101" both 2010 and 0101 touch another
    // digit, so neither counts.
    const bool alone = (i == 0 || date[i - 1] < '0' || date[i - 1] > '9') &&
                       (i + 4 == date.size() || date[i + 4] < '0' || date[i + 4] > '9');
    if (digits && alone) return std::string(date.substr(i, 4));
  }
  return {};
}

void EscapeTabField(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '\\':
        // Escaping the backslash itself keeps a literal \t in a path from being read back as a
        // tab.
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

std::optional<std::string> UnescapeTabField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Steps to the letter after the backslash; a backslash at the very end has none, and the whole
    // field is refused.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::string LongTimeNow() { return LocalTimeNow("%X"); }

std::string LocalTimeNow(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[64];
  // strftime returns 0 when the result does not fit the 64 bytes with its NUL, which makes the
  // returned string empty.
  const std::size_t n = std::strftime(buf, sizeof buf, format, &local);
  return std::string(buf, n);
}

}  // namespace ambrel
