/*
 * Fills the engine's work list from the book folder or from a saved list, and cuts it down by
 * share or by which satellites exist. An item is a path with the folder cut off its front and the
 * slash kept, so the list and the list folder have to be set together. Both ways of filling apply
 * KeepShard before the workListChanged hook, so a listener sees the final list. The methods that
 * show or save a book's satellites take a position in the list as it stands, so a position taken
 * before a rebuild or a filter may mean another book afterwards.
 */
#include "batch/work_list.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "batch/book_results.h"
#include "satellites/move_found.h"
#include "shell/engine.h"
#include "shell/find_files.h"
#include "shell/messages.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

// Takes off one CR LF at most; a lone LF, or a second break before it, stays.
std::string WithoutLastLineBreak(std::string text) {
  if (text.ends_with("\r\n")) text.resize(text.size() - 2);
  return text;
}

}  // namespace

// "*.djvu;*.pdf;" gives two masks, since nothing follows the last semicolon, but "a;;b" gives
// three with an empty one in the middle.
std::vector<std::string> SplitMasks(std::string_view masks) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t semi; (semi = masks.find(';', start)) != std::string_view::npos; start = semi + 1)
    out.emplace_back(masks.substr(start, semi - start));
  if (start < masks.size()) out.emplace_back(masks.substr(start));
  return out;
}

namespace {

// Drops every path that is another listed path plus a satellite extension (a chain of them too:
// "b.djvu.txt.info" goes with "b.djvu.txt"). The order of the rest stays.
void DropSatellites(std::vector<std::string>& paths) {
  const std::unordered_set<std::string_view> listed(paths.begin(), paths.end());
  std::vector<std::string> books;
  books.reserve(paths.size());
  for (std::string& p : paths) {
    bool satellite = false;
    for (std::string_view ext : kAllSatellites) {
      // Both the ending and the listed base are needed: "/home/me/books/notes.txt" stays a book of
      // its own when "/home/me/books/notes" is not listed.
      if (p.size() > ext.size() && p.ends_with(ext) && listed.count(std::string_view(p).substr(0, p.size() - ext.size()))) {
        satellite = true;
        break;
      }
    }
    if (!satellite) books.push_back(std::move(p));
  }
  paths = std::move(books);
}

// An empty list and a line naming the folder: a typo must not look like an empty collection.
bool FolderMissing(Engine& engine, const std::string& dir, int err) {
  engine.workList().clear();
  engine.hooks().workListChanged();
  const std::string line = TrArgs("Нет папки с книгами \"%1\" (%2)", {dir, FileErrorText(err)});
  engine.Log(line);
  engine.ShowStatus(line);
  return false;
}

}  // namespace

// False means only that the folder could not be opened. A folder with no matching book gives true
// and an empty list, so callers can't take true for "there are books".
bool RebuildFileList(Engine& engine) {
  const Settings& s = engine.settings();
  const std::string& dir = s.text("EditDir");
  const std::string folder = dir + "/";
  // Opened only to learn whether it can be, and closed at once; the walk below does its own
  // reading.
  if (DIR* d = opendir(folder.c_str())) {
    closedir(d);
  } else {
    // errno is read right after the failed opendir, before another call can change it, and its
    // text goes into the message.
    return FolderMissing(engine, dir, errno);
  }
  std::vector<std::string> paths;
  FolderWalk walk;
  for (const std::string& mask : SplitMasks(TrimControl(s.text("EditExt")))) {
    const std::string_view m = TrimControl(mask);
    walk.FindFilesInFolder(folder, m, paths);
    if (s.checked("CheckBoxSubDir")) walk.FindFilesInSubfolders(folder, m, paths);
  }
  DropSatellites(paths);
  if (paths.empty()) {
    // An NFS mount point that is not mounted, a mask with a typo: said, not passed over in silence.
    const std::string line =
        TrArgs("В папке с книгами \"%1\" нет ни одной книги по маскам \"%2\"", {dir, s.text("EditExt")}) +
        std::string(s.checked("CheckBoxSubDir") ? "" : Tr(" (подпапки не просмотрены)"));
    engine.Log(line);
    engine.ShowStatus(line);
  }
  auto& list = engine.workList();
  list.clear();
  list.reserve(paths.size());
  // Cuts the folder without its slash: with "/books", the path "/books/sub/a.pdf" becomes
  // "/sub/a.pdf".
  for (const std::string& p : paths) list.push_back(p.substr(dir.size()));
  engine.setListFolder(dir);
  KeepShard(engine);
  engine.hooks().workListChanged();
  return true;
}

// A 64-bit FNV-1a hash of the item's bytes, brought into 1..count: a remainder of 2 with count 4
// is share 3. It rests on the item alone, so runs with the same count agree without talking to
// each other, and adding books moves none of the others to another share.
int ShardOf(std::string_view item, int count) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : item) {
    // Through unsigned char, as a plain char may be signed: the bytes of a Cyrillic name would
    // then be sign-extended and hash differently from one platform to another.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  // The max keeps a count of 0 or less from dividing by zero; everything is then share 1.
  return static_cast<int>(hash % static_cast<std::uint64_t>(std::max(count, 1))) + 1;
}

void KeepShard(Engine& engine) {
  const int index = engine.settings().number("SpinEditShardIndex"),
            count = engine.settings().number("SpinEditShardCount");
  // Both must be at most 1 to mean "no shares". Index 2 with count 1 goes on and empties the list
  // below, so a wrong setting does not process every book.
  if (count <= 1 && index <= 1) return;
  auto& list = engine.workList();
  if (index > count) {
    engine.Log(TrArgs("Часть %1 из %2 не существует: список пуст (SpinEditShardIndex больше SpinEditShardCount)",
                      {std::to_string(index), std::to_string(count)}));
    list.clear();
    return;
  }
  const std::size_t all = list.size();
  // Each item has one share number, so the shares 1..count do not overlap and together make up the
  // whole list.
  std::erase_if(list, [&](const std::string& item) { return ShardOf(item, count) != index; });
  engine.Log(TrArgs("Часть %1 из %2: книг в ней %3 из %4",
                    {std::to_string(index), std::to_string(count), std::to_string(list.size()), std::to_string(all)}));
}

// Turns a filter number from 1 into its row: 3 keeps the books that have ".NameBook", 8 those
// without it. The order of the rows is the meaning of the saved setting, so a new row goes at the
// end and the bound 12 grows with it. Null means no filter.
const FilterMode* FilterModeOf(int index) {
  static constexpr FilterMode kModes[] = {
      {kTxtExt, true},  {kIsbnExt, true},  {kNameBookExt, true},  {kTthExt, true},  {kEd2kExt, true},
      {kTxtExt, false}, {kIsbnExt, false}, {kNameBookExt, false}, {kTthExt, false}, {kEd2kExt, false},
      {kErrorExt, true}, {kErrorExt, false},
  };
  if (index < 1 || index > 12) return nullptr;
  return &kModes[index - 1];
}

bool ApplyFileFilter(Engine& engine) {
  const int index = engine.settings().number("CBoxFFilter");
  if (index < 0) return true;
  // With CBoxInFinds checked a filter works on the current list, so filters can be applied one on
  // another; otherwise, and for filter 0, the list is first read anew from the folder.
  if (index == 0 || !engine.settings().checked("CBoxInFinds")) {
    if (!RebuildFileList(engine)) return false;
  }
  if (const FilterMode* mode = FilterModeOf(index)) NarrowWorkList(engine, *mode);
  return true;
}

void NarrowWorkList(Engine& engine, const FilterMode& mode) {
  const auto bookFolder = engine.DeclareBookFolder();
  std::vector<std::string> kept;
  for (const std::string& item : engine.workList()) {
    const bool present = FileExists(engine.bookPath(item) + std::string(mode.extension));
    // One comparison serves both kinds of filter: a book is kept when the file is there and
    // wanted, or missing and wanted missing.
    if (present == mode.keepWhenPresent) kept.push_back(item);
  }
  engine.workList() = std::move(kept);
  engine.hooks().workListChanged();
}

std::string ListFileName(const std::string& chosen) {
  constexpr std::string_view ext = ".LFs";
  // The size is tested first so that the pointer does not go before the start of a short name. Any
  // case is accepted: "my.lfs" stays as it is, "my" becomes "my.LFs".
  if (chosen.size() >= ext.size() && strcasecmp(chosen.c_str() + chosen.size() - ext.size(), ".lfs") == 0) return chosen;
  return chosen + std::string(ext);
}

std::string SaveFileList(Engine& engine, const std::string& chosen) {
  return SaveListFile(chosen, engine.settings().text("EditDir"), engine.workList());
}

// The folder is the first line and the items follow, the layout LoadFileList reads back. An empty
// result means the file was not written.
std::string SaveListFile(const std::string& chosen, const std::string& dir, const std::vector<std::string>& items) {
  const std::string path = ListFileName(chosen);
  std::vector<std::string> lines;
  lines.reserve(items.size() + 1);
  lines.push_back(dir);
  lines.insert(lines.end(), items.begin(), items.end());
  // The list holds paths: never let a character the code page lacks turn into "?".
  return SaveTextRetry(JoinTextLines(lines), path, TextFileForm::Cp1251OrUtf8Bom) ? path : std::string();
}

void LoadFileList(Engine& engine, const std::string& path) {
  // A list file is the user's own choice, so a link to one is followed.
  std::vector<std::string> lines = SplitTextLines(LoadTextRetry(path, ReadLimits{.noLinks = false}).value_or(""));
  auto& list = engine.workList();
  list.clear();
  // A folder and at least one item are needed. With less, or a file that can't be read, the list
  // ends up empty while EditDir and the list folder stay as they were.
  if (lines.size() >= 2) {
    engine.settings().setText("EditDir", lines.front());
    engine.setListFolder(lines.front());
    list.assign(std::make_move_iterator(lines.begin() + 1), std::make_move_iterator(lines.end()));
    // The share is applied to a loaded list too. Loading one already cut to this share drops
    // nothing, as the same items hash to the same number.
    KeepShard(engine);
  }
  engine.hooks().workListChanged();
}

bool MoveFoundBooksAndRelist(Engine& engine) {
  std::vector<std::pair<std::string, std::string>> books;
  const bool moved = MoveFoundBooks(engine, engine.settings().text("EditDirForFind"), &books);
  std::vector<BookMove> rows;
  for (auto& [from, to] : books) rows.push_back({std::move(from), std::move(to)});
  // Done even when the move reports failure, so the rows of the books it did list as moved follow
  // them to their new paths.
  CarryBookRows(engine, rows);
  if (!moved) engine.hooks().reportError(Tr(kMoveFailedMessage));
  // The list may still name books that have gone, so it is read anew either way. The value
  // returned speaks of the move alone, not of this rebuild.
  RebuildFileList(engine);
  return moved;
}

BookSatelliteTexts ShowBookSatellites(Engine& engine, int index) {
  const auto bookFolder = engine.DeclareBookFolder();
  BookSatelliteTexts texts;
  const auto& list = engine.workList();
  // A position outside the list, such as -1, gives empty texts and not an error.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return texts;
  const std::string book = engine.bookPath(list[static_cast<std::size_t>(index)]);
  auto load = [&](std::string_view ext, std::string& into) {
    const std::string path = book + std::string(ext);
    if (SatelliteExists(path)) into = LoadTextRetry(path);
  };
  load(kNameBookExt, texts.nameBook);
  load(kInfoExt, texts.info);
  load(kTxtExt, texts.text);
  load(kIsbnExt, texts.isbn);
  std::string tth, ed2k;
  load(kTthExt, tth);
  load(kEd2kExt, ed2k);
  // The label depends on the file being there, not on its text, so an empty ".tth" shows as a bare
  // "TTH:". One break is taken off and one put back, which leaves each hash on a line of its own.
  if (FileExists(book + std::string(kTthExt))) texts.hash += "TTH:" + WithoutLastLineBreak(tth) + "\r\n";
  if (FileExists(book + std::string(kEd2kExt))) texts.hash += "ED2K:" + WithoutLastLineBreak(ed2k) + "\r\n";
  return texts;
}

bool SaveIsbnSatellite(Engine& engine, int index, std::string_view memoText) {
  const auto bookFolder = engine.DeclareBookFolder();
  const auto& list = engine.workList();
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return false;
  const std::string path = engine.bookPath(list[static_cast<std::size_t>(index)]) + std::string(kIsbnExt);
  // Only an existing ISBN satellite is overwritten; for a book without one nothing is created and
  // false is returned, the same answer as for a failed write.
  if (!FileExists(path)) return false;
  return SaveTextRetry(memoText, path);
}

}  // namespace ambrel
