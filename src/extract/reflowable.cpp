#include "extract/reflowable.h"

#include <strings.h>

#include "extract/isbn_detect.h"
#include "extract/page_ranges.h"
#include "extract/tool_runner.h"
#include "shell/errors.h"
#include "shell/text_files.h"
#include "shell/work_folder.h"

namespace ambrel {
namespace {

constexpr std::string_view kKeptText = "reflowable-text.txt";
constexpr std::string_view kKeptIsbns = "reflowable-isbn.txt";

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

std::string JoinLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace

std::vector<std::string_view> ReflowPages(std::string_view text) {
  std::vector<std::string_view> pages;
  while (!text.empty()) {
    std::size_t at = 0, characters = 0, lastBlank = std::string_view::npos;
    while (at < text.size() && characters < kReflowPageCharacters) {
      if (text[at] == ' ' || text[at] == '\n') lastBlank = at;
      ++at;
      while (at < text.size() && IsContinuation(static_cast<unsigned char>(text[at]))) ++at;
      ++characters;
    }
    std::size_t cut = at, next = at;
    if (at < text.size() && lastBlank != std::string_view::npos && lastBlank > 0) cut = lastBlank, next = lastBlank + 1;
    std::string_view page = text.substr(0, cut);
    while (!page.empty() && (page.back() == '\n' || page.back() == ' ')) page.remove_suffix(1);
    pages.push_back(page);
    text.remove_prefix(next);
  }
  return pages;
}

std::string ReflowableInfo(const ReflowableBook& book, int pages) {
  std::string info;
  auto line = [&](std::string_view key, std::string_view value) {
    const std::string v = CollapseBlanks(value);
    if (!v.empty()) info += std::string(key) + ": " + v + "\r\n";
  };
  line("Title", book.title);
  for (const std::string& a : book.authors) line("Author", a);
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
  for (const std::string& line : SplitTextLines(info)) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string_view key = std::string_view(line).substr(0, colon),
                           value = std::string_view(line).substr(colon + 2);
    if (key == "Title") d.title = value;
    if (key == "Author") d.authors += (d.authors.empty() ? "" : ", ") + std::string(value);
    if (key == "Year") d.year = value;
    if (key == "ISBN" && d.isbn.empty()) d.isbn = value;
  }
  return d;
}

std::optional<int> ReflowablePages(ReflowableReader read, const ToolContext& context, const WorkFolder& work,
                                   const std::string& bookPath) {
  context.hooks.processEvents();
  ReflowableRead r = read(bookPath);
  if (!r.book) {
    context.fail(r.failure.empty() ? "книга не прочитана" : r.failure);
    return std::nullopt;
  }
  const int pages = static_cast<int>(ReflowPages(r.book->text).size());
  if (!SaveTextRetry(ReflowableInfo(*r.book, pages), bookPath + ".info")) {
    context.fail("описание книги не записано");
    return std::nullopt;
  }
  try {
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
  context.hooks.processEvents();
  // The bytes as they were kept: the pages must be cut in exactly the text they were counted in.
  std::optional<std::string> kept, keptIsbns;
  try {
    kept = ReadFileBytes(work.file(kKeptText));
    keptIsbns = ReadFileBytes(work.file(kKeptIsbns));
  } catch (const FileError& e) {
    context.fail(e.what());
    return false;
  }
  const std::vector<std::string_view> all = ReflowPages(*kept);
  pages = static_cast<int>(all.size());
  std::string text;
  auto pass = [&](int from, int to) {
    std::string part;
    for (int n = std::max(from, 1); n <= to && n <= pages; ++n)
      part += std::string(all[static_cast<std::size_t>(n - 1)]) + "\n";
    return part;
  };
  if (first == 0 && last == 0) {
    text = pass(1, pages);
  } else {
    if (first > 0) text = pass(1, FirstPassEnd(first, pages));
    if (last > 0) text += "\n" + pass(LastPassStart(last, pages), pages);
  }
  if (!SaveTextRetry(text, textPath)) return false;
  // The book's own ISBNs stand in ".ISBN" before the text's are merged in.
  std::vector<std::string> isbns;
  for (std::string& line : SplitTextLines(*keptIsbns))
    if (!line.empty()) isbns.push_back(std::move(line));
  if (isbns.empty()) return true;
  const std::string isbnPath = bookPath + ".ISBN";
  if (FileExists(isbnPath)) {
    for (std::string& line : SplitTextLines(LoadTextRetry(isbnPath)))
      if (!line.empty()) isbns.push_back(std::move(line));
  }
  (void)SaveTextRetry(JoinTextLines(SortUniqueLines(isbns)), isbnPath);  // the text's pass reports what stands
  return true;
}

std::string YearOf(std::string_view date) {
  for (std::size_t i = 0; i + 4 <= date.size(); ++i) {
    bool digits = true;
    for (std::size_t k = 0; k < 4 && digits; ++k) digits = date[i + k] >= '0' && date[i + k] <= '9';
    const bool alone = (i == 0 || date[i - 1] < '0' || date[i - 1] > '9') &&
                       (i + 4 == date.size() || date[i + 4] < '0' || date[i + 4] > '9');
    if (digits && alone) return std::string(date.substr(i, 4));
  }
  return {};
}

std::string IsbnOfIdentifier(std::string_view identifier, bool isbnScheme) {
  std::string id = CollapseBlanks(identifier);
  for (std::string_view prefix : {std::string_view("urn:isbn:"), std::string_view("isbn:")}) {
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
  for (std::size_t at = 0; (at = xml.find("<!", at)) != std::string_view::npos; at += 2) {
    if (xml.substr(at, 9) == "<!DOCTYPE" || xml.substr(at, 9) == "<!doctype") {
      const std::size_t end = xml.find('>', at);
      const std::size_t subset = xml.find('[', at);
      if (subset != std::string_view::npos && (end == std::string_view::npos || subset < end)) return true;
    }
    if (xml.substr(at, 8) == "<!ENTITY") return true;
  }
  return false;
}

}  // namespace ambrel
