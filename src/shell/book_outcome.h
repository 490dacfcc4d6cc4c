#pragma once
// What became of each book: its state, told by its satellites and by the outcome of the last run
// that worked on it, which the batch keeps in a small file of the program folder ("Outcomes.tsv",
// one row a book, appended as books finish). The satellites say what was found; the outcome file
// says what the satellites cannot: that a book failed and why, or that a stop ended it.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/book_state.h"
#include "shell/title_record.h"

namespace ambrel {

inline constexpr std::string_view kOutcomeFileName = "Outcomes.tsv";

// A book's state now: a failure or a stop of the last run that worked on the book (`last`, null
// when none is known) first, then the satellites: an ".Error" left by a run that never finished
// the book, ".NameBook" (matched by its words when the last outcome says so), ".ISBN", ".txt", an
// ".info" alone (the pages were counted, the text could not be read), a skip of the last run;
// otherwise the book is new.
BookOutcome StateOfBook(const std::string& bookPath, const BookOutcome* last);

// The outcome file. Rows are appended whole under an exclusive lock, so two runs (two windows,
// the window and the command line) can write at once; a row cut short by a crash is passed over
// by the reader and never glued to the next one. The last row of a book is its outcome.
class OutcomeFile {
 public:
  explicit OutcomeFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  // False when the row could not be written (the file cannot be opened or written).
  [[nodiscard]] bool Append(const BookOutcome& outcome) const;
  // The last outcome of every book in the file; empty when there is no file.
  std::unordered_map<std::string, BookOutcome> Latest() const;
  // Rewrites the file with the last row of each book when it holds many more rows than books
  // (the batch calls it as a run starts); false when that failed (the file is then as it was).
  bool Compact() const;

 private:
  std::string path_;
};

// One row as it stands in the file (without its line break), and back; nothing for a row that
// does not parse. Tabs, line breaks and backslashes in the path and the reason are escaped.
std::string OutcomeRow(const BookOutcome& outcome, std::string_view time);
std::optional<BookOutcome> ParseOutcomeRow(std::string_view row);

// The titles a book without an ISBN may have, kept for the user to choose from when matching its
// words against the base found no sure one: a file of the program folder ("Candidates.tsv"), one
// row a book as the outcome file has (appended whole under a lock; the last row of a book holds;
// a row without choices clears the book's).
inline constexpr std::string_view kCandidatesFileName = "Candidates.tsv";

struct TitleChoice {
  double score = 0;       // 0 to 1
  std::string why;        // what of the record the book holds
  std::string titleText;  // the ".NameBook" line it would get
  TitleRecord record;     // the record's fields, for a reference made later
};
struct BookCandidates {
  std::string book;  // the book path
  std::vector<TitleChoice> choices;  // best first
};

class CandidatesFile {
 public:
  explicit CandidatesFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  // False when the row could not be written.
  [[nodiscard]] bool Append(const BookCandidates& candidates) const;
  // The last row of every book that has choices in it.
  std::unordered_map<std::string, BookCandidates> Latest() const;
  // As OutcomeFile::Compact.
  bool Compact() const;

 private:
  std::string path_;
};

std::string CandidatesRow(const BookCandidates& candidates, std::string_view time);
std::optional<BookCandidates> ParseCandidatesRow(std::string_view row);

}  // namespace ambrel
