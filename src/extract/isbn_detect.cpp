#include "extract/isbn_detect.h"

#include <algorithm>

#include "shell/cp1251.h"
#include "shell/isbn_numbers.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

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

constexpr char kSmallKha = '\xF5';  // х

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsTen(char c) { return c == 'X' || c == 'x' || c == kCyrillicKha || c == kSmallKha; }

// A candidate (Windows-1251, upper case) cut to its beginning that is a valid ISBN, when its
// digits are not one as they stand.
std::string CheckedCandidate(const std::string& candidate) {
  std::string chars;
  std::vector<std::size_t> ends;  // where each ISBN character of the candidate ends
  for (std::size_t i = 0; i < candidate.size(); ++i) {
    const char c = candidate[i];
    if (!IsDigit(c) && !IsTen(c)) continue;
    chars += IsDigit(c) ? c : 'X';
    ends.push_back(i + 1);
  }
  if (IsIsbn10(chars) || IsIsbn13(chars)) return candidate;
  const std::size_t n = ValidIsbnPrefix(chars);
  return n == 0 ? candidate : candidate.substr(0, ends[n - 1]);
}

// The number OCR text has at `at`: its ISBN characters (OCR's letters for digits read as digits)
// and where each ends in the text, up to 20 of them, blanks and hyphens passed over.
struct OcrNumber {
  std::string chars;
  std::vector<std::size_t> ends;
  bool letters = false;  // some digit was a letter
};
OcrNumber ReadOcrNumber(const std::string& t, std::size_t at) {
  OcrNumber n;
  for (std::size_t i = at; i < t.size() && n.chars.size() < 20; ++i) {
    const char c = t[i];
    if (c == ' ' || c == '-') continue;
    if (IsDigit(c) || IsTen(c)) {
      n.chars += IsDigit(c) ? c : 'X';
    } else if (const char d = OcrMeantDigit(c)) {
      n.chars += d;
      n.letters = true;
    } else {
      break;
    }
    n.ends.push_back(i + 1);
  }
  return n;
}

// Where the number after the label that ends at `at` (upper-cased text) begins: the tail the
// detection drops after the word is passed over.
std::size_t AfterLabelTail(std::string_view upper, std::size_t at) {
  static const char* const kLabelTails[] = {"-13: ", "-10: ", "-13 ", "-10 ", "13 ", "10 ", ":13", ":10", ":"};
  for (const std::string_view tail : kLabelTails) {
    if (upper.substr(at).starts_with(tail)) return at + tail.size();
  }
  return at;
}

// What OCR reads for each letter of "ISBN" on worn pages (Windows-1251, upper case): the letter,
// digits and Cyrillic letters of the same shape. "15ВМ", "1SBN", "IЅВN" and "ISВN" are all labels.
constexpr std::string_view kLabelLookAlikes[4] = {
    "I1L|\xB2",       // I: 1, l, |, Cyrillic І
    "S5$\xBD",        // S: 5, $, Cyrillic Ѕ
    "B8\xC2",         // B: 8, Cyrillic В
    "N\xCC\xC8\xCD",  // N: Cyrillic М, И, Н
};

bool IsLetterOrDigit(unsigned char b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || b >= 0xC0; }

// Reads a misread "ISBN" as the word where a number that then begins with a valid ISBN follows
// it; nothing else changes, and a misread label before any other number stays as it is.
void RepairMisreadLabels(std::string& t) {
  const std::string upper = UpperCp1251Text(t);
  for (std::size_t i = 0; i + 4 <= upper.size(); ++i) {
    bool alike = true;
    for (std::size_t k = 0; k < 4 && alike; ++k)
      alike = kLabelLookAlikes[k].find(upper[i + k]) != std::string_view::npos;
    if (!alike || std::string_view(upper).substr(i, 4) == "ISBN") continue;
    // A label is a word of its own: no letter or digit right before or after it.
    if (i > 0 && IsLetterOrDigit(static_cast<unsigned char>(upper[i - 1]))) continue;
    if (i + 4 < upper.size() && IsLetterOrDigit(static_cast<unsigned char>(upper[i + 4]))) continue;
    if (ValidIsbnPrefix(ReadOcrNumber(t, AfterLabelTail(upper, i + 4)).chars) == 0) continue;
    t.replace(i, 4, "ISBN");
    i += 3;
  }
}

// Reads OCR's letters for digits as digits in the number after every "ISBN" of the text
// (Windows-1251, as printed), where the number then begins with a valid ISBN; only the letters
// inside that ISBN change. The label the detection drops after the word is passed over first.
void RepairOcrDigits(std::string& t) {
  RepairMisreadLabels(t);
  const std::string upper = UpperCp1251Text(t);
  for (std::size_t at = upper.find("ISBN"); at != std::string::npos; at = upper.find("ISBN", at)) {
    at = AfterLabelTail(upper, at + 4);
    const OcrNumber number = ReadOcrNumber(t, at);
    const std::size_t n = number.letters ? ValidIsbnPrefix(number.chars) : 0;
    if (n == 0) continue;
    for (std::size_t i = at; i < number.ends[n - 1]; ++i) {
      if (const char d = OcrMeantDigit(t[i])) t[i] = d;
    }
  }
}

}  // namespace

std::vector<std::string> IsbnCandidates(std::string_view text, const IsbnOptions& options) {
  std::string t = Utf8ToCp1251(JoinTextLines(SplitTextLines(text)));
  if (options.repairOcrDigits) RepairOcrDigits(t);
  t = UpperCp1251Text(t);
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
    if (options.checkDigits && !candidate.empty()) candidate = CheckedCandidate(candidate);
    if (!candidate.empty()) candidates.push_back(Cp1251ToUtf8(candidate));
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next);
  }
  return candidates;
}

std::vector<std::string> SortUniqueLines(const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> keyed;  // (upper-cased, line)
  for (const std::string& line : lines) {
    std::string key = UpperCp1251Text(Utf8ToCp1251(line));
    auto it = std::lower_bound(keyed.begin(), keyed.end(), key, [](const auto& e, const std::string& k) { return e.first < k; });
    if (it != keyed.end() && it->first == key) continue;
    keyed.insert(it, {std::move(key), line});
  }
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& e : keyed) out.push_back(std::move(e.second));
  return out;
}

bool IsbnFromText(const std::string& textPath, const std::string& isbnPath, const IsbnOptions& options) {
  if (!FileExists(textPath)) return false;
  std::vector<std::string> lines = IsbnCandidates(LoadTextRetry(textPath), options);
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
