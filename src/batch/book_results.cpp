/*
 * Turns what runs left on disk into reports: the outcome rows of the program folder are joined by
 * book path with the satellites beside each listed book. The readers keep nothing between calls,
 * so each call shows the files as they are then. Result and candidate rows are first gathered in
 * work list order and then written as CSV or TSV through one field writer. Two functions change
 * files: one adds a typed ISBN and looks up its titles, the other repeats the rows of moved books
 * under their new paths.
 */
#include "batch/book_results.h"

#include <algorithm>
#include <cstdio>

#include "batch/title_by_text.h"
#include "extract/djvu_text.h"
#include "extract/pdf_text.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "satellites/satellite_visibility.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/row_file.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

// Far above what our satellites hold (a few lines): a bigger one is not ours to show.
constexpr std::uint64_t kSatelliteLimit = 1 << 20;

// The lines once each (two ISBNs of one book find the same title), in their order.
std::string Join(const std::vector<std::string>& lines, std::string_view between) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The search covers just the lines before this one and returns the end of that part when none
    // is equal. With ", " between them, A, B, A become "A, B".
    if (std::find(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i), lines[i]) != lines.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    if (!out.empty()) out += between;
    out += lines[i];
  }
  return out;
}

// 0 means that no count is known: no ".info", or none that could be loaded. WriteReport then
// leaves the cell empty.
int PagesOf(const std::string& infoPath) {
  if (!SatelliteExists(infoPath)) return 0;
  const auto text = LoadTextRetry(infoPath, ReadLimits{.maxBytes = kSatelliteLimit});
  if (!text) return 0;
  if (text->find("Pages:") != std::string::npos) return PagesFromInfoText(*text);
  return DjvuPageCount(*text);  // djvused's answer: the count alone
}

}  // namespace

// A field as the report writes it. A file name may hold any byte but "/", so that nothing the
// report prints acts on a terminal and every name can be read back byte for byte: a control
// character (C1 included), a byte that is not part of valid UTF-8 and DEL are written "\xHH", a
// backslash "\\"; everything else is the UTF-8 it was. A CSV field keeps its tab, CR and LF
// inside its quotes; TSV has no quotes, so there they are escaped too.
void WriteReportField(std::string_view value, ReportFormat format, std::ostream& out) {
  const bool csv = format == ReportFormat::Csv;
  // Decided on the raw value, which is enough: the escapes written below add no comma, quote or
  // line end. A tab alone needs no quotes, the CSV separator being a comma.
  const bool quoted = csv && value.find_first_of(",\"\r\n") != std::string_view::npos;
  if (quoted) out << '"';
  constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < value.size();) {
    const char c = value[i];
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t n = Utf8SequenceAt(value, i);
    // U+0080 to U+009F are the bytes C2 80 to C2 9F in UTF-8. U+0085 falls through to the last
    // branch, which writes "\xC2"; the 85 left over starts no valid sequence and becomes "\x85" on
    // the next turn.
    const bool c1 = n == 2 && byte == 0xC2 && static_cast<unsigned char>(value[i + 1]) < 0xA0;
    if (c == '\\') {
      out << "\\\\";
    } else if (c == '"' && csv) {
      // A quote in the value has already made the field quoted, so the doubled quote stands inside
      // quotes.
      out << "\"\"";
    } else if ((n == 1 && byte >= 0x20 && byte != 0x7F) || (csv && (c == '\r' || c == '\n' || c == '\t'))) {
      out << c;
    } else if (n > 1 && !c1) {
      // A valid multibyte character is copied whole and stepped over whole; the single step at the
      // loop's end would land inside it.
      out << value.substr(i, n);
      i += n;
      continue;
    } else {
      // The high four bits, then the low four: byte 0x1B is written "\x1B".
      out << "\\x" << kHex[byte >> 4] << kHex[byte & 15];
    }
    ++i;
  }
  if (quoted) out << '"';
}

// The satellite's lines, trimmed, without the blank ones. The result is empty when there is no
// satellite or it could not be loaded.
std::vector<std::string> SatelliteLines(const std::string& path) {
  std::vector<std::string> lines;
  if (!SatelliteExists(path)) return lines;
  const auto text = LoadTextRetry(path, ReadLimits{.maxBytes = kSatelliteLimit});
  if (!text) return lines;
  for (std::string& line : SplitTextLines(*text)) {
    const std::string_view trimmed = TrimControl(line);
    if (!trimmed.empty()) lines.emplace_back(trimmed);
  }
  return lines;
}

// With no files named, the program folder's own outcome file is read. Otherwise the files are
// merged in the order given and a later file wins for the same book, whatever the times in its
// rows: failed in the first and titled in the second gives titled.
std::unordered_map<std::string, BookOutcome> LatestOutcomes(const Engine& engine,
                                                            const std::vector<std::string>& outcomeFiles) {
  if (outcomeFiles.empty()) return OutcomeFile(engine.programFile(kOutcomeFileName)).Latest();
  std::unordered_map<std::string, BookOutcome> all;
  for (const std::string& path : outcomeFiles) {
    for (auto& [book, outcome] : OutcomeFile(path).Latest()) all.insert_or_assign(book, std::move(outcome));
  }
  return all;
}

// A book without a recorded outcome is passed on as null, not as an empty outcome.
BookOutcome BookStateNow(const std::string& bookPath, const std::unordered_map<std::string, BookOutcome>& outcomes) {
  const auto last = outcomes.find(bookPath);
  return StateOfBook(bookPath, last == outcomes.end() ? nullptr : &last->second);
}

BookResult ReadBookResult(const std::string& bookPath, const BookOutcome* last) {
  BookResult r;
  const std::size_t slash = bookPath.rfind('/');
  // Split at the last slash: "/books//a.pdf" gives "/books/" and "a.pdf", and the loop below then
  // trims the folder to "/books". A path without a slash has an empty folder.
  r.folder = slash == std::string::npos ? std::string() : bookPath.substr(0, slash);
  r.file = slash == std::string::npos ? bookPath : bookPath.substr(slash + 1);
  while (r.folder.size() > 1 && r.folder.back() == '/') r.folder.pop_back();  // "EditDir/" + "/item"
  const BookOutcome now = StateOfBook(bookPath, last);
  r.state = now.state;
  r.reason = now.reason;
  r.pages = PagesOf(bookPath + std::string(kInfoExt));
  r.isbns = Join(SatelliteLines(bookPath + std::string(kIsbnExt)), ", ");
  r.paperIds = Join(SatelliteLines(bookPath + std::string(kDoiExt)), ", ");
  // A title may itself hold commas, so titles are parted by a bar.
  r.title = Join(SatelliteLines(bookPath + std::string(kNameBookExt)), " | ");
  return r;
}

std::vector<BookResult> ListResults(const Engine& engine, const std::vector<std::string>& outcomeFiles) {
  const auto bookFolder = engine.DeclareBookFolder();
  // The outcomes are read once for the whole list; the pointers handed to ReadBookResult point
  // into this map, which must outlive the loop.
  const auto outcomes = LatestOutcomes(engine, outcomeFiles);
  std::vector<BookResult> rows;
  rows.reserve(engine.workList().size());
  for (const std::string& item : engine.workList()) {
    const std::string book = engine.bookPath(item);
    const auto last = outcomes.find(book);
    rows.push_back(ReadBookResult(book, last == outcomes.end() ? nullptr : &last->second));
  }
  return rows;
}

void WriteReport(const std::vector<BookResult>& rows, ReportFormat format, std::ostream& out) {
  const char between = format == ReportFormat::Tsv ? '\t' : ',';
  // The order of these columns must match the order in which the loop writes the fields.
  out << "file" << between << "folder" << between << "pages" << between << "isbn" << between << "title" << between
      << "state" << between << "reason\n";
  for (const BookResult& r : rows) {
    WriteReportField(r.file, format, out);
    out << between;
    WriteReportField(r.folder, format, out);
    out << between;
    if (r.pages > 0) out << r.pages;
    out << between;
    WriteReportField(r.isbns, format, out);
    out << between;
    WriteReportField(r.title, format, out);
    out << between << StateName(r.state) << between;
    WriteReportField(r.reason, format, out);
    out << '\n';
  }
}

// The typed text and the book's existence are checked before anything is written, so a refused
// ISBN leaves the satellites as they were. Only the form is judged here, not the check digit.
BookOutcome AddIsbnByHand(Engine& engine, TitleSources& sources, const std::string& bookPath, std::string_view typed) {
  const auto bookFolder = engine.DeclareBookFolder();
  const std::string isbn(TrimControl(typed));
  std::size_t digits = 0;
  bool ok = !isbn.empty();
  for (std::size_t i = 0; i < isbn.size() && ok; ++i) {
    const char c = isbn[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == 'X' || c == 'x') {
      // X counts as a digit, but only as the tenth and with no digit or X after it. In
      // "080442957X" nine digits precede it, so it passes; in "0804X" it would be the fifth and is
      // refused. A 13-digit number can therefore hold no X.
      ok = ++digits == 10 && isbn.find_first_of("0123456789Xx", i + 1) == std::string::npos;
    } else {
      ok = c == '-' || c == ' ';
    }
  }
  if (!ok || (digits != 10 && digits != 13))
    throw UsageError(TrArgs("\"%1\" - не ISBN: нужно 10 или 13 цифр (в ISBN-10 последней может быть X)", {isbn}));
  if (!FileExists(bookPath)) throw FileError(TrArgs("Нет файла книги %1", {bookPath}));
  ShowSatellites(bookPath);
  const std::string isbnPath = bookPath + std::string(kIsbnExt);
  std::vector<std::string> lines = SatelliteLines(isbnPath);
  // Compared as text: the same number with other hyphens is added as a line of its own.
  if (std::find(lines.begin(), lines.end(), isbn) == lines.end()) lines.push_back(isbn);
  if (!SaveTextRetry(JoinTextLines(lines), isbnPath)) throw FileError(TrArgs("Не удалось записать %1", {isbnPath}));
  {
    // Declared before the lookup is opened, so that it also runs when opening throws. The block
    // ends the connection before the satellites are hidden and the outcome is recorded.
    DisconnectAtEnd disconnect(sources);
    const TitleLookup& titles = sources.OpenLookup(engine.settings());
    try {
      (void)ResolveNameBook(engine, titles, isbnPath, bookPath + std::string(kNameBookExt));  // told by the satellite
    } catch (...) {
      // Has to be called inside the handler, where the exception is still the current one.
      RethrowNamingBook(bookPath);
    }
  }
  if (engine.settings().number("RGroupSetFAtt") == 0) HideSatellites(bookPath);
  // Null leaves the book's earlier outcome out of it: the state comes from what stands beside the
  // book now.
  BookOutcome outcome = StateOfBook(bookPath, nullptr);
  const OutcomeFile file(engine.programFile(kOutcomeFileName));
  // A failed append is only logged, as the ISBN is already saved by then; the caller still gets
  // the outcome.
  if (!file.Append(outcome)) engine.Log(TrArgs("Не удалось записать итог книги в %1", {file.path()}));
  return outcome;
}

std::vector<BookCandidateRows> ListCandidates(const Engine& engine) {
  const auto bookFolder = engine.DeclareBookFolder();
  const auto all = CandidatesFile(engine.programFile(kCandidatesFileName)).Latest();
  std::vector<BookCandidateRows> rows;
  if (all.empty()) return rows;
  for (const std::string& item : engine.workList()) {
    const std::string book = engine.bookPath(item);
    const auto found = all.find(book);
    // A book that has got its ".NameBook" since its candidates were saved needs no choice any more
    // and is left out.
    if (found == all.end() || SatelliteExists(book + std::string(kNameBookExt))) continue;
    const std::size_t slash = book.rfind('/');
    BookCandidateRows r;
    r.folder = book.substr(0, slash);
    while (r.folder.size() > 1 && r.folder.back() == '/') r.folder.pop_back();
    r.file = book.substr(slash + 1);
    r.choices = found->second.choices;
    rows.push_back(std::move(r));
  }
  return rows;
}

void WriteCandidates(const std::vector<BookCandidateRows>& rows, ReportFormat format, std::ostream& out) {
  const char between = format == ReportFormat::Tsv ? '\t' : ',';
  out << "file" << between << "folder" << between << "choice" << between << "score" << between << "title" << between
      << "why\n";
  for (const BookCandidateRows& r : rows) {
    // One line per choice, numbered from 1. A book whose choices are empty, as CarryBookRows
    // leaves the old name of a moved one, prints nothing.
    for (std::size_t i = 0; i < r.choices.size(); ++i) {
      char score[16];
      // Two decimals, so 0.876 is shown as 0.88; snprintf cuts a longer number to the buffer.
      std::snprintf(score, sizeof score, "%.2f", r.choices[i].score);
      WriteReportField(r.file, format, out);
      out << between;
      WriteReportField(r.folder, format, out);
      out << between << i + 1 << between << score << between;
      WriteReportField(r.choices[i].titleText, format, out);
      out << between;
      WriteReportField(r.choices[i].why, format, out);
      out << '\n';
    }
  }
}

std::vector<std::string> ItemsInState(const Engine& engine, BookState state,
                                      const std::vector<std::string>& outcomeFiles) {
  const auto outcomes = LatestOutcomes(engine, outcomeFiles);
  std::vector<std::string> items;
  for (const std::string& item : engine.workList()) {
    // The item is returned as the work list spells it, not as the full path used for the lookup,
    // so the result can serve as a list itself.
    if (BookStateNow(engine.bookPath(item), outcomes).state == state) items.push_back(item);
  }
  return items;
}

namespace {

// The rows `rowOf(its latest row, its move)` of each moved book that a file's latest rows hold.
template <class Latest, class RowOf>
std::string MovedRows(const Latest& latest, const std::vector<BookMove>& moves, RowOf rowOf) {
  std::string rows;
  for (const BookMove& m : moves) {
    // Looked up by the old path; a moved book without a row in this file adds nothing.
    if (const auto it = latest.find(m.from); it != latest.end()) rows += rowOf(it->second, m);
  }
  return rows;
}

}  // namespace

// Old rows are not edited: new ones are appended, and the readers take the latest row of each
// book. False when any of the three files could not be written; the others are still tried.
bool CarryBookRows(Engine& engine, const std::vector<BookMove>& moves) {
  if (moves.empty()) return true;
  const std::string now = LocalTimeNow("%Y-%m-%d %H:%M:%S");
  bool ok = true;
  const auto append = [&](const std::string& path, const std::string& rows) {
    // The test for empty comes first, since size() - 1 would wrap around on no rows. The last line
    // end is cut off because each row was built with one.
    if (rows.empty() || AppendRow(path, rows.substr(0, rows.size() - 1))) return;
    engine.Log(TrArgs(" Не удалось записать строки перенесённых книг в %1", {path}));
    ok = false;
  };
  const OutcomeFile outcomes(engine.programFile(kOutcomeFileName));
  append(outcomes.path(), MovedRows(outcomes.Latest(), moves, [&](BookOutcome row, const BookMove& m) {
           row.book = m.to;
           return OutcomeRow(row, now) + '\n';
         }));
  append(engine.programFile(kTitleRecordsFileName),
         MovedRows(MatchedRecords(engine), moves, [&](const TitleRecord& record, const BookMove& m) {
           return TitleRecordRow(m.to, record, now) + '\n';
         }));
  const CandidatesFile candidates(engine.programFile(kCandidatesFileName));
  // Two rows for each moved book: its choices under the new path, then an empty set under the old
  // one, which becomes the latest there.
  append(candidates.path(), MovedRows(candidates.Latest(), moves, [&](BookCandidates row, const BookMove& m) {
           row.book = m.to;
           // No choices are left under a name no book has.
           return CandidatesRow(row, now) + '\n' + CandidatesRow({m.from, {}}, now) + '\n';
         }));
  return ok;
}

}  // namespace ambrel
