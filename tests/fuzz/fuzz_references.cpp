// The references writer (BibTeX, CSL JSON, RIS) over records of any bytes: a line of the input is a
// book, its tab-separated fields the record's (the authors as the base writes them, or as
// "family|given" pairs after a "|"). Every format gives one record a book, BibTeX's braces balance
// in every record, no key stands twice, the CSL JSON is valid JSON of one item a book, and RIS is
// one value a line.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "batch/references.h"
#include "fuzz_support.h"

using namespace ambrel;

namespace {

std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(at, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

Reference Of(std::string_view line) {
  const std::vector<std::string_view> f = Split(line, '\t');
  const auto at = [&](std::size_t i) { return i < f.size() ? std::string(f[i]) : std::string(); };
  Reference r;
  r.book = "/books/" + at(0);
  r.article = !at(1).empty() && at(1)[0] == 'a';
  if (at(2).starts_with('|')) {
    const std::vector<std::string_view> names = Split(std::string_view(f[2]).substr(1), '|');
    for (std::size_t i = 0; i + 1 < names.size(); i += 2) r.authors.push_back({std::string(names[i]), std::string(names[i + 1])});
  } else {
    r.authors = ParseAuthors(at(2));
  }
  r.title = at(3);
  r.year = at(4);
  r.publisher = at(5);
  r.pages = at(6);
  r.isbn = at(7);
  r.doi = at(8);
  r.journal = at(9);
  r.volume = at(10);
  r.issue = at(11);
  r.arxiv = at(12);
  return r;
}

std::size_t LinesStartingWith(std::string_view text, std::string_view start) {
  std::size_t n = text.starts_with(start) ? 1 : 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    n += text.substr(at + 1).starts_with(start);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<Reference> refs;
  for (const std::string_view line : Split(text, '\n')) {
    if (refs.size() < 64 && !line.empty()) refs.push_back(Of(line));
  }
  const std::vector<std::string> keys = CitationKeys(refs);
  fuzz::Check(keys.size() == refs.size() && std::set<std::string>(keys.begin(), keys.end()).size() == keys.size(),
              "one key a book, none twice");

  std::ostringstream bib, json, ris;
  WriteReferences(refs, ReferenceFormat::Bibtex, bib);
  WriteReferences(refs, ReferenceFormat::CslJson, json);
  WriteReferences(refs, ReferenceFormat::Ris, ris);

  // BibTeX: a record a book, its braces balanced (an escaped brace is none).
  const std::string b = bib.str();
  fuzz::Check(LinesStartingWith(b, "@") == refs.size(), "one BibTeX record a book");
  int depth = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (b[i] == '\\') {
      ++i;
      continue;
    }
    if (b[i] == '@' && (i == 0 || b[i - 1] == '\n')) fuzz::Check(depth == 0, "a BibTeX record starts outside every brace");
    if (b[i] == '{') ++depth;
    if (b[i] == '}') fuzz::Check(--depth >= 0, "no BibTeX brace closes what none opened");
  }
  fuzz::Check(depth == 0, "BibTeX's braces balance");

  // CSL JSON: valid, one item a book.
  simdjson::dom::parser parser;
  simdjson::dom::array items;
  const std::string j = json.str();
  fuzz::Check(parser.parse(j).get(items) == simdjson::SUCCESS, "CSL JSON is a valid JSON array");
  fuzz::Check(items.size() == refs.size(), "one CSL JSON item a book");

  // RIS: one record a book, every line a tag of one value.
  const std::string r = ris.str();
  fuzz::Check(LinesStartingWith(r, "TY  - ") == refs.size() && LinesStartingWith(r, "ER  - ") == refs.size(),
              "one RIS record a book");
  for (const std::string_view line : Split(r, '\n')) {
    if (line.empty()) continue;
    fuzz::Check(line.back() == '\r' && line.size() >= 7 && line.substr(2, 4) == "  - ", "every RIS line is a tag and a value");
    for (const char c : line.substr(0, line.size() - 1))
      fuzz::Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "no control character in a RIS value");
  }
  return 0;
}
