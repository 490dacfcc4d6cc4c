/*
 * Carries a book without fixed pages from its reader to its satellites, and supplies the text
 * helpers that readers of loose markup need. ReflowablePages cleans what the reader returned,
 * counts pages, writes the description and keeps the text and ISBNs as two files in the work
 * folder. ReflowableTextLayer must run after it with the same work folder, because it reads those
 * files back and cuts the text again with the same ReflowPages. For markup, MarkupText drops the
 * tags and passes the rest to TextLines, which uses DecodeEntities and then CollapseBlanks.
 */
#include "extract/reflowable.h"

#include <strings.h>

#include <cstdlib>

#include "extract/isbn_detect.h"
#include "extract/page_ranges.h"
#include "extract/tool_runner.h"
#include "shell/cp1251.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"
#include "shell/work_folder.h"

namespace ambrel {
namespace {

constexpr std::string_view kKeptText = "reflowable-text.txt";
constexpr std::string_view kKeptIsbns = "reflowable-isbn.txt";

// UTF-8 bytes after the first of a character have the form 10xxxxxx. In C3 A9 the mask gives C0
// for the first byte and 80 for the second, so only the second is a continuation.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// An empty list gives an empty string, so a book without ISBNs still gets its file and the text
// stage can read it.
std::string JoinLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace

// The pages are views into the caller's text, which must outlive them unchanged. Empty text gives
// no pages.
std::vector<std::string_view> ReflowPages(std::string_view text) {
  std::vector<std::string_view> pages;
  while (!text.empty()) {
    std::size_t at = 0, characters = 0, lastBlank = std::string_view::npos;
    while (at < text.size() && characters < kReflowPageCharacters) {
      // Offsets are in bytes while the limit is in characters; the inner loop steps over
      // continuation bytes so that a cut never splits a well-formed character.
      if (text[at] == ' ' || text[at] == '\n') lastBlank = at;
      ++at;
      while (at < text.size() && IsContinuation(static_cast<unsigned char>(text[at]))) ++at;
      ++characters;
    }
    std::size_t cut = at, next = at;
    // A blank is used only when text remains beyond the limit; otherwise the rest is the last
    // page. With 4000 ASCII characters and the last blank at offset 1790, the page is bytes 0 to
    // 1789 and the next starts at 1791. A blank at offset 0 is ignored, since cutting there would
    // give an empty page.
    if (at < text.size() && lastBlank != std::string_view::npos && lastBlank > 0) cut = lastBlank, next = lastBlank + 1;
    std::string_view page = text.substr(0, cut);
    while (!page.empty() && (page.back() == '\n' || page.back() == ' ')) page.remove_suffix(1);
    // A page that was nothing but blanks is still pushed, so it counts towards the number of
    // pages.
    pages.push_back(page);
    text.remove_prefix(next);
  }
  return pages;
}

std::string ReflowableInfo(const ReflowableBook& book, int pages) {
  std::string info;
  auto line = [&](std::string_view key, std::string_view value) {
    // Collapsing also removes line breaks, so a value cannot spill into a second line of the
    // description.
    const std::string v = CollapseBlanks(value);
    if (!v.empty()) info += std::string(key) + ": " + v + "\r\n";
  };
  line("Title", book.title);
  const bool parts = book.authorParts.size() == book.authors.size();
  for (std::size_t i = 0; i < book.authors.size(); ++i) {
    line("Author", book.authors[i]);
    if (!parts) continue;
    std::string both;
    EscapeTabField(CollapseBlanks(book.authorParts[i].family), both);
    both += '\t';
    EscapeTabField(CollapseBlanks(book.authorParts[i].given), both);
    // Written without the line helper, whose CollapseBlanks would turn the separating tab into a
    // space. The parts are collapsed and escaped one by one before they are joined.
    info += "Author-Parts: " + both + "\r\n";
  }
  line("Language", book.language);
  line("Publisher", book.publisher);
  line("Year", book.year);
  for (const std::string& id : book.identifiers) line("Identifier", id);
  for (const std::string& isbn : book.isbns) line("ISBN", isbn);
  info += "Pages: " + std::to_string(pages) + "\r\n";
  return info;
}

OwnDescription ParseReflowableInfo(std::string_view info) {
  OwnDescription d;
  std::size_t authors = 0;
  for (const std::string& line : SplitTextLines(info)) {
    // Only the first ": " splits the line, so "Title: Dune: Part One" keeps "Dune: Part One" as
    // its value.
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string_view key = std::string_view(line).substr(0, colon),
                           value = std::string_view(line).substr(colon + 2);
    if (key == "Title") d.title = value;
    if (key == "Author") {
      d.authors += (d.authors.empty() ? "" : ", ") + std::string(value);
      ++authors;
    }
    if (key == "Author-Parts") {
      const std::size_t tab = value.find('\t');
      // Without a tab the whole value is the family name and the given name is empty. If either
      // part fails to unescape, nothing is added, and the count check after the loop then drops
      // the parts of every author.
      auto family = UnescapeTabField(value.substr(0, tab));
      auto given = UnescapeTabField(tab == std::string_view::npos ? std::string_view() : value.substr(tab + 1));
      if (family && given) d.authorParts.push_back({std::move(*family), std::move(*given)});
    }
    if (key == "Year") d.year = value;
    // The first ISBN is kept, whereas a repeated title or year replaces the earlier one.
    if (key == "ISBN" && d.isbn.empty()) d.isbn = value;
  }
  if (d.authorParts.size() != authors) d.authorParts.clear();  // parts of some authors only: none
  return d;
}

namespace {

// A book's own words are outside input: none of their control characters reaches a satellite, the
// log or a terminal (an ESC in an FB2's title), the text's line breaks kept.
void BlankBookControls(ReflowableBook& book) {
  for (std::string* field : {&book.title, &book.language, &book.publisher, &book.year})
    *field = BlankControlCharacters(*field);
  for (std::vector<std::string>* list : {&book.authors, &book.identifiers, &book.isbns})
    for (std::string& item : *list) item = BlankControlCharacters(item);
  for (NameParts& parts : book.authorParts) {
    parts.family = BlankControlCharacters(parts.family);
    parts.given = BlankControlCharacters(parts.given);
  }
  std::string text;
  text.reserve(book.text.size());
  // Cutting at line breaks keeps them away from BlankControlCharacters, and each is put back
  // afterwards. A text without a final break gets none added: "a\nb" comes out as it went in.
  for (std::size_t start = 0; start < book.text.size();) {
    std::size_t end = book.text.find('\n', start);
    if (end == std::string::npos) end = book.text.size();
    text += BlankControlCharacters(std::string_view(book.text).substr(start, end - start));
    if (end < book.text.size()) text += '\n';
    start = end + 1;
  }
  book.text = std::move(text);
}

}  // namespace

std::optional<int> ReflowablePages(ReflowableReader read, const ToolContext& context, const WorkFolder& work,
                                   const std::string& bookPath) {
  ReflowableRead r;
  try {
    // A reader may report failure by throwing or by returning no book. After a throw r.book is
    // still empty, so one check handles both.
    r = read(bookPath);
  } catch (const FileError& e) {
    r.failure = e.what();
  }
  if (!r.book) {
    context.fail(r.failure.empty() ? std::string(Tr("книга не прочитана")) : r.failure);
    return std::nullopt;
  }
  // This must come before the count and the writes, because the description, the page count and
  // the kept text are all taken from the cleaned book.
  BlankBookControls(*r.book);
  const int pages = static_cast<int>(ReflowPages(r.book->text).size());
  // A book's own words may be in any script: Windows-1251 when they fit, else UTF-8 behind a mark.
  if (!SaveTextRetry(ReflowableInfo(*r.book, pages), bookPath + ".info", TextFileForm::Cp1251OrUtf8Bom)) {
    context.fail(Tr("описание книги не записано"));
    return std::nullopt;
  }
  try {
    // The text stage cannot work without both files, so failing to keep either one fails the page
    // count too.
    WriteFileAtomically(work.file(kKeptText), r.book->text);
    WriteFileAtomically(work.file(kKeptIsbns), JoinLf(r.book->isbns));
  } catch (const FileError& e) {
    context.fail(e.what());
    return std::nullopt;
  }
  return pages;
}

bool ReflowableTextLayer(Engine&, const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                         const std::string& textPath, int first, int last, int pages) {
  // The bytes as they were kept: the pages must be cut in exactly the text they were counted in.
  std::optional<std::string> kept, keptIsbns;
  try {
    kept = ReadFileBytes(work.file(kKeptText));
    keptIsbns = ReadFileBytes(work.file(kKeptIsbns));
  } catch (const FileError& e) {
    context.fail(e.what());
    return false;
  }
  // These views point into the kept string, which therefore has to stay alive and unmodified until
  // the passes are done.
  const std::vector<std::string_view> all = ReflowPages(*kept);
  // The count passed in is replaced by the one just made, so the indexes below always fit the
  // list.
  pages = static_cast<int>(all.size());
  std::string text;
  auto pass = [&](int from, int to) {
    std::string part;
    // Both ends are clamped to pages that exist, so a range starting at 0 begins with page 1.
    for (int n = std::max(from, 1); n <= to && n <= pages; ++n)
      part += std::string(all[static_cast<std::size_t>(n - 1)]) + "\n";
    return part;
  };
  if (first == 0 && last == 0) {
    text = pass(1, pages);
  } else {
    if (first > 0) text = pass(1, FirstPassEnd(first, pages));
    // The separator is added even when there was no first pass. Pages within reach of both passes
    // appear twice.
    if (last > 0) text += "\n" + pass(LastPassStart(last, pages), pages);
  }
  if (!SaveTextRetry(text, textPath, TextFileForm::Cp1251OrUtf8Bom)) return false;
  // The book's own ISBNs stand in ".ISBN" before the text's are merged in.
  std::vector<std::string> isbns;
  for (std::string& line : SplitTextLines(*keptIsbns))
    if (!line.empty()) isbns.push_back(std::move(line));
  // Without ISBNs in the metadata an existing ".ISBN" is left alone. From here on nothing changes
  // the result, which depends on the text having been saved.
  if (isbns.empty()) return true;
  const std::string isbnPath = bookPath + ".ISBN";
  // The lines already there are taken in first, because the save below writes the complete list.
  if (FileExists(isbnPath)) {
    for (std::string& line : SplitTextLines(LoadTextRetry(isbnPath)))
      if (!line.empty()) isbns.push_back(std::move(line));
  }
  (void)SaveTextRetry(JoinTextLines(SortUniqueLines(isbns)), isbnPath);  // the text's pass reports what stands
  return true;
}

std::string IsbnOfIdentifier(std::string_view identifier, bool isbnScheme) {
  std::string id = CollapseBlanks(identifier);
  for (std::string_view prefix : {std::string_view("urn:isbn:"), std::string_view("isbn:")}) {
    // Something must follow the prefix, so a bare "isbn:" is not stripped to nothing.
    // "URN:ISBN:123" gives "123".
    if (id.size() > prefix.size() && strncasecmp(id.c_str(), prefix.data(), prefix.size()) == 0)
      return CollapseBlanks(std::string_view(id).substr(prefix.size()));
  }
  return isbnScheme ? id : std::string();
}

std::string CollapseBlanks(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      // A blank is only remembered here and is written when the next visible character arrives.
      // Leading blanks are not remembered and trailing ones are never written: "  a \t b " becomes
      // "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

bool HasEntityDeclarations(std::string_view xml) {
  // This is a plain text search, not a parse, so a declaration inside a comment counts as well.
  for (std::size_t at = 0; (at = xml.find("<!", at)) != std::string_view::npos; at += 2) {
    if (xml.substr(at, 9) == "<!DOCTYPE" || xml.substr(at, 9) == "<!doctype") {
      const std::size_t end = xml.find('>', at);
      const std::size_t subset = xml.find('[', at);
      // A "[" before the first ">" opens an internal subset. In "<!DOCTYPE html>" the ">" comes
      // first, so a bracket later in the document does not matter. A declaration with a "[" and no
      // ">" at all also counts.
      if (subset != std::string_view::npos && (end == std::string_view::npos || subset < end)) return true;
    }
    if (xml.substr(at, 8) == "<!ENTITY") return true;
  }
  return false;
}

std::optional<std::string> ReadBookFile(const std::string& path) {
  InputFile file(path);
  // Checking the size first saves reading a file that is too large. The check in the loop comes
  // before the append, so the buffer never holds more than the limit.
  if (file.size() > kReflowableReadLimit) return std::nullopt;
  std::string bytes;
  char block[65536];
  while (const std::size_t n = file.read(block, sizeof block)) {
    if (bytes.size() + n > kReflowableReadLimit) return std::nullopt;  // it grew while read
    bytes.append(block, n);
  }
  return bytes;
}

namespace {

// The code point of a numeric reference's digits ("#233", "#xE9"); 0 when it is not one or names
// no character a text may hold.
char32_t NumericReference(std::string_view digits) {
  if (digits.size() < 2 || digits[0] != '#') return 0;
  const bool hex = digits[1] == 'x' || digits[1] == 'X';
  digits.remove_prefix(hex ? 2 : 1);
  // Eight digits at most keep the sum within 32 bits: even FFFFFFFF fits, and the range check
  // below then rejects it. A bare "#x" has no digits left and gives 0.
  if (digits.empty() || digits.size() > 8) return 0;
  char32_t cp = 0;
  for (const char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return 0;
    // For "#xE9" this runs 14, then 14 * 16 + 9 = 233, the same code point as "#233".
    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
  }
  // Surrogates and control characters other than tab and line feed are refused, so "&#13;" stays
  // as written.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp < 0x20 && cp != '\t' && cp != '\n')) return 0;
  return cp;
}

}  // namespace

std::string DecodeEntities(std::string text, bool xmlToo) {
  static const std::pair<std::string_view, std::string_view> kHtml[] = {
      {"nbsp", " "},   {"ndash", "–"}, {"mdash", "—"}, {"laquo", "«"},  {"raquo", "»"},
      {"hellip", "…"}, {"copy", "©"},  {"shy", ""},    {"thinsp", " "}, {"ensp", " "}};
  static const std::pair<std::string_view, std::string_view> kXml[] = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t amp = text.find('&', at);
    if (amp == std::string::npos) break;
    out.append(text, at, amp - at);
    const std::size_t semi = text.find(';', amp + 1);
    // A name has at most 11 characters. With no semicolon that near, the ampersand is taken as
    // plain text and the empty name matches nothing.
    const std::string_view name = semi == std::string::npos || semi - amp > 12
                                      ? std::string_view()
                                      : std::string_view(text).substr(amp + 1, semi - amp - 1);
    std::string_view value;
    bool known = false;
    for (const auto& [n, v] : kHtml) {
      if (n == name) value = v, known = true;
    }
    // Text from an XML parser has had these resolved already. Decoding them again would turn a
    // literal "&lt;" that the author wrote as "&amp;lt;" into "<".
    if (xmlToo) {
      for (const auto& [n, v] : kXml) {
        if (n == name) value = v, known = true;
      }
    }
    // Declared outside the branch because value only views it and is used after the branch ends.
    std::string numeric;
    if (xmlToo && !known) {
      if (const char32_t cp = NumericReference(name)) {
        AppendUtf8(numeric, cp);
        value = numeric;
        known = true;
      }
    }
    if (known) {
      out += value;
      // The scan resumes after the semicolon, so decoded output is not decoded again: "&amp;lt;"
      // gives "&lt;".
      at = semi + 1;
    } else {
      out += '&';
      // Only the ampersand is passed over, so a real reference soon after it is still found: "A &
      // B &amp; C" becomes "A & B & C".
      at = amp + 1;
    }
  }
  out.append(text, at, std::string::npos);
  return out;
}

std::string TextLines(std::string raw, bool xmlToo) {
  // Decoding comes first so that spaces and line breaks written as numeric references are treated
  // like typed ones below.
  raw = DecodeEntities(std::move(raw), xmlToo);
  // A no-break or thin space written as a character ("ISBN&#160;978-...") is a blank, as "&nbsp;"
  // is: the number after it must be found.
  std::size_t kept = 0;
  for (std::size_t at = 0; at < raw.size(); ++at) {
    const std::string_view rest = std::string_view(raw).substr(at);
    std::size_t space = 0;
    // The lengths are those of the UTF-8 forms: two bytes for U+00A0, three for the others.
    if (rest.starts_with("\u00A0")) space = 2;
    if (rest.starts_with("\u2009") || rest.starts_with("\u2002") || rest.starts_with("\u202F")) space = 3;
    if (space != 0) {
      // The string is compacted in place. The write position never passes the read position, so no
      // unread byte is overwritten.
      raw[kept++] = ' ';
      at += space - 1;
    } else {
      raw[kept++] = raw[at];
    }
  }
  raw.resize(kept);
  std::string out;
  std::size_t start = 0;
  // The "<=" lets the loop end by itself when the text has no final line break; the empty piece
  // after a final break is dropped.
  while (start <= raw.size()) {
    std::size_t end = raw.find('\n', start);
    if (end == std::string::npos) end = raw.size();
    const std::string line = CollapseBlanks(std::string_view(raw).substr(start, end - start));
    if (!line.empty()) out += line + "\n";
    start = end + 1;
  }
  return out;
}

std::string MarkupText(std::string_view html) {
  static const std::string_view kBlocks[] = {"p",  "div", "h1", "h2",         "h3",      "h4",    "h5",
                                             "h6", "li",  "tr", "br",         "hr",      "pre",   "dd",
                                             "dt", "ul",  "ol", "blockquote", "section", "table", "mbp:pagebreak"};
  std::string raw;
  raw.reserve(html.size());
  std::size_t at = 0;
  while (at < html.size()) {
    const std::size_t open = html.find('<', at);
    raw.append(html.substr(at, open == std::string_view::npos ? std::string_view::npos : open - at));
    if (open == std::string_view::npos) break;
    // Comments are handled before tags because they may contain ">". One that is never closed
    // swallows the rest of the document.
    if (html.substr(open, 4) == "<!--") {
      const std::size_t end = html.find("-->", open + 4);
      at = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    const std::size_t close = html.find('>', open + 1);
    if (close == std::string_view::npos) break;  // a tag cut short ends the text
    std::size_t nameStart = open + 1;
    if (nameStart < close && html[nameStart] == '/') ++nameStart;
    std::size_t nameEnd = nameStart;
    // The name ends at a blank or a slash, so "<br/>" and "<p class=...>" give "br" and "p". The
    // slash of an end tag was skipped before this, so both tags of a pair give the same name.
    while (nameEnd < close && html[nameEnd] != ' ' && html[nameEnd] != '/' && html[nameEnd] != '\t' &&
           html[nameEnd] != '\n' && html[nameEnd] != '\r')
      ++nameEnd;
    const std::string_view name = html.substr(nameStart, nameEnd - nameStart);
    auto is = [&](std::string_view known) {
      return name.size() == known.size() && strncasecmp(name.data(), known.data(), known.size()) == 0;
    };
    at = close + 1;
    if (html[open + 1] != '/' && (is("script") || is("style"))) {
      // Their content is not text: on to the end tag (or the end of the document).
      const std::string end = "</" + std::string(name);
      std::size_t found = at;
      // A "<" inside a script, as in "a < b", does not match and is stepped over. The length is
      // capped at what remains, so the comparison stays within the input.
      while ((found = html.find('<', found)) != std::string_view::npos &&
             strncasecmp(html.data() + found, end.data(), std::min(end.size(), html.size() - found)) != 0)
        ++found;
      const std::size_t endClose = found == std::string_view::npos ? found : html.find('>', found);
      at = endClose == std::string_view::npos ? html.size() : endClose + 1;
      continue;
    }
    bool block = false;
    for (const std::string_view b : kBlocks) block = block || is(b);
    if (block) {
      // Opening and closing tags both add a break, and TextLines drops the empty lines:
      // "<p>a</p><p>b</p>" ends as "a" and "b" on a line each.
      raw += '\n';
    } else if (is("td") || is("th")) {
      // Without this space the numbers in neighbouring table cells would run together. Other tags
      // leave nothing behind, so a word partly in bold stays whole.
      raw += ' ';
    }
  }
  // References are decoded only after the tags are gone; earlier, "&lt;p&gt;" in the text would be
  // taken for a tag.
  return TextLines(std::move(raw), true);
}

}  // namespace ambrel
