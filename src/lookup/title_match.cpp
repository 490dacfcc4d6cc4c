#include "lookup/title_match.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "lookup/local_isbn_base.h"
#include "lookup/title_index.h"
#include "lookup/title_resolution.h"
#include "shell/messages.h"
#include "shell/text_helpers.h"

namespace ambrel {

namespace {

using Word = std::u32string;

// Cyrillic letters that look like Latin ones, folded, and their Latin twins: OCR reading a page in
// Russian and English at once gives either for the other ("ТУУК" for "TYYK", "ЛАНДAУ").
constexpr std::pair<char32_t, char32_t> kTwins[] = {
    {U'а', U'a'}, {U'в', U'b'}, {U'е', U'e'}, {U'к', U'k'}, {U'м', U'm'}, {U'н', U'h'},
    {U'о', U'o'}, {U'р', U'p'}, {U'с', U'c'}, {U'т', U't'}, {U'у', U'y'}, {U'х', U'x'}};

// A folded word as words are compared: its letters, a Cyrillic letter that has a Latin twin as
// that twin, so that a word read in the wrong script is the same word.
Word Letters(std::string_view utf8) {
  Word w;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto n = static_cast<int32_t>(utf8.size());
  for (int32_t i = 0; i < n;) {
    UChar32 cp = 0;
    U8_NEXT(s, i, n, cp);
    if (cp < 0) continue;
    auto c = static_cast<char32_t>(cp);
    for (const auto& [cyrillic, latin] : kTwins) {
      if (c == cyrillic) c = latin;
    }
    w.push_back(c);
  }
  return w;
}

// The word spelt wholly in Latin letters and wholly in Cyrillic ones, when every letter has its
// twin (a word OCR read in the wrong script, or in both): the index holds only its true spelling.
std::vector<std::string> OtherScripts(std::string_view folded) {
  std::u32string latin, cyrillic;
  const auto* s = reinterpret_cast<const uint8_t*>(folded.data());
  const auto n = static_cast<int32_t>(folded.size());
  for (int32_t i = 0; i < n;) {
    UChar32 cp = 0;
    U8_NEXT(s, i, n, cp);
    const auto c = static_cast<char32_t>(cp);
    const auto twin = std::find_if(std::begin(kTwins), std::end(kTwins),
                                   [&](const auto& t) { return t.first == c || t.second == c; });
    if (twin == std::end(kTwins)) return {};
    latin.push_back(twin->second);
    cyrillic.push_back(twin->first);
  }
  std::vector<std::string> out;
  for (const std::u32string* w : {&latin, &cyrillic}) {
    std::string utf8;
    for (const char32_t c : *w) {
      char buf[4];
      int32_t len = 0;
      UBool error = false;
      U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, 4, static_cast<UChar32>(c), error);
      if (!error) utf8.append(buf, static_cast<std::size_t>(len));
    }
    if (utf8 != folded) out.push_back(std::move(utf8));
  }
  return out;
}

// Levenshtein distance of two words when it is at most `most`; `most` + 1 otherwise.
int Distance(const Word& a, const Word& b, int most) {
  const int la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
  if (std::abs(la - lb) > most) return most + 1;
  std::vector<int> row(static_cast<std::size_t>(lb) + 1);
  for (int j = 0; j <= lb; ++j) row[static_cast<std::size_t>(j)] = j;
  for (int i = 1; i <= la; ++i) {
    int diagonal = row[0];
    row[0] = i;
    int best = row[0];
    for (int j = 1; j <= lb; ++j) {
      const int up = row[static_cast<std::size_t>(j)];
      const int cost = a[static_cast<std::size_t>(i) - 1] == b[static_cast<std::size_t>(j) - 1] ? 0 : 1;
      row[static_cast<std::size_t>(j)] = std::min({up + 1, row[static_cast<std::size_t>(j) - 1] + 1, diagonal + cost});
      diagonal = up;
      best = std::min(best, row[static_cast<std::size_t>(j)]);
    }
    if (best > most) return most + 1;
  }
  return row[static_cast<std::size_t>(lb)];
}

// How many letters a word read by OCR may differ by.
int Tolerance(const Word& w) { return w.size() >= 9 ? 2 : w.size() >= 5 ? 1 : 0; }

// A run of evidence words: exact ones by set, the others (when `tolerant`) by distance, each
// word's answer kept for the next candidate that has it.
struct WordRun {
  std::vector<Word> words;
  std::unordered_set<std::u32string> exact;
  bool tolerant = true;
  mutable std::unordered_map<std::u32string, bool> known;

  void add(const std::string& folded) {
    for (const std::string& w : SplitOnBlanks(folded)) {
      words.push_back(Letters(w));
      exact.insert(words.back());
    }
  }
  bool holds(const Word& w) const {
    if (exact.contains(w)) return true;
    if (!tolerant || Tolerance(w) == 0) return false;
    const auto [at, added] = known.try_emplace(w, false);
    if (added) at->second = position(w, 0) >= 0;
    return at->second;
  }
  // The first place at or after `from` where the word stands (a letter or two off for a long
  // word); -1 when nowhere.
  int position(const Word& w, std::size_t from) const {
    if (from == 0 && !exact.contains(w) && (!tolerant || Tolerance(w) == 0)) return -1;
    const int most = tolerant ? Tolerance(w) : 0;
    for (std::size_t i = from; i < words.size(); ++i) {
      if (words[i] == w || (most > 0 && Distance(words[i], w, most) <= most)) return static_cast<int>(i);
    }
    return -1;
  }
};

int Roman(std::string_view w) {
  if (w.empty() || w.size() > 6 || w.find_first_not_of("ivxl") != std::string_view::npos) return 0;
  const auto value = [](char c) { return c == 'i' ? 1 : c == 'v' ? 5 : c == 'x' ? 10 : 50; };
  int total = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const int v = value(w[i]);
    if (i + 1 < w.size() && value(w[i + 1]) > v) {
      // Only I before V or X, and X before L, subtract: "il" is OCR's "II", no 49.
      if (!(w[i] == 'i' && w[i + 1] != 'l') && !(w[i] == 'x' && w[i + 1] == 'l')) return 0;
      total -= v;
    } else {
      total += v;
    }
  }
  return total > 0 && total <= 50 ? total : 0;
}

// The number a word stands for (digits, with an ordinal ending in English; a Roman numeral; a
// Russian or English number word), 0 for none.
int NumberOf(std::string_view w) {
  std::string_view digits = w;
  for (std::string_view end : {"st", "nd", "rd", "th"}) {
    if (digits.size() > end.size() && digits.ends_with(end) && IsAllDigits(digits.substr(0, digits.size() - 2)))
      digits.remove_suffix(2);
  }
  if (IsAllDigits(digits) && digits.size() <= 4) return std::atoi(std::string(digits).c_str());
  if (const int r = Roman(w)) return r;
  static constexpr std::pair<std::string_view, int> kStems[] = {
      {"перв", 1},  {"втор", 2},   {"трет", 3},  {"четверт", 4}, {"пят", 5},   {"шест", 6},  {"седьм", 7},
      {"восьм", 8}, {"девят", 9},  {"десят", 10}, {"один", 1},    {"first", 1}, {"second", 2}, {"third", 3},
      {"fourth", 4}, {"fifth", 5}, {"one", 1},   {"two", 2},     {"three", 3}, {"four", 4},  {"five", 5}};
  for (const auto& [stem, n] : kStems) {
    if (w.starts_with(stem) && w.size() <= stem.size() + 4) return n;
  }
  return 0;
}

// The numbered parts a title names: a volume (том, т, vol, книга, book), a part (часть, ч, part,
// выпуск), an edition (издание, изд, edition, ed). A kind named twice keeps its first number.
struct Designation {
  int volume = 0, part = 0, edition = 0;
};

enum class Kind { None, Volume, Part, Edition };

Kind KindOf(std::string_view w) {
  static constexpr std::string_view kVolume[] = {"том", "т", "tom", "vol", "volume", "книга", "кн", "book"};
  static constexpr std::string_view kPart[] = {"часть", "ч", "part", "pt", "выпуск", "вып"};
  static constexpr std::string_view kEdition[] = {"издание", "изд", "edition", "ed"};
  for (std::string_view m : kVolume) {
    if (w == m) return Kind::Volume;
  }
  for (std::string_view m : kPart) {
    if (w == m) return Kind::Part;
  }
  for (std::string_view m : kEdition) {
    if (w == m) return Kind::Edition;
  }
  return Kind::None;
}

// Cyrillic capitals OCR gives as Latin ones of the same shape, and the small ones: "TOM", "ЧACTЬ".
constexpr std::pair<char, std::string_view> kLatinLookAlikes[] = {
    {'A', "А"}, {'B', "В"}, {'C', "С"}, {'E', "Е"}, {'H', "Н"}, {'K', "К"}, {'M', "М"}, {'O', "О"}, {'P', "Р"},
    {'T', "Т"}, {'X', "Х"}, {'a', "а"}, {'c', "с"}, {'e', "е"}, {'o', "о"}, {'p', "р"}, {'x', "х"}, {'y', "у"},
    {'b', "ь"}};

// The word with its Latin look-alikes read as the Cyrillic letters.
std::string AsCyrillic(std::string_view word) {
  std::string out;
  for (const char c : word) {
    const auto* alike = std::find_if(std::begin(kLatinLookAlikes), std::end(kLatinLookAlikes),
                                     [&](const auto& p) { return p.first == c; });
    if (alike != std::end(kLatinLookAlikes)) {
      out += alike->second;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string RepairOcrNumerals(std::string_view text) {
  std::string out;
  bool afterDesignation = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find_first_of(" \t\r\n\f", at), text.size());
    std::string_view word = text.substr(at, end - at);
    std::string replaced(word);
    if (!word.empty()) {
      // The numeral after it: strokes OCR reads for I ("|", "l", "1", "!") and I itself.
      std::string_view core = word;
      while (!core.empty() && std::string_view(".,;:)").find(core.back()) != std::string_view::npos) core.remove_suffix(1);
      const bool strokes = !core.empty() && core.size() <= 4 &&
                           core.find_first_not_of("|lI1!") == std::string_view::npos && !IsAllDigits(core);
      if (afterDesignation && strokes) {
        replaced = std::string(core.size(), 'I') + std::string(word.substr(core.size()));
      } else if (KindOf(FoldWords(word)) == Kind::None) {
        const std::string cyrillic = AsCyrillic(word);
        if (KindOf(FoldWords(cyrillic)) == Kind::Volume || KindOf(FoldWords(cyrillic)) == Kind::Part) replaced = cyrillic;
      }
      const Kind kind = KindOf(FoldWords(replaced));
      afterDesignation = kind == Kind::Volume || kind == Kind::Part;
    }
    out += replaced;
    if (end < text.size()) out += text[end];
    at = end + 1;
  }
  return out;
}

namespace {

Designation DesignationOf(const std::vector<std::string>& words) {
  Designation d;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Kind kind = KindOf(words[i]);
    if (kind == Kind::None) continue;
    int n = i + 1 < words.size() ? NumberOf(words[i + 1]) : 0;
    // "2-е издание", "2nd edition", "первый том": the number before, a letter of its ending between.
    for (std::size_t back = 1; n == 0 && back <= 2 && back <= i; ++back) n = NumberOf(words[i - back]);
    int& slot = kind == Kind::Volume ? d.volume : kind == Kind::Part ? d.part : d.edition;
    if (slot == 0) slot = n;
  }
  return d;
}

// Words that say which part or edition a title is, and numbers: matched by DesignationOf, not as
// words of the title.
bool IsDesignationWord(std::string_view w) { return KindOf(w) != Kind::None || NumberOf(w) != 0; }

std::vector<int> YearsOf(const std::vector<std::string>& words) {
  std::vector<int> years;
  for (const std::string& w : words) {
    if (w.size() == 4 && IsAllDigits(w)) {
      const int y = std::atoi(w.c_str());
      if (y >= 1700 && y <= 2100) years.push_back(y);
    }
  }
  return years;
}

// Surnames of an authors field: its words of three letters or more but the words of editors' and
// translators' credits.
std::vector<std::string> SurnamesOf(const std::string& authors) {
  static constexpr std::string_view kCredits[] = {"под", "ред", "редакцией", "сост", "пер", "and", "et", "al",
                                                  "ed", "eds", "by", "пред", "вступ", "ст", "комм"};
  std::vector<std::string> surnames;
  for (const std::string& w : SplitOnBlanks(FoldWords(authors))) {
    if (Letters(w).size() < 3 || IsAllDigits(w)) continue;
    if (std::find(std::begin(kCredits), std::end(kCredits), w) != std::end(kCredits)) continue;
    surnames.push_back(w);
  }
  return surnames;
}

// The evidence as the scoring reads it.
struct Evidence {
  WordRun titleZone;   // the first pages' first words: where a title page stands
  WordRun description;
  WordRun fileName;    // as written and read as transliteration
  WordRun everything;  // every word of the pages
  std::vector<std::string> zoneWords;
  std::vector<int> years;  // years printed in the title zone
  Designation zone;
  Designation named;  // of the description and the file name
  std::vector<std::string> queryWords;
};

constexpr std::size_t kZonePages = 3;
constexpr std::size_t kZoneWords = 400;

Evidence Gather(const TitleEvidence& e) {
  Evidence ev;
  std::string zone;
  std::size_t pages = 0;
  for (std::size_t at = 0; at <= e.pageText.size() && pages < kZonePages; ++pages) {
    const std::size_t end = std::min(e.pageText.find('\f', at), e.pageText.size());
    zone += e.pageText.substr(at, end - at) + "\n";
    at = end + 1;
  }
  ev.zoneWords = SplitOnBlanks(FoldWords(RepairOcrNumerals(zone)));
  if (ev.zoneWords.size() > kZoneWords) ev.zoneWords.resize(kZoneWords);
  for (const std::string& w : ev.zoneWords) {
    ev.titleZone.words.push_back(Letters(w));
    ev.titleZone.exact.insert(ev.titleZone.words.back());
  }
  // Elsewhere in the pages a word counts only as written (and only half).
  ev.everything.tolerant = false;
  ev.everything.add(FoldWords(e.pageText));
  ev.description.add(FoldWords(e.description));
  const std::string file = FoldWords(e.fileName);
  ev.fileName.add(file);
  const std::string fileCyrillic = CyrillicFromLatin(file);
  if (fileCyrillic != file) ev.fileName.add(fileCyrillic);
  ev.years = YearsOf(ev.zoneWords);
  ev.zone = DesignationOf(ev.zoneWords);
  std::vector<std::string> named = SplitOnBlanks(FoldWords(e.description));
  for (const std::string& w : SplitOnBlanks(file)) named.push_back(w);
  ev.named = DesignationOf(named);
  for (const std::string& w : named) {
    if (NumberOf(w) != 0 && IsAllDigits(w) && w.size() == 4) ev.years.push_back(std::atoi(w.c_str()));
  }
  // The candidates are asked for by the words of the title zone, the description and the file
  // name (as written and as transliteration): letters, three or more of them.
  std::vector<std::string> all = ev.zoneWords;
  for (const std::string& w : SplitOnBlanks(FoldWords(e.description))) all.push_back(w);
  for (const std::string& w : SplitOnBlanks(file + " " + fileCyrillic)) all.push_back(w);
  for (const std::string& w : all) {
    if (Letters(w).size() < 3 || NumberOf(w) != 0 || KindOf(w) != Kind::None) continue;
    ev.queryWords.push_back(w);
    for (std::string& other : OtherScripts(w)) ev.queryWords.push_back(std::move(other));
  }
  return ev;
}

struct Scored {
  TitleCandidate candidate;
  std::string identity;  // folded title, authors and year: records equal in these are one book
  double coverage = 0, authors = 0;
  bool ordered = false, yearHit = false, hasAuthors = false;
};

// The candidate's score, or nothing when the evidence rules it out.
std::optional<Scored> Score(const Evidence& ev, const TitleRecord& record, std::uint64_t id) {
  const std::vector<std::string> titleWords = SplitOnBlanks(FoldWords(record.title));
  std::vector<Word> content;
  for (const std::string& w : titleWords) {
    if (!IsDesignationWord(w) && Letters(w).size() >= 2) content.push_back(Letters(w));
  }
  if (content.empty()) return std::nullopt;
  Scored s;
  s.candidate.record = id;

  // The title's words: on the title page, in the description, in the file name, or elsewhere in
  // the pages (half a word each).
  double hits = 0;
  int zoneHits = 0, descriptionHits = 0, fileHits = 0;
  for (const Word& w : content) {
    if (ev.titleZone.holds(w)) {
      hits += 1;
      ++zoneHits;
    } else if (ev.description.holds(w)) {
      hits += 1;
      ++descriptionHits;
    } else if (ev.fileName.holds(w)) {
      hits += 1;
      ++fileHits;
    } else if (ev.everything.holds(w)) {
      hits += 0.5;
    }
  }
  s.coverage = hits / static_cast<double>(content.size());
  // In order and close together on the title page.
  if (zoneHits == static_cast<int>(content.size())) {
    std::size_t from = 0;
    int first = -1, last = -1;
    for (const Word& w : content) {
      const int at = ev.titleZone.position(w, from);
      if (at < 0) {
        last = -1;
        break;
      }
      if (first < 0) first = at;
      last = at;
      from = static_cast<std::size_t>(at) + 1;
    }
    s.ordered = last >= 0 && last - first <= 3 * static_cast<int>(content.size()) + 8;
  }

  // Volume, part and edition: a number the book shows that differs rules the record out.
  const Designation want = DesignationOf(titleWords);
  const auto clash = [](int wanted, int zone, int named) {
    return wanted != 0 && ((zone != 0 && zone != wanted) || (zone == 0 && named != 0 && named != wanted));
  };
  if (clash(want.volume, ev.zone.volume, ev.named.volume) || clash(want.part, ev.zone.part, ev.named.part) ||
      clash(want.edition, ev.zone.edition, ev.named.edition))
    return std::nullopt;
  // A book that names a volume the record does not (the record may be the whole work), or a
  // record's volume the book does not show: less sure.
  double penalty = 0;
  if ((want.volume == 0) != (ev.zone.volume == 0 && ev.named.volume == 0)) penalty += 0.15;
  if ((want.part == 0) != (ev.zone.part == 0 && ev.named.part == 0)) penalty += 0.15;

  // Authors' surnames anywhere the book names itself.
  const std::vector<std::string> surnames = SurnamesOf(record.author);
  s.hasAuthors = !surnames.empty();
  if (s.hasAuthors) {
    int found = 0;
    for (const std::string& name : surnames) {
      const Word w = Letters(name);
      found += ev.titleZone.holds(w) || ev.description.holds(w) || ev.fileName.holds(w);
    }
    s.authors = static_cast<double>(found) / static_cast<double>(surnames.size());
  }

  // The year: printed on the title page (or in the description or file name) it must agree;
  // numbers that are words of the title itself are no year of the book.
  const std::vector<std::string> yearField = SplitOnBlanks(FoldWords(record.year));
  const std::vector<int> recordYears = YearsOf(yearField);
  std::vector<int> shown = ev.years;
  for (const int y : YearsOf(titleWords)) std::erase(shown, y);
  if (!recordYears.empty()) {
    s.yearHit = std::find(shown.begin(), shown.end(), recordYears[0]) != shown.end();
    if (!shown.empty() && !s.yearHit) return std::nullopt;
  }

  s.candidate.score = std::clamp(0.5 * s.coverage + 0.15 * (s.ordered ? 1 : 0) +
                                     0.25 * (s.hasAuthors ? s.authors : 0.5) + 0.1 * (s.yearHit ? 1 : 0) - penalty,
                                 0.0, 1.0);
  std::string what;
  const auto add = [&](std::string_view part) { what += (what.empty() ? "" : ", ") + std::string(part); };
  if (s.coverage >= 0.8) add(Tr("заглавие"));
  if (s.hasAuthors && s.authors > 0) add(Tr("авторы"));
  if (s.yearHit) add(Tr("год"));
  const std::string_view where = zoneHits >= descriptionHits && zoneHits >= fileHits ? Tr(" на титульном листе")
                                 : descriptionHits >= fileHits ? Tr(" в описании книги")
                                                               : Tr(" в имени файла");
  s.candidate.why = what.empty() ? std::string(Tr("отдельные слова заглавия")) : what + std::string(where);
  s.identity = FoldWords(record.title) + "|" + FoldWords(record.author) + "|" + FoldWords(record.year);
  return s;
}

// Sure enough to write the title: the title stands in the evidence, the authors too (a record
// without authors needs its words in order on the title page and its year there), and no other
// book comes close.
bool Sure(const Scored& best, const Scored* second) {
  if (best.coverage < 0.85 || best.candidate.score < 0.7) return false;
  if (best.hasAuthors ? best.authors < 0.5 : !(best.ordered && best.yearHit)) return false;
  return !second || best.candidate.score - second->candidate.score >= 0.1;
}

}  // namespace

std::string CyrillicFromLatin(std::string_view folded) {
  static constexpr std::pair<std::string_view, std::string_view> kLetters[] = {
      {"shch", "щ"}, {"sch", "щ"}, {"zh", "ж"}, {"kh", "х"}, {"ts", "ц"}, {"ch", "ч"}, {"sh", "ш"},
      {"yu", "ю"},   {"ya", "я"},  {"yo", "е"}, {"ye", "е"}, {"a", "а"},  {"b", "б"},  {"c", "ц"},
      {"d", "д"},    {"e", "е"},   {"f", "ф"},  {"g", "г"},  {"h", "х"},  {"i", "и"},  {"j", "й"},
      {"k", "к"},    {"l", "л"},   {"m", "м"},  {"n", "н"},  {"o", "о"},  {"p", "п"},  {"q", "к"},
      {"r", "р"},    {"s", "с"},   {"t", "т"},  {"u", "у"},  {"v", "в"},  {"w", "в"},  {"x", "кс"},
      {"z", "з"}};
  std::string out;
  std::size_t i = 0;
  const auto vowel = [](char c) { return std::string_view("aeiouy").find(c) != std::string_view::npos; };
  while (i < folded.size()) {
    const char c = folded[i];
    if (c == 'y' && !(i + 1 < folded.size() && std::string_view("uaoe").find(folded[i + 1]) != std::string_view::npos)) {
      // "y" after a vowel is "й" ("voyna", "tolstoy"), else "ы" ("mysl").
      out += i > 0 && vowel(folded[i - 1]) ? "й" : "ы";
      ++i;
      continue;
    }
    bool mapped = false;
    for (const auto& [latin, cyrillic] : kLetters) {
      if (folded.substr(i).starts_with(latin)) {
        out += cyrillic;
        i += latin.size();
        mapped = true;
        break;
      }
    }
    if (!mapped) out += folded[i++];
  }
  return out;
}

std::vector<CandidateRecord> LocalTitleCandidates::RecordsForWords(const std::vector<std::string>& words,
                                                                  int limit) const {
  // Candidates by the rarest words only: a word of thousands of records costs a ranking of them
  // all and finds nothing its rarer neighbours miss.
  const std::uint64_t common = std::max<std::uint64_t>(500, index_.recordCount() / 5000);
  std::vector<CandidateRecord> found;
  for (const std::uint64_t id : index_.RecordsWithRareWords(words, 6, limit, common)) {
    if (id >= base_.byteCount()) continue;  // not of the base loaded
    BaseRecord r = base_.record(id);
    found.push_back({id,
                     TitleRecord{std::move(r.title), std::move(r.author), std::move(r.year), std::move(r.pages),
                                 std::move(r.isbnText)},
                     GetNameBookLocal(base_, id)});
  }
  return found;
}

TitleMatchResult MatchTitle(const TitleIndex& index, const LocalIsbnBase& base, const TitleEvidence& evidence) {
  return MatchTitle(LocalTitleCandidates(index, base), evidence);
}

TitleMatchResult MatchTitle(const TitleCandidateSource& source, const TitleEvidence& evidence) {
  const Evidence ev = Gather(evidence);
  TitleMatchResult result;
  if (ev.queryWords.empty()) return result;
  std::vector<Scored> scored;
  for (CandidateRecord& c : source.RecordsForWords(ev.queryWords, 200)) {
    if (std::optional<Scored> s = Score(ev, c.fields, c.record)) {
      s->candidate.titleText = std::move(c.titleText);
      s->candidate.fields = std::move(c.fields);
      scored.push_back(std::move(*s));
    }
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const Scored& a, const Scored& b) { return a.candidate.score > b.candidate.score; });
  // Records equal in title, authors and year are one book: the first in the file stands for it.
  std::vector<Scored> books;
  for (Scored& s : scored) {
    if (std::none_of(books.begin(), books.end(), [&](const Scored& b) { return b.identity == s.identity; }))
      books.push_back(std::move(s));
  }
  if (books.empty()) return result;
  if (Sure(books[0], books.size() > 1 ? &books[1] : nullptr)) {
    result.chosen = books[0].candidate;
    return result;
  }
  for (std::size_t i = 0; i < books.size() && i < 3; ++i) {
    if (books[i].coverage >= 0.5) result.candidates.push_back(books[i].candidate);
  }
  return result;
}

}  // namespace ambrel
