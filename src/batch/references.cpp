#include "batch/references.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "batch/book_results.h"
#include "batch/title_by_text.h"
#include "extract/book_format.h"
#include "extract/reflowable.h"
#include "lookup/local_isbn_base.h"
#include "lookup/paper_catalogues.h"
#include "lookup/title_index.h"
#include "lookup/title_lookup.h"
#include "lookup/title_resolution.h"
#include "satellites/book_rename.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/satellites.h"
#include "shell/text_codec.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"
#include "shell/title_record.h"

namespace ambrel {

namespace {

bool IsInitials(std::string_view word) {
  // "Л.", "Д.", "Л.Н.", "J.-P.", "E."
  if (word.empty() || word.back() != '.') return false;
  std::size_t letters = 0;
  for (std::size_t i = 0; i < word.size();) {
    if (word[i] == '.' || word[i] == '-') {
      ++i;
      continue;
    }
    ++letters;
    i += std::max<std::size_t>(1, Utf8SequenceAt(word, i));
    if (i < word.size() && word[i] != '.') return false;  // a letter, then its full stop
  }
  return letters > 0;
}

bool IsCredit(std::string_view piece) {
  for (const std::string_view credit : {"et al.", "et al", "и др.", "и др", "and others"})
    if (piece == credit) return true;
  return false;
}

std::string Joined(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += (out.empty() ? "" : " ") + words[i];
  return out;
}

// Cyrillic letters as ASCII, for citation keys.
std::string Ascii(std::string_view utf8) {
  static const std::pair<std::string_view, std::string_view> kLetters[] = {
      {"а", "a"}, {"б", "b"}, {"в", "v"},  {"г", "g"},  {"д", "d"},  {"е", "e"},    {"ж", "zh"}, {"з", "z"},
      {"и", "i"}, {"й", "y"}, {"к", "k"},  {"л", "l"},  {"м", "m"},  {"н", "n"},    {"о", "o"},  {"п", "p"},
      {"р", "r"}, {"с", "s"}, {"т", "t"},  {"у", "u"},  {"ф", "f"},  {"х", "kh"},   {"ц", "ts"}, {"ч", "ch"},
      {"ш", "sh"}, {"щ", "shch"}, {"ъ", ""}, {"ы", "y"}, {"ь", ""}, {"э", "e"},   {"ю", "yu"}, {"я", "ya"}};
  const std::string folded = FoldWords(utf8);
  std::string out;
  for (std::size_t i = 0; i < folded.size();) {
    const char c = folded[i];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
      ++i;
      continue;
    }
    bool mapped = false;
    for (const auto& [cyrillic, latin] : kLetters) {
      if (std::string_view(folded).substr(i).starts_with(cyrillic)) {
        out += latin;
        i += cyrillic.size();
        mapped = true;
        break;
      }
    }
    if (!mapped) ++i;  // a blank, or a letter of another script: left out
  }
  return out;
}

// A value as BibTeX reads it back: its special characters escaped, control characters blanks.
std::string Tex(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\textbackslash{}";
        break;
      case '{':
      case '}':
      case '%':
      case '$':
      case '#':
      case '_':
      case '&':
        out += '\\';
        out += c;
        break;
      case '~':
        out += "\\textasciitilde{}";
        break;
      case '^':
        out += "\\textasciicircum{}";
        break;
      default:
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

// A JSON string: quotes, backslashes and control characters escaped, bytes that are no UTF-8 made
// U+FFFD.
std::string Json(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = Utf8SequenceAt(text, i);
    if (n > 1) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    if (b >= 0x80) {
      out += "\xEF\xBF\xBD";
    } else if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", b);
      out += escaped;
    } else {
      out += static_cast<char>(b);
    }
    ++i;
  }
  return out + "\"";
}

// A year as the sources give it: up to four digits.
bool IsYear(std::string_view year) { return IsAllDigits(year) && year.size() <= 4; }

// Whether a name holds the word "and" in any case, as BibTeX separates persons by it.
bool HasAndWord(std::string_view name) {
  for (const std::string& word : SplitOnBlanks(name)) {
    if (word.size() == 3 && (word[0] | 0x20) == 'a' && (word[1] | 0x20) == 'n' && (word[2] | 0x20) == 'd') return true;
  }
  return false;
}

// A value on one line of RIS.
std::string Line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

std::string DigitsOnly(std::string_view text) { return IsAllDigits(text) ? std::string(text) : std::string(); }

void FromRecord(Reference& ref, const TitleRecord& r) {
  const TitleAndPublisher split = SplitPublisher(r.title);
  ref.title = std::string(split.title);
  ref.publisher = std::string(split.publisher);
  ref.authors = ParseAuthors(r.author);
  ref.authorText = AuthorsWithoutAddresses(r.author);
  ref.year = YearOf(r.year);
  ref.pages = DigitsOnly(TrimControl(r.pages));
  ref.isbn = std::string(TrimControl(r.isbnText));
}

// The "Publisher:" line of a book's own description.
std::string PublisherOf(const std::string& info) {
  for (const std::string& line : SplitTextLines(info)) {
    if (line.starts_with("Publisher: ")) return std::string(TrimControl(std::string_view(line).substr(11)));
  }
  return {};
}

// Words that make a name a body's: a team, a project, an institution.
bool IsBodyName(std::string_view name) {
  static const std::set<std::string> kBodyWords = {
      "developers",   "team",          "project",    "projekt",     "projet",      "proyecto",    "foundation",
      "group",        "consortium",    "community",  "society",     "association", "committee",   "contributors",
      "authors",      "maintainers",   "university", "universitat", "institute",   "institut",    "organization",
      "organisation", "corporation",   "company",    "inc",         "ltd",         "llc",         "gmbh",
      "systems",      "documentation", "коллектив",  "авторов",     "институт",    "университет", "общество",
      "ассоциация",   "комитет",       "редакция"};
  const std::vector<std::string> words = SplitOnBlanks(FoldWords(name));
  return words.size() > 1 &&
         std::any_of(words.begin(), words.end(), [](const std::string& w) { return kBodyWords.contains(w); });
}

bool IsAddress(std::string_view word) {
  return word.find('@') != std::string_view::npos || word.starts_with("http://") || word.starts_with("https://") ||
         word.starts_with("www.");
}

}  // namespace

std::string AuthorsWithoutAddresses(std::string_view authors) {
  std::string out;
  for (std::size_t i = 0; i < authors.size();) {
    // "<debian-live@lists.debian.org>", "(www.example.org)": an address in its brackets.
    if (authors[i] == '<' || authors[i] == '(') {
      const char close = authors[i] == '<' ? '>' : ')';
      const std::size_t end = authors.find(close, i + 1);
      if (end != std::string_view::npos && IsAddress(TrimControl(authors.substr(i + 1, end - i - 1)))) {
        i = end + 1;
        continue;
      }
    }
    // A bare address: the word up to a blank or a comma.
    std::size_t end = i;
    while (end < authors.size() && authors[end] != ' ' && authors[end] != ',' && authors[end] != '\t' &&
           (end == i || (authors[end] != '<' && authors[end] != '(')))
      ++end;
    if (end > i && IsAddress(authors.substr(i, end - i))) {
      i = end;
      continue;
    }
    out.append(authors.substr(i, std::max<std::size_t>(end - i, 1)));
    i = std::max(end, i + 1);
  }
  // The blanks and commas an address left behind.
  std::string tidy;
  for (const char c : out) {
    if (c == ' ' && (tidy.empty() || tidy.back() == ' ')) continue;
    if (c == ',') {
      while (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
      if (tidy.empty() || tidy.back() == ',') continue;
    }
    tidy += c;
  }
  while (!tidy.empty() && (tidy.back() == ',' || tidy.back() == ' ')) tidy.pop_back();
  return tidy;
}

std::vector<PersonName> ParseAuthors(std::string_view authorsText) {
  const std::string cleaned = AuthorsWithoutAddresses(authorsText);
  const std::string_view authors = cleaned;
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at <= authors.size();) {
    std::size_t end = authors.find(',', at);
    if (end == std::string_view::npos) end = authors.size();
    const std::string piece(TrimControl(authors.substr(at, end - at)));
    if (!piece.empty()) pieces.push_back(piece);
    at = end + 1;
  }
  std::vector<PersonName> people;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (IsCredit(pieces[i])) continue;
    const std::vector<std::string> words = SplitOnBlanks(pieces[i]);
    if (words.empty()) continue;
    if (IsBodyName(pieces[i])) {
      people.push_back({pieces[i], {}, true});
      continue;
    }
    // "Knuth, Donald E.": a lone word before a comma is a family name, the piece after it its given
    // names (a base writes its persons "Family I. O.", never as a lone word).
    if (words.size() == 1 && i + 1 < pieces.size() && !IsCredit(pieces[i + 1])) {
      people.push_back({words[0], pieces[i + 1]});
      ++i;
      continue;
    }
    // "Толстой Л.Н.", "Ландау Л. Д.": the family name, then initials.
    if (words.size() > 1 && std::all_of(words.begin() + 1, words.end(), [](const std::string& w) { return IsInitials(w); })) {
      people.push_back({words[0], Joined(words, 1, words.size())});
      continue;
    }
    // "Jane Austen", "Donald E. Knuth": the last word is the family name.
    if (words.size() > 1 && !IsInitials(words.back())) {
      people.push_back({words.back(), Joined(words, 0, words.size() - 1)});
      continue;
    }
    people.push_back({pieces[i], {}});
  }
  return people;
}

struct ReferenceSources::Loaded {
  std::unordered_map<std::string, BookOutcome> outcomes;
  std::unordered_map<std::string, TitleRecord> matched;
  std::unordered_map<std::string, PaperRecord> papers;
};

namespace {

// A paper's reference: its service's record.
void FromPaper(Reference& ref, const PaperRecord& p) {
  ref.article = p.source == "crossref" ? p.type == "journal-article" || p.type.empty() : true;
  for (const PaperAuthor& a : p.authors) {
    ref.authors.push_back({a.family, a.given});
    ref.authorText += (ref.authorText.empty() ? "" : ", ") + a.given + (a.given.empty() ? "" : " ") + a.family;
  }
  ref.title = p.title;
  ref.year = YearOf(p.year);
  ref.journal = p.journal;
  ref.volume = p.volume;
  ref.issue = p.issue;
  ref.pages = p.pages;
  ref.publisher = p.publisher;
  ref.doi = p.doi;
  ref.arxiv = p.arxivId;
}

// A reference from the description a book gives of itself (`info`, its ".info"); false when it
// names no title.
bool FromOwnDescription(Reference& ref, const std::string& info) {
  const OwnDescription own = ParseReflowableInfo(info);
  if (own.title.empty()) return false;
  ref.title = own.title;
  // The parts of the names as the book keeps them apart (an FB2 shows "Чехов Антон", family
  // first); without them, read from the names as shown.
  if (own.authorParts.empty()) {
    ref.authors = ParseAuthors(own.authors);
  } else {
    for (const NameParts& parts : own.authorParts) {
      const std::string whole = AuthorsWithoutAddresses(
          parts.given + (parts.given.empty() || parts.family.empty() ? "" : " ") + parts.family);
      if (whole.empty()) continue;
      if (const std::vector<PersonName> read = ParseAuthors(whole); read.size() == 1 && read.front().literal)
        ref.authors.push_back(read.front());
      else
        ref.authors.push_back({AuthorsWithoutAddresses(parts.family), AuthorsWithoutAddresses(parts.given)});
    }
  }
  ref.authorText = AuthorsWithoutAddresses(own.authors);
  ref.year = YearOf(own.year);
  ref.isbn = own.isbn;
  return true;
}

}  // namespace

ReferenceSources::ReferenceSources(Engine& engine, const TitleLookup* titles)
    : engine_(engine), titles_(titles), loaded_(std::make_unique<Loaded>()) {
  loaded_->outcomes = LatestOutcomes(engine);
  loaded_->matched = MatchedRecords(engine);
  loaded_->papers = PapersFile(engine.programFile(kPapersFileName)).Latest();
}

ReferenceSources::~ReferenceSources() = default;

Reference ReferenceSources::Of(const std::string& book, const std::string& nameLine) const {
  Reference ref;
  ref.book = book;
  bool found = false;
  // A paper: its service's answer.
  for (const std::string& id : SatelliteLines(book + std::string(kDoiExt))) {
    const auto paper = loaded_->papers.find(id);
    if (paper == loaded_->papers.end()) continue;
    FromPaper(ref, paper->second);
    found = true;
    break;
  }
  // A title by the book's words or chosen from its candidates: the record it came from, also once
  // accepted by hand as sure (while ".NameBook" still names that record).
  const auto last = loaded_->outcomes.find(book);
  if (!found && last != loaded_->outcomes.end() &&
      (last->second.state == BookState::Matched || last->second.state == BookState::Title)) {
    if (const auto record = loaded_->matched.find(book); record != loaded_->matched.end()) {
      const TitleRecord& r = record->second;
      if (last->second.state == BookState::Matched ||
          TitleLineKey(nameLine) == TitleLineKey(TitleText(r.author, r.title, r.year, r.pages, r.isbnText))) {
        FromRecord(ref, r);
        found = true;
      }
    }
  }
  // A title by its ISBN: the record of the book's own ISBN (never of one it cites).
  if (!found && titles_) {
    if (const std::optional<OwnIsbnRecord> own = RecordOfOwnIsbn(engine_, *titles_, book)) {
      FromRecord(ref, own->record);
      if (ref.isbn.empty()) ref.isbn = own->isbn;
      found = true;
    }
  }
  // A book that describes itself (EPUB, FB2, MOBI): its description; any book's publisher.
  const BookFormat* format = FormatOfExtension(book);
  const std::string info = ReadSatelliteText(book + std::string(kInfoExt));
  if (!found && format && format->describesItself) found = FromOwnDescription(ref, info);
  if (ref.publisher.empty()) ref.publisher = PublisherOf(info);
  ref.fromRecord = found;
  if (!found) ref.title = nameLine;
  if (ref.isbn.empty()) {
    const std::vector<std::string> isbns = SatelliteLines(book + std::string(kIsbnExt));
    if (!isbns.empty()) ref.isbn = isbns.front();
  }
  return ref;
}

std::vector<Reference> ListReferences(Engine& engine, const TitleLookup* titles, std::size_t& untitled) {
  const auto bookFolder = engine.DeclareBookFolder();
  untitled = 0;
  const ReferenceSources sources(engine, titles);
  std::vector<Reference> refs;
  for (const std::string& item : engine.workList()) {
    const std::string book = engine.bookPath(item);
    const std::vector<std::string> names = SatelliteLines(book + std::string(kNameBookExt));
    if (names.empty()) {
      ++untitled;
      continue;
    }
    refs.push_back(sources.Of(book, names.front()));
  }
  return refs;
}

std::vector<std::string> CitationKeys(const std::vector<Reference>& refs) {
  static const std::set<std::string> kSmall = {"the", "and", "for", "with", "from", "der", "die", "das", "les"};
  std::vector<std::string> keys;
  std::set<std::string> taken;
  for (const Reference& r : refs) {
    std::string key = r.authors.empty() ? "anon" : Ascii(r.authors.front().family).substr(0, 20);
    if (key.empty()) key = "anon";
    if (IsYear(r.year)) key += r.year;  // a key is ASCII letters and digits, whatever a record holds
    for (const std::string& word : SplitOnBlanks(FoldWords(r.title))) {
      const std::string ascii = Ascii(word);
      if (ascii.size() >= 4 && !kSmall.contains(ascii) && !IsAllDigits(ascii)) {
        key += ascii.substr(0, 12);
        break;
      }
    }
    std::string unique = key;
    for (char more = 'a'; taken.contains(unique); ++more) {
      unique = key + more;
      if (more == 'z') key += 'z', more = 'a' - 1;
    }
    taken.insert(unique);
    keys.push_back(unique);
  }
  return keys;
}

namespace {

// A reference as every format writes it: its texts valid UTF-8 without a control character (C0, DEL
// or C1), which would reach a terminal or a reader's parser as it came.
Reference Cleaned(Reference r) {
  for (std::string* text : {&r.title, &r.year, &r.publisher, &r.pages, &r.isbn, &r.doi, &r.journal, &r.volume,
                            &r.issue, &r.arxiv})
    *text = BlankControlCharacters(ValidUtf8(*text));
  for (PersonName& p : r.authors) {
    p.family = BlankControlCharacters(ValidUtf8(p.family));
    p.given = BlankControlCharacters(ValidUtf8(p.given));
  }
  return r;
}

void WriteCleanReferences(const std::vector<Reference>& refs, ReferenceFormat format, std::ostream& out) {
  const std::vector<std::string> keys = CitationKeys(refs);
  if (format == ReferenceFormat::Bibtex) {
    for (std::size_t i = 0; i < refs.size(); ++i) {
      const Reference& r = refs[i];
      out << '@' << (r.article ? "article" : "book") << '{' << keys[i] << ",\n";
      const auto field = [&](std::string_view name, const std::string& value, bool keepCase = false) {
        if (value.empty()) return;
        out << "  " << name << " = {" << (keepCase ? "{" : "") << Tex(value) << (keepCase ? "}" : "") << "},\n";
      };
      field("title", r.title, true);
      std::string authors;
      for (const PersonName& p : r.authors) {
        if (!authors.empty()) authors += " and ";
        // A family name of several words (or with a comma) stays one name, and so do given names
        // with a comma or an "and" of their own (which BibTeX would take for the next person).
        const bool group = p.family.find_first_of(" ,") != std::string::npos;
        authors += (group ? "{" : "") + Tex(p.family) + (group ? "}" : "");
        if (!p.given.empty()) {
          const bool whole = p.given.find(',') != std::string::npos || HasAndWord(p.given);
          authors += ", " + std::string(whole ? "{" : "") + Tex(p.given) + (whole ? "}" : "");
        }
      }
      if (!authors.empty()) out << "  author = {" << authors << "},\n";
      field("year", r.year);
      field("publisher", r.publisher);
      field(r.article ? "pages" : "pagetotal", r.pages);
      field("journal", r.journal);
      field("volume", r.volume);
      field("number", r.issue);
      field("isbn", r.isbn);
      field("doi", r.doi);
      if (!r.arxiv.empty()) {
        field("eprint", r.arxiv);
        out << "  archiveprefix = {arXiv},\n";
      }
      // JabRef's form of a file: ":path:type", its ":" ";" and "\" escaped.
      std::string path;
      for (const char c : r.book) {
        if (c == ':' || c == ';' || c == '\\' || c == '{' || c == '}') path += '\\';
        path += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
      }
      const std::string type = Ascii(std::string(BookExtension(r.book.substr(r.book.rfind('/') + 1))));
      std::string upper = type;
      for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      out << "  file = {:" << path << ':' << upper << "}\n}\n\n";
    }
    return;
  }
  if (format == ReferenceFormat::CslJson) {
    out << "[\n";
    for (std::size_t i = 0; i < refs.size(); ++i) {
      const Reference& r = refs[i];
      // A preprint on arXiv alone is an "article" (CSL's type for a preprint), known by its number.
      const bool preprint = r.article && !r.arxiv.empty() && r.journal.empty();
      out << "  {\"id\": " << Json(keys[i]) << ", \"type\": "
          << Json(preprint    ? "article"
                  : r.article ? "article-journal"
                              : "book");
      const auto field = [&](std::string_view name, const std::string& value) {
        if (!value.empty()) out << ", " << Json(name) << ": " << Json(value);
      };
      field("title", r.title);
      // Citation styles recase the titles of English items only: a Cyrillic title says its language.
      const bool cyrillic = std::any_of(r.title.begin(), r.title.end(), [](char c) {
        return static_cast<unsigned char>(c) == 0xD0 || static_cast<unsigned char>(c) == 0xD1;
      });
      if (cyrillic) field("language", "ru");
      if (!r.authors.empty()) {
        out << ", \"author\": [";
        for (std::size_t a = 0; a < r.authors.size(); ++a) {
          if (r.authors[a].literal) {
            out << (a ? ", " : "") << "{\"literal\": " << Json(r.authors[a].family) << "}";
            continue;
          }
          out << (a ? ", " : "") << "{\"family\": " << Json(r.authors[a].family);
          if (!r.authors[a].given.empty()) out << ", \"given\": " << Json(r.authors[a].given);
          out << "}";
        }
        out << "]";
      }
      if (IsYear(r.year)) out << ", \"issued\": {\"date-parts\": [[" << std::stoi(r.year) << "]]}";
      field("publisher", r.publisher);
      field("ISBN", r.isbn);
      field("DOI", r.doi);
      field("container-title", r.journal);
      field("volume", r.volume);
      field("issue", r.issue);
      field(r.article ? "page" : "number-of-pages", r.pages);
      if (!r.arxiv.empty()) {
        field("number", "arXiv:" + r.arxiv);
        field("URL", "https://arxiv.org/abs/" + r.arxiv);
        if (preprint && r.publisher.empty()) field("publisher", "arXiv");
      }
      out << "}" << (i + 1 < refs.size() ? "," : "") << "\n";
    }
    out << "]\n";
    return;
  }
  for (const Reference& r : refs) {
    const auto tag = [&](std::string_view name, const std::string& value) {
      if (!value.empty()) out << name << "  - " << Line(value) << "\r\n";
    };
    out << "TY  - " << (r.article ? "JOUR" : "BOOK") << "\r\n";
    tag("TI", r.title);
    for (const PersonName& p : r.authors) tag("AU", p.family + (p.given.empty() ? "" : ", " + p.given));
    tag("PY", r.year);
    tag("PB", r.publisher);
    tag("SN", r.isbn);
    tag("DO", r.doi);
    tag("T2", r.journal);
    tag("VL", r.volume);
    tag("IS", r.issue);
    if (r.article) {
      const std::size_t dash = r.pages.find('-');
      tag("SP", r.pages.substr(0, dash));
      if (dash != std::string::npos) tag("EP", r.pages.substr(dash + 1));
    } else {
      tag("SP", r.pages);
    }
    tag("L1", r.book);
    out << "ER  - \r\n";
  }
}

}  // namespace

void WriteReferences(const std::vector<Reference>& refs, ReferenceFormat format, std::ostream& out) {
  std::vector<Reference> cleaned;
  cleaned.reserve(refs.size());
  for (const Reference& r : refs) cleaned.push_back(Cleaned(r));
  WriteCleanReferences(cleaned, format, out);
}

}  // namespace ambrel
