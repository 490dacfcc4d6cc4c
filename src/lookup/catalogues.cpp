/*
 * Asks two web catalogues for the titles that belong to a book's ISBNs and writes the lines found
 * to a file. Both searches read the ISBN file line by line, skip an ISBN judged as cited, download
 * the answer into page.path, parse it and let the book's own evidence decide about an ISBN in
 * doubt. The pages are taken apart by fixed pieces of their markup, and the parsers end every line
 * with " ISBN " and the number, which KeptByBook relies on. page.path is shared by all requests,
 * so a page has to be parsed before the next download. The stop flag is looked at between the
 * steps, and a stopped book writes nothing.
 */
#include "lookup/catalogues.h"

#include <chrono>
#include <thread>
#include <vector>

#include "lookup/download.h"
#include "lookup/isbn_owner.h"
#include "lookup/local_isbn_base.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

constexpr std::string_view kCell20 = "<td class=td1  width=\"20%\">";
constexpr std::string_view kCell50 = "<td class=td1  width=\"50%\">";
constexpr std::string_view kCell10 = "<td class=td1  width=\"10%\">";
constexpr std::string_view kRecordStart = "<!-- end of format.tag -->";
constexpr std::string_view kRecordEnd = "<!-- format-actions.tag -->";
constexpr std::string_view kCellStart = "  >";
constexpr std::string_view kCellEnd = "</td>";
// Looked for in the text as loaded, before any conversion to Windows-1251. The markers above are
// plain ASCII and match in either encoding.
constexpr std::string_view kNothingFound = "Не найдено ни одной записи.";

// The page as Windows-1251 bytes.
std::string PageBytes(const std::string& path) { return Utf8ToCp1251(LoadTextRetry(path)); }

// A cell's text without tags of its end, with blanks for "&nbsp;" and for control characters
// (the page is a stranger's), and "-" for slashes.
std::string CleanCell(std::string text, bool slashes) {
  // Only the closing cell tag is removed; any other tag inside the cell stays in the text.
  text = ReplaceAllText(ReplaceAllText(std::move(text), kCellEnd, ""), "&nbsp;", " ");
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  // The pair goes first: "a / / b" becomes "a - b", while replacing single slashes first would
  // leave "a - - b".
  if (slashes) text = ReplaceAllText(ReplaceAllText(std::move(text), "/ /", "-"), "/", "-");
  return text;
}

// The titles a catalogue gave for an ISBN in doubt are kept when the book shows one of them (a
// catalogue's line is its title and authors, and the ISBN).
bool KeptByBook(BookIsbns& own, std::string_view isbn, const IsbnJudgement& judged, const std::string& titles) {
  // Only an unsure ISBN with titles is put to the book. The verdict then holds for all the lines
  // of that ISBN together.
  if (judged.owner != IsbnOwner::Unsure || titles.empty()) return true;
  std::vector<TitleRecord> records;
  // The last " ISBN " is the one the parser added, so a title that has the word in it is not cut
  // short.
  for (const std::string& line : SplitTextLines(titles)) records.push_back({line.substr(0, line.rfind(" ISBN ")), "", "", "", ""});
  return own.Keep(isbn, judged, records);
}

// With nothing found it returns false and leaves the file at nameBookPath untouched.
bool WriteFound(const std::vector<std::string>& found, const std::string& nameBookPath) {
  if (found.empty()) return false;
  std::string text;
  for (const auto& line : found) text += line + "\r\n";
  return SaveTextRetry(text, nameBookPath);
}

// A pause of `seconds`, looking at the stop flag every 50 ms; false when a stop cut it short.
bool Pause(Engine& engine, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(seconds, 0));
  while (std::chrono::steady_clock::now() < end) {
    if (engine.StopFlag) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A pause of zero seconds never enters the loop, so a stop is looked for here as well.
  return !engine.StopFlag;
}

// A line of an ".ISBN" satellite that can go into a request as it stands.
bool IsCleanIsbn(std::string_view line) { return line.find_first_not_of("0123456789Xx-") == std::string_view::npos; }

}  // namespace

// Reads the number of the page's progress bar, or gives -1 when there is no bar or no plain number
// in it: value="45%" gives 45.
int ProgressPercent(const std::string& page) {
  const auto start = page.find("<!-- results-progress-bar.tag -->");
  if (start == std::string::npos) return -1;
  const auto end = page.find("<!-- end of results-progress-bar.tag -->", start);
  // The search stays inside the bar's section, so that a value attribute elsewhere on the page is
  // not taken for it. Without an end marker the section runs to the end of the page.
  const std::string section = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const auto value = section.find("value=\"");
  if (value == std::string::npos) return -1;
  const auto percent = section.find("%\"", value);
  if (percent == std::string::npos) return -1;
  std::string digits = section.substr(value + 7, percent - value - 7);
  for (char& c : digits) {
    if (c < '0' || c > '9') c = ' ';
  }
  const std::string_view number = TrimControl(digits);
  // Other characters have become blanks, so "4.5" is now "4 5" and is refused. At most six digits
  // pass, which keeps std::stoi from overflowing.
  if (number.empty() || number.find(' ') != std::string_view::npos || number.size() > 6) return -1;
  return std::stoi(std::string(number));
}

// True means that page.path holds a fresh page, with its NUL bytes and broken UTF-8 already mended
// for the parsers. A download of zero bytes counts as a failure, and so does a page that could not
// be mended.
bool FetchCataloguePage(CataloguePage& page, const std::string& urlTemplate, const std::string& isbn,
                        std::string* failure) {
  const std::string url = ReplaceAllText(urlTemplate, "%ISBN%", PercentEncode(isbn));
  if (DownloadUrl(page.engine, url, page.path, failure) == 0) return false;
  if (NulToSpaceFile(page.path, false) && RepairUtf8File(page.path, false)) return true;  // the run's own page
  if (failure) *failure = TrArgs("не удалось прочитать или записать загруженную страницу %1", {page.path});
  return false;
}

// Removes a beginning that is at once repeated, then a tail that repeats the beginning. The work
// is done in Windows-1251, where a character is one byte, so the lengths count characters and no
// cut can split one.
std::string DropRepeats(std::string_view utf8) {
  std::string text = Utf8ToCp1251(utf8);
  // Signed, because n / 2 - 1 is negative for a very short text and the loop must then not run.
  const long n = static_cast<long>(text.size());
  for (long i = 6; i <= n / 2 - 1; ++i) {  // repeats of more than five characters, the shortest first
    // "Roman Roman one" has 15 characters, so i = 6 is tried: "Roman " equals the six characters
    // after it, and "Roman one" is left.
    if (text.compare(0, static_cast<std::size_t>(i), text, static_cast<std::size_t>(i), static_cast<std::size_t>(i)) == 0) {
      text.erase(0, static_cast<std::size_t>(i));
      break;
    }
  }
  text = std::string(TrimControl(text));
  const long m = static_cast<long>(text.size());
  for (long j = 6; j <= m / 2 - 1; ++j) {
    // In "Roman: one Roman:" the last six characters equal the first six and are cut off, which
    // leaves "Roman: one ".
    if (text.compare(0, static_cast<std::size_t>(j), text, static_cast<std::size_t>(m - j), static_cast<std::size_t>(j)) == 0) {
      text.erase(static_cast<std::size_t>(m - j));
      break;
    }
  }
  return Cp1251ToUtf8(text);
}

// Gives two lines for the ISBN: the middle cell alone, then all three cells together. All three
// cell markers must be on the page, otherwise the result is empty.
std::string ParseLibraryPage(const std::string& path, const std::string& isbn) {
  const std::string text = Cp1251ToUtf8(PageBytes(path));
  if (text.find(kCell20) == std::string::npos || text.find(kCell50) == std::string::npos ||
      text.find(kCell10) == std::string::npos)
    return {};
  std::string first, second, third;
  for (const std::string& line : SplitTextLines(text)) {
    // A cell is read from its marker to the end of the same line. A later cell of the same width
    // replaces the earlier one, so the last of each kind counts.
    if (const auto at = line.find(kCell20); at != std::string::npos)
      first = CleanCell(line.substr(at + kCell20.size()), false);
    if (const auto at = line.find(kCell50); at != std::string::npos)
      second = DropRepeats(CleanCell(line.substr(at + kCell50.size()), true));
    if (const auto at = line.find(kCell10); at != std::string::npos)
      third = CleanCell(line.substr(at + kCell10.size()), true);
  }
  return second + " ISBN " + isbn + "\r\n" + first + " " + second + " " + third + " ISBN " + isbn;
}

std::string GetNameBookScript(CataloguePage& page, const std::string& urlTemplate, const std::string& isbn) {
  std::string failure;
  if (!FetchCataloguePage(page, urlTemplate, isbn, &failure)) {
    // The first failure is kept; later ones do not replace it.
    if (page.failure.empty()) page.failure = failure;
    return {};
  }
  return ParseLibraryPage(page.path, isbn);
}

// False means that the book was stopped, that nothing was found or that the file could not be
// saved.
bool FindNameBookScript(CataloguePage& page, const std::string& isbnPath, const std::string& nameBookPath) {
  const std::string& urlTemplate = page.engine.settings().text("EditScript");
  std::vector<std::string> found;
  BookIsbns own(page.engine, isbnPath);
  for (const std::string& line : SplitTextLines(LoadTextRetry(isbnPath))) {
    const IsbnJudgement judged = own.Judge(line);
    // Skipped before the download, so a cited ISBN costs no request.
    if (judged.owner == IsbnOwner::Cited) continue;
    const std::string isbn = IsCleanIsbn(line) ? line : NormalizeIsbn(line);
    const std::string t = GetNameBookScript(page, urlTemplate, isbn);
    if (page.engine.StopFlag) return false;  // a stopped book is asked again next time
    if (!KeptByBook(own, line, judged, t)) continue;
    for (const std::string& l : SplitTextLines(t)) found.push_back(l);
  }
  return WriteFound(found, nameBookPath);
}

// A missing file counts as having records, so GetNameBookUnion does not go on repeating its
// request for it.
bool PageHasRecords(const std::string& path) {
  if (!FileExists(path)) return true;
  return LoadTextRetry(path).find(kNothingFound) == std::string::npos;
}

// Gives three lines for each record on the page, or nothing when one of the markers is missing
// altogether.
std::string ParseUnionPage(const std::string& path, const std::string& isbn) {
  std::string text = PageBytes(path);
  if (text.find(kRecordStart) == std::string::npos || text.find(kRecordEnd) == std::string::npos ||
      text.find(kCellStart) == std::string::npos)
    return {};
  // The records from the start of the text left, each cut off behind its end marker: a position
  // moves on instead, so that a page of many records costs one pass.
  std::vector<std::string> records;
  for (std::size_t at = 0; at < text.size();) {
    const auto start = text.find(kRecordStart, at);
    const auto end = text.find(kRecordEnd, at);
    if (start == std::string::npos || end == std::string::npos) break;
    const std::size_t from = start + kRecordStart.size() + 1;
    // An end marker that comes before the next start marker gives an empty record, not a length
    // below zero.
    records.push_back(end > from ? text.substr(from, end - from) : std::string());
    at = end + kRecordEnd.size();
  }
  // A record with fewer cells keeps the values of the record before it.
  std::string cells[3];
  std::string result;
  // The result is put together in Windows-1251 and converted once at the end, so the ISBN has to
  // be in the same encoding.
  const std::string key = Utf8ToCp1251(isbn);
  for (std::string record : records) {
    for (auto& cell : cells) {
      const auto open = record.find(kCellStart);
      const auto close = record.find(kCellEnd);
      if (open == std::string::npos || close == std::string::npos) break;
      const std::size_t from = open + kCellStart.size();
      cell = CleanCell(close > from ? record.substr(from, close - from) : std::string(), true);
      // Cutting the record behind the cell just read lets the next search find the next cell.
      record.erase(0, std::min(record.size(), close + kCellEnd.size() + 1));
    }
    // Cells A, B and C with the ISBN 123 give "B ISBN 123", "A B ISBN 123" and "A B C ISBN 123".
    result += cells[1] + " ISBN " + key + "\r\n";
    result += cells[0] + " " + cells[1] + " ISBN " + key + "\r\n";
    result += cells[0] + " " + cells[1] + " " + cells[2] + " ISBN " + key + "\r\n";
  }
  return Cp1251ToUtf8(result);
}

// Makes at most 2 + repeats downloads, with a wait before each but the first: 3 repeats and 5
// seconds mean up to 5 downloads and 20 seconds of waiting. A stop during a wait returns nothing
// and records no failure.
std::string GetNameBookUnion(CataloguePage& page, const std::string& urlTemplate, const std::string& isbn, int repeats,
                             int waitSeconds) {
  Engine& engine = page.engine;
  repeats = std::max(repeats, 0);
  waitSeconds = std::max(waitSeconds, 0);
  std::string failure;
  // The first answer is not read: the catalogue gives its result to the second request.
  (void)FetchCataloguePage(page, urlTemplate, isbn);
  engine.ShowStatus("wait " + std::to_string(waitSeconds));
  if (!Pause(engine, waitSeconds)) return {};
  bool fetched = FetchCataloguePage(page, urlTemplate, isbn, &failure);
  // A page without a bar gives -1 and goes on; a bar at 90 or more ends the look-up with no
  // titles.
  if (fetched && ProgressPercent(PageBytes(page.path)) >= 90) return {};
  for (int attempt = 0; !PageHasRecords(page.path) && attempt < repeats; ++attempt) {
    engine.ShowStatus(std::to_string(attempt) + "/" + std::to_string(repeats) + " Not Find Book, wait and Download " +
                      std::to_string(waitSeconds));
    if (!Pause(engine, waitSeconds)) return {};
    fetched = FetchCataloguePage(page, urlTemplate, isbn, &failure);
  }
  // The look-up could not be made when the last download failed (the first one only wakes the
  // catalogue up).
  if (!fetched && !failure.empty() && page.failure.empty()) page.failure = failure;
  // After a failed last download the file is not parsed, since it need not be the answer to this
  // request.
  return fetched ? ParseUnionPage(page.path, isbn) : std::string();
}

bool FindNameBookUnion(CataloguePage& page, const std::string& isbnPath, const std::string& nameBookPath) {
  const Settings& s = page.engine.settings();
  std::vector<std::string> found;
  BookIsbns own(page.engine, isbnPath);
  for (const std::string& line : SplitTextLines(LoadTextRetry(isbnPath))) {
    if (TrimControl(line).empty()) continue;
    const IsbnJudgement judged = own.Judge(line);
    if (judged.owner == IsbnOwner::Cited) continue;
    std::string t = GetNameBookUnion(page, s.text("EditUrlSigla"), line, s.number("SpinEditCountDSigla"),
                                     s.number("SpinEditWaitSigla"));
    // The ISBN is asked as the line has it first, and in its normalized form only when that gave
    // nothing. After a stop the empty answer says nothing about the ISBN, so no second look-up is
    // begun.
    if (t.empty() && !page.engine.StopFlag)
      t = GetNameBookUnion(page, s.text("EditUrlSigla"), NormalizeIsbn(line), s.number("SpinEditCountDSigla"),
                           s.number("SpinEditWaitSigla"));
    if (page.engine.StopFlag) return false;  // a stopped book is asked again next time
    if (!KeptByBook(own, line, judged, t)) continue;
    for (const std::string& l : SplitTextLines(t)) found.push_back(l);
  }
  return WriteFound(found, nameBookPath);
}

}  // namespace ambrel
