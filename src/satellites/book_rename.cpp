#include "satellites/book_rename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <set>

#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/shared_folder.h"
#include "shell/satellites.h"
#include "shell/text_codec.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kCompoundExtension = ".fb2.zip";
// A journal is ours, but a name given on the command line could be anything.
constexpr std::uint64_t kMaxJournalBytes = std::uint64_t{256} << 20;

bool Exists(const std::string& path) {
  struct stat st {};
  return StatName(path, st) == 0;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  // Only the letters of text are lowered, and only ASCII ones, so tail must be given in lower
  // case.
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : b); });
}

// Names Windows keeps for devices, whatever the extension.
bool IsDeviceName(std::string_view stem) {
  std::string upper(stem);
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

[[noreturn]] void ThrowJournalError(const std::string& what, const std::string& path, int err) {
  throw FileError(what + path + " (" + FileErrorText(err) + ")", err);
}

}  // namespace

// The view points into fileName and keeps its case: Book.FB2.ZIP gives .FB2.ZIP and a.b.epub gives
// .epub. A name without a dot, or with its only dot in front, gives an empty view.
std::string_view BookExtension(std::string_view fileName) {
  if (EndsWithNoCase(fileName, kCompoundExtension) && fileName.size() > kCompoundExtension.size())
    return fileName.substr(fileName.size() - kCompoundExtension.size());
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return fileName.substr(dot);
}

// Replaces refused characters with underscores byte by byte, which leaves UTF-8 letters whole
// because their bytes are all 0x80 or above. Dots and spaces go from the end but only spaces from
// the front, so " .a:b. " becomes ".a_b". The result may be empty, as with a stem of dots alone.
std::string SafeNameStem(std::string_view stem, std::size_t maxBytes) {
  std::string out;
  out.reserve(stem.size());
  for (char c : stem) {
    const auto b = static_cast<unsigned char>(c);
    const bool refused = b < 0x20 || b == 0x7F || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
    out += refused ? '_' : c;
  }
  const auto trim = [&] {
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    const auto first = out.find_first_not_of(' ');
    out.erase(0, first == std::string::npos ? out.size() : first);
  };
  trim();
  if (IsDeviceName(out)) out += '_';
  if (out.size() > maxBytes) {
    // With maxBytes 3 and three two-byte letters, byte 3 is the second half of the second letter,
    // so the cut falls back to 2 and one letter stays. The cut may leave a space or dot at the
    // end, hence the second trim.
    std::size_t cut = maxBytes;
    // Back to the first byte of a character (UTF-8 continuation bytes are 10xxxxxx).
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    trim();
  }
  return out;
}

namespace {

constexpr std::string_view kRenameWord = "rename", kMoveWord = "move";

// The first line of a journal: its kind and the folders it may touch.
std::string ScopeLine(const JournalScope& scope) {
  std::string line = "#";
  line += scope.kind == JournalKind::Move ? kMoveWord : kRenameWord;
  line += '\t';
  EscapeTabField(scope.bookFolder, line);
  if (scope.kind == JournalKind::Move) {
    line += '\t';
    EscapeTabField(scope.target, line);
  }
  return line + "\n";
}

std::optional<JournalScope> ParseScopeLine(std::string_view line) {
  if (!line.starts_with('#')) return std::nullopt;
  line.remove_prefix(1);
  std::vector<std::string> fields;
  for (;;) {
    const auto tab = line.find('\t');
    auto field = UnescapeTabField(line.substr(0, tab));
    if (!field) return std::nullopt;
    fields.push_back(std::move(*field));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  JournalScope scope;
  if (fields.size() == 2 && fields[0] == kRenameWord) {
    scope.kind = JournalKind::Rename;
  } else if (fields.size() == 3 && fields[0] == kMoveWord) {
    scope.kind = JournalKind::Move;
    scope.target = fields[2];
  } else {
    return std::nullopt;
  }
  scope.bookFolder = fields[1];
  return scope;
}

}  // namespace

RenameJournal::RenameJournal(const std::string& folder, const JournalScope& scope) {
  const std::string stamp = LocalTimeNow("%Y%m%d-%H%M%S");
  const std::string_view word = scope.kind == JournalKind::Move ? kMoveWord : kRenameWord;
  for (int n = 1;; ++n) {
    path_ = folder + std::string(word) + "-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".txt";
    int err = 0;
    fd_ = CreateNew(path_, 0644, err);
    if (fd_ >= 0) break;
    if (err != EEXIST || n >= 1000)
      ThrowJournalError(std::string(Tr("Не удалось создать журнал переименования ")), path_, err);
  }
  if (!WriteAll(fd_, std::string(kBom) + ScopeLine(scope)))
    ThrowJournalError(std::string(Tr("Не удалось записать журнал переименования ")), path_, errno);
}

RenameJournal::~RenameJournal() {
  if (fd_ >= 0) close(fd_);
}

void RenameJournal::add(const std::vector<FileRename>& renames) {
  std::string lines;
  for (const FileRename& r : renames) {
    EscapeTabField(r.from, lines);
    lines += '\t';
    EscapeTabField(r.to, lines);
    lines += '\n';
  }
  if (!WriteAll(fd_, lines) || fdatasync(fd_) != 0)
    ThrowJournalError(std::string(Tr("Не удалось записать журнал переименования ")), path_, errno);
}

Journal ReadRenameJournal(const std::string& path) {
  std::string bytes;
  {
    InputFile file(path);  // regular files only; throws FileError
    if (file.size() > kMaxJournalBytes) throw FileError(TrArgs("Это не журнал переименования: %1", {path}));
    bytes.resize(static_cast<std::size_t>(file.size()));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const std::size_t n = file.read(bytes.data() + got, bytes.size() - got);
      if (n == 0) break;
      got += n;
    }
    bytes.resize(got);
  }
  std::string_view text(bytes);
  if (!text.starts_with(kBom)) throw FileError(TrArgs("Это не журнал переименования: %1", {path}));
  text.remove_prefix(kBom.size());
  Journal journal;
  std::size_t number = 0;
  if (text.starts_with('#')) {
    const auto end = text.find('\n');
    const auto scope = ParseScopeLine(text.substr(0, end));
    if (!scope || end == std::string_view::npos)
      throw FileError(TrArgs("Журнал переименования %1 повреждён: строка %2", {path, "1"}));
    journal.scope = *scope;
    text.remove_prefix(end + 1);
    ++number;
  } else {
    journal.scope.named = false;  // written before journals named their folders
  }
  std::vector<FileRename>& renames = journal.renames;
  while (!text.empty()) {
    ++number;
    const auto end = text.find('\n');
    if (end == std::string_view::npos) break;  // cut while it was written: no line
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const auto tab = line.find('\t');
    std::optional<std::string> from, to;
    if (tab != std::string_view::npos) {
      from = UnescapeTabField(line.substr(0, tab));
      to = UnescapeTabField(line.substr(tab + 1));
    }
    if (!from || !to || from->empty() || to->empty())
      throw FileError(TrArgs("Журнал переименования %1 повреждён: строка %2", {path, std::to_string(number)}));
    renames.push_back({std::move(*from), std::move(*to)});
  }
  return journal;
}

std::vector<FileRename> BookRenames(const std::string& oldBook, const std::string& newBook) {
  std::vector<FileRename> renames{{oldBook, newBook}};
  for (std::string_view ext : kAllSatellites) {
    if (Exists(oldBook + std::string(ext))) renames.push_back({oldBook + std::string(ext), newBook + std::string(ext)});
  }
  return renames;
}

std::string RenameBookWithSatellites(const std::string& oldBook, const std::string& newBook, RenameJournal* journal) {
  const std::vector<FileRename> renames = BookRenames(oldBook, newBook);
  // A satellite's name holding a link or a FIFO is someone else's doing: the book stays whole.
  for (std::size_t i = 1; i < renames.size(); ++i) {
    struct stat st {};
    if (StatName(renames[i].from, st) == 0 && !S_ISREG(st.st_mode))
      return TrArgs("на месте сателлита не обычный файл: %1", {renames[i].from});
  }
  for (const FileRename& r : renames) {
    if (Exists(r.to)) return TrArgs("имя занято: %1", {r.to});
  }
  if (journal) journal->add(renames);
  for (std::size_t i = 0; i < renames.size(); ++i) {
    const int err = MoveFile(renames[i].from, renames[i].to);
    if (err == 0) continue;
    std::string why = TrArgs("не удалось переименовать %1 (%2)", {renames[i].from, FileErrorText(err)});
    // Put back what was renamed, last first; a file that cannot go back is named.
    while (i-- > 0) {
      if (const int back = MoveFile(renames[i].to, renames[i].from))
        why += TrArgs("; не удалось вернуть %1 (%2)", {renames[i].to, FileErrorText(back)});
    }
    return why;
  }
  return {};
}

namespace {

std::string_view FolderOf(std::string_view path) { return path.substr(0, path.rfind('/') + 1); }
std::string_view NameOf(std::string_view path) { return path.substr(FolderOf(path).size()); }

// A path as a rename of ours writes it: whole, without "." or ".." steps.
bool PlainPath(std::string_view path) {
  if (!path.starts_with('/')) return false;
  // Steps are compared whole, so /a/../b is refused while /a/..b passes.
  for (std::size_t start = 1; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view step = path.substr(start, end - start);
    if (step == "." || step == "..") return false;
    start = end + 1;
  }
  return true;
}

// The rest of `path` beneath `folder` (from its "/" on, a doubled "/" as one); nothing when it
// does not lie beneath it.
std::optional<std::string_view> Beneath(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (folder.empty() || folder == "/" || !path.starts_with(folder) || path.size() <= folder.size() + 1 ||
      path[folder.size()] != '/')
    return std::nullopt;
  std::string_view rest = path.substr(folder.size());
  while (rest.starts_with("//")) rest.remove_prefix(1);
  return rest;
}

// Whether a journal's line is one its run could have written for a book: a book of the listed
// formats, renamed in its folder beneath the book folder, or moved from beneath the book folder to
// the same place beneath the target. A journal is a file anyone may have written.
bool BookRename(const FileRename& r, const JournalScope& scope,
                const std::function<bool(std::string_view)>& isBookName) {
  if (!PlainPath(r.from) || !PlainPath(r.to) || NameOf(r.to).empty() || !isBookName(NameOf(r.from))) return false;
  const bool renamed = FolderOf(r.from) == FolderOf(r.to) && BookExtension(NameOf(r.from)) == BookExtension(NameOf(r.to));
  if (!scope.named) return renamed;
  const auto from = Beneath(r.from, scope.bookFolder);
  if (!from) return false;
  if (scope.kind == JournalKind::Rename) return renamed;
  const auto to = Beneath(r.to, scope.target);
  return to && *to == *from;
}

// Whether the line renames a satellite of the book of `book`'s line along with it.
bool SatelliteRename(const FileRename& book, const FileRename& r) {
  return std::any_of(kAllSatellites.begin(), kAllSatellites.end(), [&](std::string_view ext) {
    return r.from == book.from + std::string(ext) && r.to == book.to + std::string(ext);
  });
}

}  // namespace

UndoCount PutBackRenames(Engine& engine, const Journal& journal,
                         const std::function<bool(std::string_view fileName)>& isBookName) {
  const std::vector<FileRename>& renames = journal.renames;
  // Every name beneath the journal's folders is reached through them, never through a link.
  std::unique_ptr<SharedFolder> bookFolder, targetFolder;
  if (journal.scope.named) {
    bookFolder = SharedFolder::IfThere(journal.scope.bookFolder);
    if (journal.scope.kind == JournalKind::Move) targetFolder = SharedFolder::IfThere(journal.scope.target);
  }
  std::set<std::string> swept;
  UndoCount count;
  auto refuse = [&](const FileRename& r, std::string_view why) {
    engine.Log(TrArgs("Не возвращён (%1): %2 -> %3", {why, r.to, r.from}));
    ++count.refused;
  };
  // The journal's books, last first: a book's line and the lines of its satellites after it.
  std::vector<std::pair<std::size_t, std::size_t>> books;  // [first, end) of each book's lines
  for (std::size_t i = 0; i < renames.size();) {
    std::size_t end = i + 1;
    if (BookRename(renames[i], journal.scope, isBookName)) {
      while (end < renames.size() && SatelliteRename(renames[i], renames[end])) ++end;
    }
    books.emplace_back(i, end);
    i = end;
  }
  for (auto book = books.rbegin(); book != books.rend(); ++book) {
    const auto first = renames.begin() + static_cast<std::ptrdiff_t>(book->first);
    const auto end = renames.begin() + static_cast<std::ptrdiff_t>(book->second);
    if (!BookRename(*first, journal.scope, isBookName)) {
      refuse(*first, Tr("не переименование этой программы"));
      continue;
    }
    // A satellite beside the book's new name that the journal lacks (its line was cut, or it came
    // later) would stay behind.
    bool whole = true;
    for (const std::string_view ext : kAllSatellites) {
      const std::string at = first->to + std::string(ext);
      whole = whole && (!Exists(at) || std::any_of(first + 1, end, [&](const FileRename& r) { return r.to == at; }));
    }
    if (!whole) {
      for (auto r = first; r != end; ++r) refuse(*r, Tr("книга не возвращается целиком"));
      continue;
    }
    // A book and its satellites go back together or not at all.
    std::vector<FileRename> toMove;
    std::vector<std::pair<const FileRename*, std::string>> blocked;
    std::size_t back = 0;
    for (auto r = first; r != end; ++r) {
      const bool there = Exists(r->to), free = !Exists(r->from);
      if (!there && !free) {
        ++back;
      } else if (!there) {
        blocked.emplace_back(&*r, Tr("файла нет"));
      } else if (!free) {
        blocked.emplace_back(&*r, Tr("имя занято"));
      } else {
        toMove.push_back(*r);
      }
    }
    if (!blocked.empty()) {
      for (const auto& [r, why] : blocked) refuse(*r, why);
      for (const FileRename& r : toMove) refuse(r, Tr("книга не возвращается целиком"));
      count.alreadyBack += back;
      continue;
    }
    count.alreadyBack += back;
    // What a copy across file systems that was killed left in the folder goes first.
    for (const FileRename& r : toMove) {
      const std::string folder(FolderOf(r.from));
      if (swept.insert(folder).second) SweepLeftovers(folder, kTempPrefix, kTempSuffix);
    }
    std::size_t moved = 0;
    int err = 0;
    for (; moved < toMove.size(); ++moved) {
      if ((err = MoveFile(toMove[moved].to, toMove[moved].from)) != 0) break;
    }
    if (moved == toMove.size()) {
      count.restored += moved;
      continue;
    }
    // One would not go back: those already back go forward again, so the book stays whole.
    refuse(toMove[moved], FileErrorText(err));
    for (std::size_t rest = moved + 1; rest < toMove.size(); ++rest)
      refuse(toMove[rest], Tr("книга не возвращается целиком"));
    while (moved-- > 0) {
      if (const int forward = MoveFile(toMove[moved].from, toMove[moved].to)) {
        engine.Log(TrArgs("Не удалось вернуть %1 (%2)", {toMove[moved].from, FileErrorText(forward)}));
        ++count.restored;  // it is back, alone
      } else {
        refuse(toMove[moved], Tr("книга не возвращается целиком"));
      }
    }
  }
  return count;
}

}  // namespace ambrel
