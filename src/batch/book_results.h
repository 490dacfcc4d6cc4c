#pragma once
// The results of the listed books, as a table: each book's file name, folder, page count, ISBNs,
// titles and state (see StateOfBook), read from its satellites and the outcome file. The window's
// table and the command line's report both read them here.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/book_outcome.h"

namespace ambrel {

class Engine;
class TitleSources;

struct BookResult {
  std::string file, folder;  // the book path cut at its last "/"
  int pages = 0;             // 0: not known
  std::string isbns;         // the lines of ".ISBN", joined by ", "
  std::string title;         // the lines of ".NameBook", joined by " | "
  BookState state = BookState::New;
  std::string reason;
  std::string paperIds;  // the lines of ".DOI", joined by ", " (the window shows them; the report does not)
};

// The last outcome of every book, from the engine's outcome file, or from the outcome files given
// (those of several program folders: the parts of a collection worked on by several machines), a
// later file's winning for a book that stands in several.
std::unordered_map<std::string, BookOutcome> LatestOutcomes(const Engine& engine,
                                                            const std::vector<std::string>& outcomeFiles = {});

// A book that moved: renamed, moved into another folder, or put back by an undo.
struct BookMove {
  std::string from, to;
};
// The rows the program folder keeps of each moved book (its outcome, the record its title came
// from, its title candidates) are written again under its new path, each file read once and
// appended to in one write: after a rename, a move and their undo the book's state, reason,
// reference and candidates are what they were. False (a line in the log says which file) when a
// file could not be written; the books themselves are where they moved to either way.
bool CarryBookRows(Engine& engine, const std::vector<BookMove>& moves);

// One book: its state from the satellites and `last` (null: none known), and what its
// satellites hold. Satellites are read only up to a size no satellite of ours reaches.
BookResult ReadBookResult(const std::string& bookPath, const BookOutcome* last);
// Only the state: no satellite is read, a few are looked for.
BookOutcome BookStateNow(const std::string& bookPath, const std::unordered_map<std::string, BookOutcome>& outcomes);

// Every listed book, in list order (the outcomes as LatestOutcomes reads them).
std::vector<BookResult> ListResults(const Engine& engine, const std::vector<std::string>& outcomeFiles = {});

// The lines of a satellite, trimmed, the empty ones left out; none when it is missing, a link, or
// larger than any satellite of ours.
std::vector<std::string> SatelliteLines(const std::string& path);

enum class ReportFormat { Tsv, Csv };
// One value as every report writes it (see WriteReport).
void WriteReportField(std::string_view value, ReportFormat format, std::ostream& out);
// A header line ("file", "folder", "pages", "isbn", "title", "state", "reason") and one line a
// book, in UTF-8. CSV: every value in double quotes when it holds a comma, a quote or a line break
// (quotes doubled). Both: a byte that is not valid UTF-8, a control character (in TSV tab and line
// breaks too) is written "\xHH" and a backslash "\\", so every file name reads back byte for byte.
void WriteReport(const std::vector<BookResult>& rows, ReportFormat format, std::ostream& out);

// The candidates of the listed books still without a title (no ".NameBook"): the titles that
// matching by their words found close but not sure (see CandidatesFile), in list order.
struct BookCandidateRows {
  std::string file, folder;
  std::vector<TitleChoice> choices;  // best first; choice N of choose-title is the Nth
};
std::vector<BookCandidateRows> ListCandidates(const Engine& engine);
// A header ("file", "folder", "choice", "score", "title", "why") and one line a candidate, written
// as WriteReport writes its fields.
void WriteCandidates(const std::vector<BookCandidateRows>& rows, ReportFormat format, std::ostream& out);

// "Ввести ISBN вручную...": the ISBN a user read on the book's page (10 or 13 digits, an X last in an
// ISBN-10, blanks and hyphens as printed) is added to the book's ".ISBN" as a line of its own, and
// the titles are looked up at once with the title sources of the settings (MySQL connected for it
// and disconnected after). The book's new outcome is appended to the outcome file and returned.
// Throws UsageError for text that is no ISBN, FileError when ".ISBN" cannot be written, and what
// the title sources throw.
BookOutcome AddIsbnByHand(Engine& engine, TitleSources& sources, const std::string& bookPath, std::string_view typed);

// The listed items whose state is `state`, in list order (the outcomes as LatestOutcomes reads them).
std::vector<std::string> ItemsInState(const Engine& engine, BookState state,
                                      const std::vector<std::string>& outcomeFiles = {});

}  // namespace ambrel
