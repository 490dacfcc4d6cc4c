#pragma once
// Renaming a book with its satellites: names every file system and NAS share takes, the book and
// its satellites renamed as one step (all or none), the journal every renaming run writes before
// it renames, and putting the files of a journal back.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

class Engine;

// A file name may have this many bytes (UTF-8 on Linux, and what the common file systems allow).
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The extension a renamed book keeps: ".fb2.zip" whole (any case), else from the last dot (a dot
// that starts the name makes no extension); empty without one.
std::string_view BookExtension(std::string_view fileName);

// A file name stem that Windows and the common NAS shares take: < > : " / \ | ? * and control
// characters become "_", blanks and dots at the end go, and it is cut at a character boundary to
// at most `maxBytes` bytes. Empty when nothing is left.
std::string SafeNameStem(std::string_view stem, std::size_t maxBytes);

// One file's rename, as the journal holds it.
struct FileRename {
  std::string from, to;
};

// What a journal may touch, named in its first line: a renaming run's books stay each in its folder
// beneath the book folder; a move of duplicates takes books from beneath the book folder to the
// same place beneath its target. A journal of an earlier version names nothing: it may only rename
// books within their folders.
enum class JournalKind { Rename, Move };
struct JournalScope {
  JournalKind kind = JournalKind::Rename;
  std::string bookFolder;  // without a trailing "/"
  std::string target;      // a move's; empty for a rename
  bool named = true;       // false for a journal that names nothing
};

// The journal of a renaming run or of a move of duplicates: a file of the program folder named by
// what it is and the time ("rename-YYYYMMDD-HHMMSS.txt", "move-YYYYMMDD-HHMMSS.txt"), UTF-8 behind
// a byte-order mark; its first line names its scope ("#rename<TAB>book folder" or
// "#move<TAB>book folder<TAB>target"), then a line "old<TAB>new" a file (a backslash, tab, CR or LF
// inside a path written as \\, \t, \r, \n). Made only when the run moves something; each book's
// lines are on disk before its files are renamed.
class RenameJournal {
 public:
  // Creates a new journal in `folder` (ending with "/"); throws FileError when it cannot.
  RenameJournal(const std::string& folder, const JournalScope& scope);
  ~RenameJournal();
  RenameJournal(const RenameJournal&) = delete;
  RenameJournal& operator=(const RenameJournal&) = delete;

  // Appends the lines and waits until they are on disk; throws FileError when they cannot be.
  void add(const std::vector<FileRename>& renames);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

struct Journal {
  JournalScope scope;
  std::vector<FileRename> renames;
};
// Reads a journal; throws FileError when it cannot be read or is no journal. A last line without
// its line break (the journal was cut while it was written) is no line.
Journal ReadRenameJournal(const std::string& path);

// What renaming a book with its satellites needs: the book, then each satellite it has (hidden or
// not), from the old names to the new ones.
std::vector<FileRename> BookRenames(const std::string& oldBook, const std::string& newBook);

// Renames the files of BookRenames as one step: none of the new names may exist, each rename
// never replaces a file, and when one fails those already renamed are put back. A book with
// anything but a regular file under a satellite's name (a link, a FIFO) is not renamed at all.
// With a journal the lines go into it first. Empty on success, else why not (the renames are then
// undone, or the text says which could not be put back). Throws FileError only when the journal
// fails.
[[nodiscard]] std::string RenameBookWithSatellites(const std::string& oldBook, const std::string& newBook,
                                                   RenameJournal* journal);

// Puts the files of a journal's renames back, last book first. A book goes back with its
// satellites as one: when each file's new name holds it and its old name is free (one already
// back, the new name gone and the old one there, is counted apart), and no satellite of it stands
// at the new name that the journal lacks; when one cannot, none of the book's files move and each
// is refused with a line in the work log. Only lines that the journal's own run could have written
// are followed: both names whole, within its scope, of a book that `isBookName` takes (a file name
// of the listed formats), its satellites' lines after it. The journal's folders are reached as
// folders others can write (shared_folder.h).
struct UndoCount {
  std::size_t restored = 0, alreadyBack = 0, refused = 0;
};
UndoCount PutBackRenames(Engine& engine, const Journal& journal,
                         const std::function<bool(std::string_view fileName)>& isBookName);

}  // namespace ambrel
