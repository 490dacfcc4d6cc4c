#include "lookup/isbn_owner.h"

#include <algorithm>
#include <set>

#include "lookup/local_isbn_base.h"
#include "lookup/title_index.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/isbn_numbers.h"
#include "shell/messages.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

// Headings of a list of the books a text cites (the whole line, upper-cased, its number and
// closing colon or full stop left out).
constexpr std::string_view kReferenceHeadings[] = {
    "REFERENCES", "REFERENCE", "BIBLIOGRAPHY", "SELECTED BIBLIOGRAPHY", "FURTHER READING", "SUGGESTED READING",
    "RECOMMENDED READING", "WORKS CITED", "LITERATURE CITED", "LITERATURE", "SOURCES", "NOTES AND REFERENCES",
    "LITERATUR", "LITERATURVERZEICHNIS", "QUELLEN", "BIBLIOGRAPHIE",
    "R\xC9\x46\xC9RENCES",  // RÉFÉRENCES
    "\xCB\xC8\xD2\xC5\xD0\xC0\xD2\xD3\xD0\xC0",                                   // ЛИТЕРАТУРА
    "\xD1\xCF\xC8\xD1\xCE\xCA \xCB\xC8\xD2\xC5\xD0\xC0\xD2\xD3\xD0\xDB",          // СПИСОК ЛИТЕРАТУРЫ
    "\xC1\xC8\xC1\xCB\xC8\xCE\xC3\xD0\xC0\xD4\xC8\xDF",                           // БИБЛИОГРАФИЯ
    "\xC1\xC8\xC1\xCB\xC8\xCE\xC3\xD0\xC0\xD4\xC8\xD7\xC5\xD1\xCA\xC8\xC9 \xD1\xCF\xC8\xD1\xCE\xCA",  // БИБЛИОГРАФИЧЕСКИЙ СПИСОК
    "\xD0\xC5\xCA\xCE\xCC\xC5\xCD\xC4\xD3\xC5\xCC\xC0\xDF \xCB\xC8\xD2\xC5\xD0\xC0\xD2\xD3\xD0\xC0",  // РЕКОМЕНДУЕМАЯ ЛИТЕРАТУРА
    "\xC8\xD1\xCF\xCE\xCB\xDC\xC7\xCE\xC2\xC0\xCD\xCD\xC0\xDF \xCB\xC8\xD2\xC5\xD0\xC0\xD2\xD3\xD0\xC0",  // ИСПОЛЬЗОВАННАЯ ЛИТЕРАТУРА
    // СПИСОК ИСПОЛЬЗОВАННОЙ ЛИТЕРАТУРЫ
    "\xD1\xCF\xC8\xD1\xCE\xCA \xC8\xD1\xCF\xCE\xCB\xDC\xC7\xCE\xC2\xC0\xCD\xCD\xCE\xC9 \xCB\xC8\xD2\xC5\xD0\xC0\xD2\xD3\xD0\xDB",
    "\xD1\xCF\xC8\xD1\xCE\xCA \xC8\xD1\xD2\xCE\xD7\xCD\xC8\xCA\xCE\xC2",  // СПИСОК ИСТОЧНИКОВ
};

// Beginnings of a heading over the publisher's (or the author's) other books.
constexpr std::string_view kOtherBooksHeadings[] = {
    "ALSO BY", "ALSO AVAILABLE", "ALSO IN THIS SERIES", "ALSO PUBLISHED", "ALSO FROM", "OTHER TITLES", "OTHER BOOKS",
    "OTHER WORKS BY", "OF RELATED INTEREST", "BY THE SAME AUTHOR", "RECENT TITLES", "RECENTLY PUBLISHED",
    "FORTHCOMING", "TITLES IN THIS SERIES", "BOOKS IN THIS SERIES", "BOOKS BY", "MORE FROM", "NEW TITLES",
    "\xCA\xCD\xC8\xC3\xC8 \xC8\xC7\xC4\xC0\xD2\xC5\xCB\xDC\xD1\xD2\xC2\xC0",  // КНИГИ ИЗДАТЕЛЬСТВА
    "\xC2\xDB\xD8\xCB\xC8 \xC8\xC7 \xCF\xC5\xD7\xC0\xD2\xC8",                // ВЫШЛИ ИЗ ПЕЧАТИ
    "\xC2\xDB\xD8\xCB\xC8 \xC2 \xD1\xC2\xC5\xD2",                            // ВЫШЛИ В СВЕТ
    "\xC3\xCE\xD2\xCE\xC2\xDF\xD2\xD1\xDF \xCA \xCF\xC5\xD7\xC0\xD2\xC8",    // ГОТОВЯТСЯ К ПЕЧАТИ
    "\xC2 \xD1\xC5\xD0\xC8\xC8 \xC2\xDB\xD8\xCB\xC8",                        // В СЕРИИ ВЫШЛИ
    "\xCA\xCD\xC8\xC3\xC8 \xD1\xC5\xD0\xC8\xC8",                             // КНИГИ СЕРИИ
    "\xC4\xD0\xD3\xC3\xC8\xC5 \xCA\xCD\xC8\xC3\xC8",                         // ДРУГИЕ КНИГИ
    "\xCD\xCE\xC2\xC8\xCD\xCA\xC8",                                          // НОВИНКИ
    "\xD7\xC8\xD2\xC0\xC9\xD2\xC5 \xD2\xC0\xCA\xC6\xC5",                     // ЧИТАЙТЕ ТАКЖЕ
};

// Headings after which a list of references has ended.
constexpr std::string_view kEndHeadings[] = {
    "INDEX", "SUBJECT INDEX", "AUTHOR INDEX", "CONTENTS", "TABLE OF CONTENTS", "APPENDIX", "GLOSSARY",
    "ABOUT THE AUTHOR", "ABOUT THE AUTHORS", "COLOPHON",
    "\xCE\xC3\xCB\xC0\xC2\xCB\xC5\xCD\xC8\xC5",                                      // ОГЛАВЛЕНИЕ
    "\xD1\xCE\xC4\xC5\xD0\xC6\xC0\xCD\xC8\xC5",                                      // СОДЕРЖАНИЕ
    "\xCF\xD0\xC5\xC4\xCC\xC5\xD2\xCD\xDB\xC9 \xD3\xCA\xC0\xC7\xC0\xD2\xC5\xCB\xDC",  // ПРЕДМЕТНЫЙ УКАЗАТЕЛЬ
    "\xC8\xCC\xC5\xCD\xCD\xCE\xC9 \xD3\xCA\xC0\xC7\xC0\xD2\xC5\xCB\xDC",              // ИМЕННОЙ УКАЗАТЕЛЬ
    "\xCF\xD0\xC8\xCB\xCE\xC6\xC5\xCD\xC8\xC5",                                      // ПРИЛОЖЕНИЕ
};

// Words of an imprint or a CIP block, that no reference list holds (upper-cased, each a word of
// its own in the text).
constexpr std::string_view kImprintWords[] = {
    "ALL RIGHTS RESERVED", "PRINTED IN", "PRINTED AND BOUND", "FIRST PUBLISHED", "CATALOGING-IN-PUBLICATION",
    "CATALOGING IN PUBLICATION", "CATALOGUING-IN-PUBLICATION", "CATALOGUING IN PUBLICATION",
    "LIBRARY OF CONGRESS CATALOG", "BRITISH LIBRARY CATALOGU", "ALLE RECHTE VORBEHALTEN", "DEUTSCHE NATIONALBIBLIOTHEK",
    "TOUS DROITS", "\xD3\xC4\xCA",                                  // УДК
    "\xC1\xC1\xCA",                                                 // ББК
    "\xCF\xCE\xC4\xCF\xC8\xD1\xC0\xCD\xCE \xC2 \xCF\xC5\xD7\xC0\xD2\xDC",  // ПОДПИСАНО В ПЕЧАТЬ
    "\xCF\xCE\xC4\xCF\xC8\xD1\xC0\xCD\xCE \xCA \xCF\xC5\xD7\xC0\xD2\xC8",  // ПОДПИСАНО К ПЕЧАТИ
    "\xD2\xC8\xD0\xC0\xC6",                                         // ТИРАЖ
    "\xC2\xD1\xC5 \xCF\xD0\xC0\xC2\xC0 \xC7\xC0\xD9\xC8\xD9\xC5\xCD\xDB",  // ВСЕ ПРАВА ЗАЩИЩЕНЫ
    "\xCE\xD2\xCF\xC5\xD7\xC0\xD2\xC0\xCD\xCE \xC2",                // ОТПЕЧАТАНО В
    "\xD3\xD1\xCB. \xCF\xC5\xD7",                                   // УСЛ. ПЕЧ
};

// Signs of a copyright that a journal's page or a reprint also prints: the book's own only beside
// an ISBN that nothing marks as a citation.
constexpr std::string_view kCopyrightWords[] = {"\xA9", "(C) 1", "(C) 2", "COPYRIGHT", "PUBLISHED BY",
                                                "\xC8\xC7\xC4\xC0\xD2\xC5\xCB\xDC\xD1\xD2\xC2\xCE"};  // ИЗДАТЕЛЬСТВО

// Words of a binding or a medium beside an ISBN, as a CIP block or a back cover names them.
constexpr std::string_view kBindingWords[] = {
    "PBK", "HBK", "HARDBACK", "HARDCOVER", "PAPERBACK", "SOFTCOVER", "CLOTH", "ALK. PAPER", "EBOOK", "E-BOOK",
    "(PRINT)", "(ONLINE)", "(PDF)", "(EPUB)", "(ELECTRONIC)", "(\xCE\xC1\xCB",  // (ОБЛ
    "(\xCF\xC5\xD0", "\xC2 \xCF\xC5\xD0.",                                     // (ПЕР, В ПЕР.
    "(\xCE\xC1\xD9", "(\xD2. ", "(\xDD\xCB\xC5\xCA\xD2\xD0\xCE\xCD",              // (ОБЩ, (Т. , (ЭЛЕКТРОН
};

// Words of a citation beside a year.
constexpr std::string_view kCitationWords[] = {
    "PP.", " IN: ", "ET AL", "EDS.", "(ED.)", "(EDS", " ED. ", "VOL.", "EDITION", "EDITORS", "PAGES", "CHAPTER", "//",
    "PROC.", "JOURNAL", "AUFLAGE", "HERAUSGEBER", "HRSG", "SEITEN", "KAPITEL",
    "\xC8 \xC4\xD0.",           // И ДР.
    "\xCF\xCE\xC4 \xD0\xC5\xC4",  // ПОД РЕД
};

constexpr std::size_t kNear = 5;       // lines about an ISBN that count as its place
constexpr std::size_t kEntryLines = 3;  // lines before an ISBN that may be its entry's
constexpr std::size_t kFirstPages = 3;  // the first pages, where a book's title stands
constexpr std::size_t kFirstLinesWithoutPages = 80;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0 || c == 0xA8 || c == 0xB8; }
bool IsCapital(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF) || c == 0xA8; }
bool IsSmall(unsigned char c) { return (c >= 'a' && c <= 'z') || c >= 0xE0 || c == 0xB8; }

// Where `word` stands in `upper` as a word of its own (no letter right before it, nor right after
// it when it ends in a letter).
bool HasWord(std::string_view upper, std::string_view word) {
  for (std::size_t at = upper.find(word); at != std::string_view::npos; at = upper.find(word, at + 1)) {
    if (at > 0 && IsLetter(static_cast<unsigned char>(upper[at - 1])) && IsLetter(static_cast<unsigned char>(word[0])))
      continue;
    const std::size_t end = at + word.size();
    if (end < upper.size() && IsLetter(static_cast<unsigned char>(upper[end])) &&
        IsLetter(static_cast<unsigned char>(word.back())))
      continue;
    return true;
  }
  return false;
}

template <std::size_t N>
bool HasAnyWord(std::string_view upper, const std::string_view (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words), [&](std::string_view w) { return HasWord(upper, w); });
}

// A line as a heading: without the number before it ("7", "7.2", "IV.") and the colon or full
// stop after it, blanks collapsed.
std::string HeadingOf(std::string_view upper) {
  std::string_view t = TrimControl(upper);
  if (t.size() > 80) return {};
  std::size_t n = 0;
  while (n < t.size() && (IsDigit(t[n]) || t[n] == '.' || t[n] == ' ')) ++n;
  t.remove_prefix(n);
  while (!t.empty() && (t.back() == ':' || t.back() == '.' || t.back() == ' ')) t.remove_suffix(1);
  std::string out;
  for (const char c : t) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

template <std::size_t N>
bool IsHeading(const std::string& heading, const std::string_view (&words)[N]) {
  return std::find(std::begin(words), std::end(words), heading) != std::end(words);
}

template <std::size_t N>
bool StartsHeading(const std::string& heading, const std::string_view (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words),
                     [&](std::string_view w) { return heading.starts_with(w) && heading.size() <= w.size() + 40; });
}

// A year of a citation: 1800 to 2099 with no digit beside it.
bool HasYear(std::string_view t) {
  for (std::size_t i = 0; i + 4 <= t.size(); ++i) {
    if (!(t.substr(i, 2) == "18" || t.substr(i, 2) == "19" || t.substr(i, 2) == "20")) continue;
    if (!IsDigit(t[i + 2]) || !IsDigit(t[i + 3])) continue;
    if (i > 0 && IsDigit(t[i - 1])) continue;
    if (i + 4 < t.size() && IsDigit(t[i + 4])) continue;
    return true;
  }
  return false;
}

// A year in parentheses, as author-year citations print it: "(2002)", "(2002a)".
bool HasParenthesisedYear(std::string_view t) {
  for (std::size_t at = t.find('('); at != std::string_view::npos; at = t.find('(', at + 1)) {
    const std::string_view rest = t.substr(at + 1);
    if (rest.size() >= 5 && HasYear(rest.substr(0, 4)) && (rest[4] == ')' || (rest.size() >= 6 && rest[5] == ')')))
      return true;
  }
  return false;
}

// Authors named as a citation names them: "Venables, W. N.", "Knuth D. E.", "D. E. Knuth",
// "Иванов И. И.".
bool HasInitials(std::string_view t) {
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (!IsCapital(c) || t[i + 1] != '.') continue;
    if (i > 0 && IsLetter(static_cast<unsigned char>(t[i - 1]))) continue;
    // A surname before it ("Knuth, D." or "Knuth D.") or after it ("D. Knuth", "D.E. Knuth").
    std::size_t b = i;
    while (b > 0 && (t[b - 1] == ' ' || t[b - 1] == ',')) --b;
    if (b < i && b >= 2 && IsSmall(static_cast<unsigned char>(t[b - 1])) && IsSmall(static_cast<unsigned char>(t[b - 2])))
      return true;
    std::size_t a = i + 2;
    while (a + 1 < t.size() && (t[a] == ' ' || (IsCapital(static_cast<unsigned char>(t[a])) && t[a + 1] == '.'))) a += t[a] == ' ' ? 1 : 2;
    if (a + 2 < t.size() && a > i + 2 && IsCapital(static_cast<unsigned char>(t[a])) &&
        IsSmall(static_cast<unsigned char>(t[a + 1])) && IsSmall(static_cast<unsigned char>(t[a + 2])))
      return true;
  }
  return false;
}

// A numbered entry of a list: "[12] ...", "12. Knuth", "12) ...".
bool StartsNumberedEntry(std::string_view t) {
  t = TrimControl(t);
  std::size_t n = t.starts_with("[") ? 1 : 0;
  const std::size_t digits = n;
  while (n < t.size() && IsDigit(t[n])) ++n;
  if (n == digits || n - digits > 3 || n >= t.size()) return false;
  if (digits == 1) return t[n] == ']';
  return (t[n] == '.' || t[n] == ')') && n + 2 < t.size() && t[n + 1] == ' ' &&
         IsLetter(static_cast<unsigned char>(t[n + 2]));
}

// The book an ISBN after `at` names, for telling one book from several: the nine digits before
// the check digit, the 978 of an ISBN-13 left out. Empty for no ISBN.
std::string BookCore(std::string_view t, std::size_t at) {
  std::string chars;
  for (std::size_t i = at; i < t.size() && i < at + 40 && chars.size() < 13; ++i) {
    if (IsDigit(t[i]) || (!chars.empty() && (t[i] == 'X' || t[i] == 'x'))) {
      chars += t[i];
    } else if (!chars.empty() && t[i] != ' ' && t[i] != '-') {
      break;
    }
  }
  if (chars.size() == 13 && chars.starts_with("978")) return chars.substr(3, 9);
  if (chars.size() >= 10) return chars.substr(0, 9);
  return {};
}

}  // namespace

IsbnOwnership::IsbnOwnership(std::string_view text, std::string_view description, std::string_view fileName)
    : description_(description), fileName_(fileName) {
  std::size_t page = 0;
  std::string_view rest = text;
  for (;;) {
    const std::size_t end = rest.find_first_of("\n\f");
    Line line;
    line.plain = Utf8ToCp1251(end == std::string_view::npos ? rest : rest.substr(0, end));
    if (!line.plain.empty() && line.plain.back() == '\r') line.plain.pop_back();
    line.upper = UpperCp1251Text(line.plain);
    line.page = page;
    lines_.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    if (rest[end] == '\f') ++page;
    rest.remove_prefix(end + 1);
  }
  pages_ = page + 1;
  for (const Line& l : lines_) {
    lineStarts_.push_back(joined_.size());
    joined_ += l.plain;
    joined_ += '\n';
  }

  // The pages an imprint stands on: a list of references ends before them.
  std::vector<bool> imprintPage(pages_, false);
  for (const Line& l : lines_) {
    if (HasAnyWord(l.upper, kImprintWords)) imprintPage[l.page] = true;
  }
  int zone = 0;
  std::size_t heading = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& l = lines_[i];
    const bool newPage = i > 0 && l.page != lines_[i - 1].page;
    if (newPage && (zone == 2 || imprintPage[l.page])) zone = 0;
    const std::string words = HeadingOf(l.upper);
    if (!words.empty()) {
      if (IsHeading(words, kReferenceHeadings)) {
        zone = 1;
        heading = i;
      } else if (StartsHeading(words, kOtherBooksHeadings)) {
        zone = 2;
        heading = i;
      } else if (IsHeading(words, kEndHeadings)) {
        zone = 0;
      }
    }
    if (zone == 1 && HasAnyWord(l.upper, kImprintWords)) zone = 0;
    l.zone = zone;
    l.heading = heading;
  }

  // What a book's title is looked for in: its lines outside the lists and the entries of ISBNs.
  outside_.assign(lines_.size(), true);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].zone != 0) outside_[i] = false;
    if (lines_[i].upper.find("ISBN") == std::string::npos) continue;
    for (std::size_t k = 0; k <= kEntryLines && k <= i; ++k) {
      const std::size_t j = i - k;
      if (k > 0 && TrimControl(lines_[j].plain).empty()) break;
      outside_[j] = false;
      if (StartsNumberedEntry(lines_[j].plain)) break;
    }
    // The number may go on on the next line ("ISBN =" and the number under it).
    if (i + 1 < lines_.size()) {
      const std::string_view next = TrimControl(lines_[i + 1].plain);
      if (!next.empty() && (IsDigit(next[0]) || next[0] == '"' || next[0] == '{')) outside_[i + 1] = false;
    }
  }
  // Every number of the text as the ISBN characters it reads as (OCR's letters for digits
  // too), blanks, hyphens and line breaks passed over: the places an ISBN is looked up in.
  const std::string_view t = joined_;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!IsDigit(t[i]) || (i > 0 && IsDigit(t[i - 1]))) continue;
    Run run;
    run.at = i;
    for (std::size_t j = i; j < t.size() && run.length < Run::kMost; ++j) {
      const char c = t[j];
      if (c == ' ' || c == '-' || c == '\n' || c == '\t') continue;
      char d = IsDigit(c) ? c : '\0';
      if (!d && (c == 'X' || c == 'x' || c == '\xD5' || c == '\xF5')) d = 'X';  // X x Х х
      if (!d) d = OcrMeantDigit(c);
      if (!d) break;
      run.text[run.length++] = d;
    }
    if (run.length >= Run::kLeast) runs_.push_back(run);
  }
  std::sort(runs_.begin(), runs_.end(), [](const Run& x, const Run& y) { return x.chars() < y.chars(); });

  // The books whose ISBNs each page (or the lines about each ISBN, where pages are not known)
  // names, outside the lists already told.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string& u = lines_[i].upper;
    for (std::size_t at = u.find("ISBN"); at != std::string::npos; at = u.find("ISBN", at + 4)) {
      std::string core = BookCore(lines_[i].plain, at + 4);
      if (!core.empty()) labels_.push_back({i, std::move(core)});
    }
  }

  for (const std::string& w : SplitOnBlanks(description)) {
    std::string key = NormalizeIsbn(w);
    for (char& c : key) c = c == 'x' ? 'X' : c;
    if (key.size() >= 10) ownKeys_.push_back(std::move(key));
  }
}

std::size_t IsbnOwnership::LineOf(std::size_t offset) const {
  return static_cast<std::size_t>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) - lineStarts_.begin()) - 1;
}

std::vector<IsbnOwnership::Place> IsbnOwnership::PlacesOf(std::string_view isbnKey) const {
  std::vector<Place> places;
  std::string key(isbnKey);
  for (char& c : key) c = c == 'x' ? 'X' : c;
  if (key.empty()) return places;
  // The runs that begin with the key (a run may go on past it: a barcode's digits after the
  // ISBN, a number cut where its check digit ended).
  const auto from = std::lower_bound(runs_.begin(), runs_.end(), key,
                                     [](const Run& r, const std::string& k) { return r.chars() < std::string_view(k); });
  for (auto r = from; r != runs_.end() && r->chars().starts_with(key); ++r) {
    Place p;
    p.line = LineOf(r->at);
    p.at = r->at - lineStarts_[p.line];
    // Where the key ends in the text: past as many of the run's characters as the key has.
    std::size_t j = r->at;
    for (std::size_t k = 0; k < key.size() && j < joined_.size(); ++j) {
      const char c = joined_[j];
      if (!(k > 0 && (c == ' ' || c == '-' || c == '\n' || c == '\t'))) ++k;
    }
    p.end = j;
    places.push_back(p);
  }
  std::sort(places.begin(), places.end(), [](const Place& x, const Place& y) { return x.end < y.end; });
  return places;
}

bool IsbnOwnership::StandsOnItsOwnLine(const Place& p) const {
  // The label before the number: on its line, or ending the line before.
  const std::string& upper = lines_[p.line].upper;
  std::size_t line = p.line;
  std::size_t label = upper.rfind("ISBN", p.at);
  if (label == std::string::npos) {
    if (p.line == 0 || TrimControl(std::string_view(upper).substr(0, p.at)).size() > 2) return false;
    line = p.line - 1;
    label = lines_[line].upper.rfind("ISBN");
    if (label == std::string::npos) return false;
  }
  // Nothing before the label on its line but blanks and dashes.
  std::string_view before = std::string_view(lines_[line].plain).substr(0, label);
  while (!before.empty() && (before.back() == ' ' || before.back() == '\t' || before.back() == '-' ||
                             before.back() == '\x96' || before.back() == '\x97'))  // – —
    before.remove_suffix(1);
  if (!TrimControl(before).empty()) return false;
  // And the line before it ended its sentence (or there is none).
  if (line == 0) return true;
  std::string_view previous = TrimControl(lines_[line - 1].plain);
  if (previous.empty()) return true;
  const char last = previous.back();
  return !(last == ',' || last == ';' || last == ':' || last == '-' || last == '\x96' || last == '\x97' ||
           last == '(');
}

IsbnJudgement IsbnOwnership::JudgePlace(const Place& p, std::string_view key) const {
  const Line& line = lines_[p.line];
  const std::size_t first = p.line >= kNear ? p.line - kNear : 0;
  const std::size_t last = std::min(lines_.size() - 1, p.line + kNear);
  const auto onPage = [&](std::size_t i) { return lines_[i].page == line.page; };

  // A field of a BibTeX entry: "isbn = {...}", "ISBN =" and the number on the next line.
  const auto withoutQuotes = [](std::string_view t) {
    t = TrimControl(t);
    while (!t.empty() && (t.back() == '{' || t.back() == '"' || t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
  };
  std::string before = line.upper.substr(0, p.at);
  if (withoutQuotes(before).empty() && p.line > 0) before = lines_[p.line - 1].upper + " " + before;
  std::string_view b = withoutQuotes(before);
  if (b.ends_with("=")) {
    b.remove_suffix(1);
    b = TrimControl(b);
    if (b.ends_with("ISBN")) return {IsbnOwner::Cited, 3, TrLater("запись BibTeX")};
  }

  // A back cover: the barcode's digits beside the ISBN (on its line after it, or on a line near).
  std::string ean(key);
  if (ean.size() == 10) ean = OtherIsbnForm(ean);
  if (ean.size() == 13) {
    const std::size_t endInLine = std::min(line.plain.size(), p.end - lineStarts_[p.line]);
    for (std::size_t i = p.line; i <= std::min(lines_.size() - 1, p.line + 3) && onPage(i); ++i) {
      const std::string_view s = std::string_view(lines_[i].plain).substr(i == p.line ? endInLine : 0);
      std::string digits;
      bool barcode = true;
      for (const char c : s) {
        if (IsDigit(c)) {
          digits += c;
        } else if (c != ' ' && c != '>' && c != '<' && c != '\t' && c != '-') {
          barcode = false;
          break;
        }
      }
      if (barcode && digits.starts_with(ean)) return {IsbnOwner::Own, 1, {}};
    }
  }

  // An imprint about it (in a list, one that follows the list's heading: the imprint of a book
  // whose last page holds the end of its references and then its own ISBN).
  for (std::size_t i = line.zone != 0 ? std::max(first, line.heading + 1) : first; i <= last; ++i) {
    if (onPage(i) && HasAnyWord(lines_[i].upper, kImprintWords)) return {IsbnOwner::Own, 1, {}};
  }
  if (line.zone == 1) return {IsbnOwner::Cited, 3, TrLater("список литературы")};
  if (line.zone == 2) return {IsbnOwner::Cited, 3, TrLater("список других книг")};

  // A binding's word beside it, on its line.
  const std::string_view around = std::string_view(line.upper).substr(p.at >= 24 ? p.at - 24 : 0);
  if (HasAnyWord(around, kBindingWords)) return {IsbnOwner::Own, 1, {}};

  // An entry shaped as a citation: its line up to the ISBN, and the lines of the entry before it.
  std::string entry = line.plain.substr(0, p.at);
  bool numbered = StartsNumberedEntry(line.plain);
  for (std::size_t k = 1; k <= kEntryLines && k <= p.line && !numbered; ++k) {
    const Line& l = lines_[p.line - k];
    if (TrimControl(l.plain).empty() || !onPage(p.line - k)) break;
    entry = l.plain + " " + entry;
    numbered = StartsNumberedEntry(l.plain);
  }
  const std::string upperEntry = UpperCp1251Text(entry);
  // A copyright in its own entry: no citation holds one ("(c) 2002 W. N. Venables").
  if (HasAnyWord(upperEntry, kCopyrightWords) && !numbered) return {IsbnOwner::Own, 1, {}};
  const bool year = HasYear(entry);
  // An ISBN on a line of its own after a description that has ended ("... 2011. - 480 с.", then
  // "ISBN 978-..."), as a verso prints it; a citation runs on into its ISBN ("Springer, ISBN ...").
  // But an author-year citation's "(2002)" is no description's.
  const bool ownLine = !numbered && !HasParenthesisedYear(entry) && StandsOnItsOwnLine(p);
  if ((numbered && TrimControl(entry).starts_with("[")) ||
      (year && !ownLine && (numbered || HasInitials(entry) || HasAnyWord(upperEntry, kCitationWords))))
    return {IsbnOwner::Unsure, 3, TrLater("похоже на ссылку на книгу")};

  // Three books or more on its page (or about it, where pages are not known), outside the lists
  // already told.
  std::set<std::string_view> books;
  const std::size_t low = pages_ > 1 ? 0 : (p.line >= 15 ? p.line - 15 : 0);
  auto label = std::lower_bound(labels_.begin(), labels_.end(), low,
                                [](const Label& l, std::size_t at) { return l.line < at; });
  if (pages_ > 1) {
    // The page's first line, then its labels.
    std::size_t firstOfPage = p.line;
    while (firstOfPage > 0 && lines_[firstOfPage - 1].page == line.page) --firstOfPage;
    label = std::lower_bound(labels_.begin(), labels_.end(), firstOfPage,
                             [](const Label& l, std::size_t at) { return l.line < at; });
  }
  for (; label != labels_.end() && books.size() < 3; ++label) {
    if (pages_ > 1 ? !onPage(label->line) : label->line > p.line + 15) break;
    if (lines_[label->line].zone == line.zone) books.insert(label->core);
  }
  if (books.size() >= 3) return {IsbnOwner::Unsure, 3, TrLater("ISBN многих книг на странице")};

  for (std::size_t i = first; i <= last; ++i) {
    if (onPage(i) && HasAnyWord(lines_[i].upper, kCopyrightWords)) return {IsbnOwner::Own, 1, {}};
  }
  return {IsbnOwner::Own, 2, {}};
}

IsbnJudgement IsbnOwnership::Judge(std::string_view isbn) const {
  std::string key = NormalizeIsbn(isbn);
  for (char& c : key) c = c == 'x' ? 'X' : c;
  if (key.empty()) return {IsbnOwner::Own, 0, {}};
  if (std::find(ownKeys_.begin(), ownKeys_.end(), key) != ownKeys_.end()) return {IsbnOwner::Own, 0, {}};
  std::vector<Place> places = PlacesOf(key);
  // A number the text breaks before its check digit (a line of the other column between, as OCR
  // reads two columns), or an earlier text's reading of it: the book it names is where its body
  // stands.
  if (places.empty() && key.size() >= 10) places = PlacesOf(std::string_view(key).substr(0, key.size() - 1));
  if (places.empty()) return {IsbnOwner::Own, 0, {}};  // not in the text: its user typed it
  IsbnJudgement best{IsbnOwner::Cited, 3, {}};
  bool any = false;
  for (const Place& p : places) {
    const IsbnJudgement j = JudgePlace(p, key);
    if (!any || j.owner < best.owner || (j.owner == best.owner && j.rank < best.rank)) best = j;
    any = true;
  }
  return best;
}

bool IsbnOwnership::Prints(std::string_view isbn) const {
  std::string key = NormalizeIsbn(isbn);
  for (char& c : key) c = c == 'x' ? 'X' : c;
  if (key.size() >= 10) key.pop_back();  // as Judge finds it
  return !key.empty() && !PlacesOf(key).empty();
}

bool IsbnOwnership::Corroborates(const TitleRecord& record) const {
  std::vector<std::string> title;  // its words of three letters or more
  for (std::string& w : SplitOnBlanks(FoldWords(record.title))) {
    if (Utf8Length(w) >= 3 && !IsAllDigits(w)) title.push_back(std::move(w));
  }
  if (title.empty()) return false;
  std::string first;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (pages_ > 1 ? lines_[i].page >= kFirstPages : i >= kFirstLinesWithoutPages) break;
    // A BibTeX sample holds the titles of the books it cites, as its fields: "title = {...}".
    const std::string& plain = lines_[i].plain;
    const bool bibtex = plain.find("= {") != std::string::npos || plain.find("={") != std::string::npos ||
                        TrimControl(plain).starts_with("@");
    if (outside_[i] && !bibtex) first += plain + "\n";
  }
  const std::vector<std::string> places[] = {SplitOnBlanks(FoldWords(Cp1251ToUtf8(first))),
                                             SplitOnBlanks(FoldWords(description_)), SplitOnBlanks(FoldWords(fileName_))};
  // A title page prints its title as a phrase: the title's words in their order, a few other
  // words at most between two of them (a line of its subtitle, a mark), four in five of them
  // there; words the book merely uses somewhere ("LaTeX", "document", "system") are no title.
  const std::size_t wanted = std::max<std::size_t>(1, (title.size() * 4 + 4) / 5);
  bool phrase = false;
  for (const std::vector<std::string>& words : places) {
    for (std::size_t start = 0; start < words.size() && !phrase; ++start) {
      if (words[start] != title[0] && (title.size() < 2 || words[start] != title[1])) continue;
      std::size_t at = start, found = 0;
      for (const std::string& w : title) {
        const std::size_t end = std::min(words.size(), at + 4);
        const auto hit = std::find(words.begin() + static_cast<std::ptrdiff_t>(at),
                                   words.begin() + static_cast<std::ptrdiff_t>(end), w);
        if (hit == words.begin() + static_cast<std::ptrdiff_t>(end)) continue;
        ++found;
        at = static_cast<std::size_t>(hit - words.begin()) + 1;
      }
      phrase = found >= wanted;
    }
    if (phrase) break;
  }
  if (!phrase) return false;
  if (title.size() >= 2) return true;
  // A title of one word needs an author's surname there too.
  for (const std::string& w : SplitOnBlanks(FoldWords(record.author))) {
    if (Utf8Length(w) < 3) continue;
    for (const std::vector<std::string>& words : places) {
      if (std::find(words.begin(), words.end(), w) != words.end()) return true;
    }
  }
  return false;
}

namespace {

std::string BookOfIsbnSatellite(const std::string& isbnPath) {
  return isbnPath.ends_with(kIsbnExt) ? isbnPath.substr(0, isbnPath.size() - kIsbnExt.size()) : isbnPath;
}

}  // namespace

std::string FileNameOf(const std::string& bookPath) {
  std::string name = bookPath.substr(bookPath.rfind('/') + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

IsbnOwnership OwnershipOfBook(const std::string& bookPath) {
  return {ReadSatelliteText(bookPath + std::string(kTxtExt)), ReadSatelliteText(bookPath + std::string(kInfoExt)),
          FileNameOf(bookPath)};
}

BookIsbns::BookIsbns(Engine& engine, const std::string& isbnPath, const std::string* layerText)
    : engine_(engine), text_(OwnershipOfBook(BookOfIsbnSatellite(isbnPath))) {
  const std::string book = BookOfIsbnSatellite(isbnPath);
  if (layerText) layer_.emplace_back(*layerText, ReadSatelliteText(book + std::string(kInfoExt)), FileNameOf(book));
}

IsbnJudgement BookIsbns::Judge(std::string_view isbn) {
  const IsbnJudgement judged =
      !layer_.empty() && layer_.front().Prints(isbn) ? layer_.front().Judge(isbn) : text_.Judge(isbn);
  if (judged.owner == IsbnOwner::Cited)
    engine_.Log(TrArgs("ISBN цитируемой книги пропущен: %1 (%2)", {std::string(TrimControl(isbn)), std::string(Tr(judged.why))}));
  return judged;
}

bool BookIsbns::Keep(std::string_view isbn, const IsbnJudgement& judged, const std::vector<TitleRecord>& records) {
  if (judged.owner != IsbnOwner::Unsure) return true;
  for (const TitleRecord& record : records) {
    if (text_.Corroborates(record)) return true;
  }
  engine_.Log(TrArgs("ISBN цитируемой книги пропущен: %1 (%2; заглавия нет на первых страницах)",
                     {std::string(TrimControl(isbn)), std::string(Tr(judged.why))}));
  return false;
}

}  // namespace ambrel
