#include "extract/paper_ids.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <unordered_set>

#include "shell/satellites.h"
#include "shell/text_codec.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the text has `word` at `at` without regard to ASCII case.
bool HasAt(std::string_view text, std::size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return at;
}

// The characters a DOI's suffix is made of (Crossref's advice, and the brackets of old ones).
bool InSuffix(char c) {
  return IsLetter(c) || IsDigit(c) || std::string_view("-._;()/:<>[]").find(c) != std::string_view::npos;
}

// Punctuation after an identifier that belongs to the sentence: a full stop, a comma, a bracket
// that closes more than the identifier opened.
void TrimTrailing(std::string& id) {
  for (bool changed = true; changed && !id.empty();) {
    changed = false;
    const char last = id.back();
    if (last == '.' || last == ',' || last == ';' || last == ':') {
      id.pop_back();
      changed = true;
    } else if (last == ')' || last == ']') {
      const char open = last == ')' ? '(' : '[';
      if (std::count(id.begin(), id.end(), last) > std::count(id.begin(), id.end(), open)) {
        id.pop_back();
        changed = true;
      }
    }
  }
}

// A DOI at `at` ("10." and the rest); empty when none stands there.
std::string DoiAt(std::string_view text, std::size_t at) {
  if (!HasAt(text, at, "10.")) return {};
  std::size_t i = at + 3, digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (digits < 4 || digits > 9 || i >= text.size() || text[i] != '/') return {};
  std::string id(text.substr(at, i + 1 - at));
  ++i;
  for (;;) {
    while (i < text.size() && InSuffix(text[i])) id += text[i++];
    // Broken at a line end after "/" or "-": the line after goes on with it.
    if (i < text.size() && (text[i] == '\r' || text[i] == '\n') && !id.empty() &&
        (id.back() == '/' || id.back() == '-')) {
      std::size_t next = i;
      while (next < text.size() && (text[next] == '\r' || text[next] == '\n')) ++next;
      next = SkipBlanks(text, next);
      if (next < text.size() && InSuffix(text[next]) && next - i <= 4) {
        i = next;
        continue;
      }
    }
    break;
  }
  TrimTrailing(id);
  if (id.size() <= static_cast<std::size_t>(digits) + 4) return {};  // nothing after the "/"
  return id;
}

constexpr std::array<std::string_view, 37> kOldArchives = {
    "acc-phys", "adap-org", "alg-geom", "ao-sci",   "astro-ph", "atom-ph",  "bayes-an", "chao-dyn",
    "chem-ph",  "cmp-lg",   "comp-gas", "cond-mat", "cs",       "dg-ga",    "funct-an", "gr-qc",
    "hep-ex",   "hep-lat",  "hep-ph",   "hep-th",   "math",     "math-ph",  "mtrl-th",  "nlin",
    "nucl-ex",  "nucl-th",  "patt-sol", "physics",  "plasm-ph", "q-alg",    "q-bio",    "quant-ph",
    "solv-int", "supr-con", "q-fin",    "stat",     "econ"};

// A version after an identifier ("v5"), taken along.
std::size_t Version(std::string_view text, std::size_t i) {
  if (i + 1 < text.size() && text[i] == 'v' && IsDigit(text[i + 1])) {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  return i;
}

bool Month(std::string_view two) { return two >= "01" && two <= "12"; }

// An arXiv identifier at `at`, without the label; empty when none stands there.
std::string ArxivAt(std::string_view text, std::size_t at) {
  // New form: YYMM.NNNN, five digits from 1501 on.
  std::size_t i = at;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i - at == 4 && i < text.size() && text[i] == '.') {
    const std::string_view yymm = text.substr(at, 4);
    std::size_t j = i + 1;
    while (j < text.size() && IsDigit(text[j])) ++j;
    const std::size_t number = j - i - 1;
    const bool late = yymm >= "1501";
    if (yymm >= "0704" && Month(yymm.substr(2)) && number == (late ? 5u : 4u) &&
        !(j < text.size() && (IsLetter(text[j]) && text[j] != 'v'))) {
      j = Version(text, j);
      return std::string(text.substr(at, j - at));
    }
    return {};
  }
  // Old form: archive[.XX]/YYMMNNN.
  for (const std::string_view archive : kOldArchives) {
    if (!HasAt(text, at, archive)) continue;
    std::size_t j = at + archive.size();
    if (j + 2 < text.size() && text[j] == '.' && IsLetter(text[j + 1]) && IsLetter(text[j + 2])) j += 3;
    if (j >= text.size() || text[j] != '/') continue;
    std::size_t k = j + 1;
    while (k < text.size() && IsDigit(text[k])) ++k;
    if (k - j - 1 != 7) continue;
    const std::string_view yy = text.substr(j + 1, 2), mm = text.substr(j + 3, 2);
    if (!((yy >= "91" && yy <= "99") || yy <= "07") || !Month(mm)) continue;
    k = Version(text, k);
    return std::string(text.substr(at, k - at));
  }
  return {};
}


// Identifiers in order, each once (a DOI without regard to letter case), at most `most`; linear in
// what is offered, however many there are.
class IdList {
 public:
  explicit IdList(std::size_t most = SIZE_MAX) : most_(most) {}
  bool full() const { return ids_.size() >= most_; }
  void add(std::string id) {
    if (id.empty() || full()) return;
    std::string key = id;
    for (char& c : key) c = Lower(c);
    if (seen_.insert(std::move(key)).second) ids_.push_back(std::move(id));
  }
  std::size_t size() const { return ids_.size(); }
  std::vector<std::string> take() { return std::move(ids_); }

 private:
  std::size_t most_;
  std::vector<std::string> ids_;
  std::unordered_set<std::string> seen_;
};

// FindPaperIds into a list (which stops taking once it is full).
void FindPaperIdsInto(std::string_view text, IdList& ids) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = Lower(text[at]);
    if (c != 'd' && c != 'a') continue;
    // A label starts a word: "doi" in "pseudoinverse" is none.
    if (at > 0 && (IsLetter(text[at - 1]) || IsDigit(text[at - 1]))) continue;
    if (HasAt(text, at, "doi")) {
      std::size_t i = at + 3;
      if (HasAt(text, i, ".org/")) {
        i += 5;
      } else if (i < text.size() && (text[i] == ':' || text[i] == ' ' || text[i] == '\t')) {
        i = SkipBlanks(text, i + (text[i] == ':' ? 1 : 0));
      } else {
        continue;
      }
      ids.add(DoiAt(text, i));
    } else if (HasAt(text, at, "arxiv")) {
      std::size_t i = at + 5;
      if (HasAt(text, i, ".org/abs/") || HasAt(text, i, ".org/pdf/")) {
        i += 9;
      } else if (i < text.size() && text[i] == ':') {
        i = SkipBlanks(text, i + 1);
      } else {
        continue;
      }
      const std::string id = ArxivAt(text, i);
      if (!id.empty()) ids.add(std::string(kArxivPrefix) + id);
    }
    if (ids.full()) return;
  }
}

void PaperIdsOfBookInto(std::string_view info, std::string_view pages, IdList& ids) {
  for (const std::string& line : SplitTextLines(info)) {
    for (const std::string_view key : {"Subject:", "Keywords:", "Identifier:"}) {
      if (line.starts_with(key)) FindPaperIdsInto(std::string_view(line).substr(key.size()), ids);
    }
  }
  FindPaperIdsInto(pages, ids);
}

}  // namespace

std::vector<std::string> FindPaperIds(std::string_view text) {
  IdList ids;
  FindPaperIdsInto(text, ids);
  return ids.take();
}

std::vector<std::string> PaperIdsOfBook(std::string_view info, std::string_view pages) {
  IdList ids(kMostPaperIds);
  PaperIdsOfBookInto(info, pages, ids);
  return ids.take();
}

bool PaperIdsFromSatellites(const std::string& bookPath) {
  const std::string doiPath = bookPath + std::string(kDoiExt);
  IdList ids(kMostPaperIds);
  const std::vector<std::string> held = SplitTextLines(ReadSatelliteText(doiPath));
  for (const std::string& line : held) ids.add(std::string(TrimControl(line)));
  PaperIdsOfBookInto(ReadSatelliteText(bookPath + std::string(kInfoExt)),
                     ReadSatelliteText(bookPath + std::string(kTxtExt)), ids);
  if (ids.size() == 0) return false;
  const std::vector<std::string> merged = ids.take();
  if (merged == held) return true;  // nothing new: the satellite stays as it is
  return SaveTextRetry(JoinTextLines(merged), doiPath);
}

}  // namespace ambrel
