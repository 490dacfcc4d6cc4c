#pragma once
// Duplicates among the listed books: the same file under other names and in other folders, and
// the same edition in other files (a PDF and a DjVu of one book, two scans), found, shown, and the
// copies a group does not keep moved aside with a journal that undo-rename reverses.
//
// The same file: identical bytes, told by size first, then a hash (XXH3, 128 bits) of the first
// block, then of the whole file, each file read once at most and several at a time. The same edition:
// the books share an ISBN (an ISBN-10 and its ISBN-13 are one) or their titles are one record's
// (the same first ".NameBook" line); books of different titles never are (the volumes of a set
// share the set's ISBN). A copy of a file group stands in the edition groups for its
// group's kept copy only, so no book is in two groups. Satellites are never books; a link is
// never followed (a listed link is named and left out), nor is a file read that is not regular.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "batch/book_results.h"
#include "shell/book_outcome.h"
#include "shell/text_files.h"

namespace ambrel {

class Engine;

enum class DuplicateKind { File, Edition };
// "file", "edition": the words of the report.
std::string_view DuplicateKindName(DuplicateKind kind);

// What the text of a book came from, as its ".txt" tells: its text layer (its pages apart, or a
// book read in-process), OCR (the recognised pages have no page breaks), or nothing.
enum class TextSource { None = 0, Ocr = 1, Layer = 2 };

struct DuplicateCopy {
  std::string book;  // the book path
  FileStamp stamp;   // the file when it was looked at: a copy that changed since is not moved
  int pages = 0;
  BookState state = BookState::New;
  std::string title;  // the first line of ".NameBook"
  TextSource text = TextSource::None;
};

struct DuplicateGroup {
  DuplicateKind kind = DuplicateKind::File;
  std::vector<DuplicateCopy> copies;  // in list order
  std::size_t keep = 0;               // the copy the group keeps
};

// The copy a group keeps by the fixed rule: a title before none, a text layer before OCR before
// nothing, then more pages, then the larger file, then a name without a copy mark, then the
// shorter path (then the first in order).
std::size_t KeptCopy(const std::vector<DuplicateCopy>& copies);
// Whether a book's file name carries the mark a copy gets ("name (1)", "name - Copy", "Copy of
// name", "name (копия)"): of two copies alike but for it, the one without is kept.
bool HasCopyMark(const std::string& book);

struct DuplicateScan {
  std::vector<DuplicateGroup> groups;
  std::size_t unreadable = 0;      // books named with their reason and left out
  std::uint64_t bytesToFree = 0;   // the sizes of the copies the groups do not keep
  bool stopped = false;            // Stop cut it short: no groups
};

// The groups of the listed books, with progress (bytes read of those to read) and Stop; a book that
// cannot be read gets a line in MemoDuplicatesLog with its reason. The summary line ("Дубликаты:
// групп ...") ends it, in that log and the status. Throws nothing for a book; what the engine throws otherwise.
DuplicateScan FindDuplicates(Engine& engine);

// A header ("group", "kind", "path", "size", "pages", "state", "title", "keep") and one row a
// book of every group, written as the report writes its fields.
void WriteDuplicates(const DuplicateScan& scan, ReportFormat format, std::ostream& out);

// "Перенести лишние": every copy the groups do not keep, with all its satellites, into `to` under
// its path relative to the book folder, the folders made as needed. The book folder and `to` are
// folders others can write (shared_folder.h): nothing is reached through a link on the way, and a
// copy whose path is not plainly beneath the book folder (a list's "..", a whole path outside it)
// stays, said in a line. A journal of the program folder in the rename journal's form
// ("move-....txt", naming both folders) is written first (its path in the log) so that undo-rename
// puts everything back; nothing is ever deleted, nothing is moved over a file, and a copy whose
// size or time changed since the scan stays (a line says so). The dry run says what would move and
// writes nothing at all. Throws UsageError without a folder or when it lies inside the book folder,
// FileError when the journal cannot be written.
struct DuplicateMoves {
  std::size_t moved = 0, changed = 0, failed = 0;
  std::string journal;  // empty when nothing moved
};
DuplicateMoves MoveDuplicates(Engine& engine, const DuplicateScan& scan, const std::string& to, bool dryRun);

}  // namespace ambrel
