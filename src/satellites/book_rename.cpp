#include "satellites/book_rename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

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
  return lstat(path.c_str(), &st) == 0;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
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

std::string_view BookExtension(std::string_view fileName) {
  if (EndsWithNoCase(fileName, kCompoundExtension) && fileName.size() > kCompoundExtension.size())
    return fileName.substr(fileName.size() - kCompoundExtension.size());
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return fileName.substr(dot);
}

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
    std::size_t cut = maxBytes;
    // Back to the first byte of a character (UTF-8 continuation bytes are 10xxxxxx).
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    trim();
  }
  return out;
}

RenameJournal::RenameJournal(const std::string& folder) {
  const std::string stamp = LocalTimeNow("%Y%m%d-%H%M%S");
  for (int n = 1;; ++n) {
    path_ = folder + "rename-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".txt";
    int err = 0;
    fd_ = CreateNew(path_, 0644, err);
    if (fd_ >= 0) break;
    if (err != EEXIST || n >= 1000)
      ThrowJournalError(std::string(Tr("Не удалось создать журнал переименования ")), path_, err);
  }
  if (!WriteAll(fd_, kBom))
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

std::vector<FileRename> ReadRenameJournal(const std::string& path) {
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
  std::vector<FileRename> renames;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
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
  return renames;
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

// A path as a rename of ours writes it: whole, without "." or ".." steps.
bool PlainPath(std::string_view path) {
  if (!path.starts_with('/')) return false;
  for (std::size_t start = 1; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view step = path.substr(start, end - start);
    if (step == "." || step == "..") return false;
    start = end + 1;
  }
  return true;
}

// Whether a journal's line is one a rename of this program could have written for a book: both
// names in one folder with the same book extension (renaming), or one name in two folders (moving
// duplicates aside). A journal is a file anyone may have written.
bool BookRename(const FileRename& r) {
  if (!PlainPath(r.from) || !PlainPath(r.to)) return false;
  const std::string_view from = std::string_view(r.from).substr(FolderOf(r.from).size());
  const std::string_view to = std::string_view(r.to).substr(FolderOf(r.to).size());
  const std::string_view extension = BookExtension(from);
  if (extension.empty() || to.empty()) return false;
  return FolderOf(r.from) == FolderOf(r.to) ? BookExtension(to) == extension : from == to;
}

// Whether the line renames a satellite of the book of `book`'s line along with it.
bool SatelliteRename(const FileRename& book, const FileRename& r) {
  return std::any_of(kAllSatellites.begin(), kAllSatellites.end(), [&](std::string_view ext) {
    return r.from == book.from + std::string(ext) && r.to == book.to + std::string(ext);
  });
}

}  // namespace

UndoCount PutBackRenames(Engine& engine, const std::vector<FileRename>& renames) {
  UndoCount count;
  auto refuse = [&](const FileRename& r, std::string_view why) {
    engine.Log(TrArgs("Не возвращён (%1): %2 -> %3", {why, r.to, r.from}));
    ++count.refused;
  };
  // The journal's books, last first: a book's line and the lines of its satellites after it.
  std::vector<std::pair<std::size_t, std::size_t>> books;  // [first, end) of each book's lines
  for (std::size_t i = 0; i < renames.size();) {
    std::size_t end = i + 1;
    if (BookRename(renames[i])) {
      while (end < renames.size() && SatelliteRename(renames[i], renames[end])) ++end;
    }
    books.emplace_back(i, end);
    i = end;
  }
  for (auto book = books.rbegin(); book != books.rend(); ++book) {
    const auto first = renames.begin() + static_cast<std::ptrdiff_t>(book->first);
    const auto end = renames.begin() + static_cast<std::ptrdiff_t>(book->second);
    if (!BookRename(*first)) {
      refuse(*first, Tr("не переименование этой программы"));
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
