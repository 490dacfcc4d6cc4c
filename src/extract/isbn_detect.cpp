#include "extract/isbn_detect.h"

#include <algorithm>

#include "shell/cp1251.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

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

std::string UpperBytes(std::string_view cp1251) {
  std::string out(cp1251);
  for (char& c : out) c = static_cast<char>(UpperCp1251(static_cast<unsigned char>(c)));
  return out;
}

constexpr char kCyrillicKha = '\xD5';  // Х in Windows-1251

bool Accepted(char c) { return c == ' ' || c == '-' || (c >= '0' && c <= '9') || c == 'X' || c == kCyrillicKha; }

// A segment (Windows-1251, upper-cased) cleaned into a candidate; empty when too short.
std::string Candidate(std::string_view segment) {
  std::size_t n = 0;
  while (n < segment.size() && Accepted(segment[n])) ++n;
  std::string c(segment.substr(0, n));
  c = ReplaceAllText(c, "- ", "-");
  c = ReplaceAllText(c, " -", "-");
  c = ReplaceAllText(c, std::string("-") + kCyrillicKha, "-X");
  c = std::string(TrimControl(c));
  return c.size() < 9 ? std::string() : c;
}

}  // namespace

std::vector<std::string> IsbnCandidates(std::string_view text) {
  std::string t = UpperBytes(Utf8ToCp1251(JoinTextLines(SplitTextLines(text))));
  static const std::pair<const char*, const char*> kLabels[] = {
      {"ISBN-13 ", "ISBN"}, {"ISBN-10 ", "ISBN"}, {"ISBN-13: ", "ISBN"}, {"ISBN-10: ", "ISBN"}, {"ISBN13 ", "ISBN"},
      {"ISBN10 ", "ISBN"},  {"ISBN:13", "ISBN"},  {"ISBN:10", "ISBN"},   {"ISBN:", "ISBN"}};
  for (const auto& [from, to] : kLabels) t = ReplaceAllText(t, from, to);

  std::vector<std::string> candidates;
  std::string_view rest(t);
  for (std::size_t at; !rest.empty() && (at = rest.find("ISBN")) != std::string_view::npos;) {
    rest.remove_prefix(at + 4);
    const std::size_t next = rest.find("ISBN");
    const std::string_view segment = rest.substr(0, next);
    std::string candidate = Candidate(ReplaceAllText(segment, "\r\n", " "));
    if (!candidate.empty()) candidates.push_back(Cp1251ToUtf8(candidate));
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next);
  }
  return candidates;
}

std::vector<std::string> SortUniqueLines(const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> keyed;  // (upper-cased, line)
  for (const std::string& line : lines) {
    std::string key = UpperBytes(Utf8ToCp1251(line));
    auto it = std::lower_bound(keyed.begin(), keyed.end(), key, [](const auto& e, const std::string& k) { return e.first < k; });
    if (it != keyed.end() && it->first == key) continue;
    keyed.insert(it, {std::move(key), line});
  }
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& e : keyed) out.push_back(std::move(e.second));
  return out;
}

bool IsbnFromText(const std::string& textPath, const std::string& isbnPath) {
  if (!FileExists(textPath)) return false;
  std::vector<std::string> lines = IsbnCandidates(LoadTextRetry(textPath));
  if (FileExists(isbnPath)) {
    for (std::string& line : SplitTextLines(LoadTextRetry(isbnPath))) {
      if (!line.empty()) lines.push_back(std::move(line));
    }
  }
  lines = SortUniqueLines(lines);
  std::size_t characters = 0;
  for (const auto& line : lines) characters += Utf8Length(line);
  if (lines.empty() || characters <= 8) return false;
  return SaveTextRetry(JoinTextLines(lines), isbnPath);
}

}  // namespace ambrel
