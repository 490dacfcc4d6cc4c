#pragma once
// The work list: book files relative to the book folder (EditDir), each item beginning with "/".
// Built from the folder and the masks, narrowed by satellites, saved to and loaded from ".LFs"
// list files. The batch, the look-ups and the satellite tools all walk it from top to bottom.

#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

class Engine;

// Masks of EditExt: cut at every ";"; the text after the last ";" counts only when not empty.
std::vector<std::string> SplitMasks(std::string_view masks);

// The part of a collection a book belongs to when N machines share it (1..N): the FNV-1a hash
// (64 bits) of its item's UTF-8 bytes (its path relative to the book folder, "/" first) mod N,
// plus one. Adding books moves no other book to another part.
int ShardOf(std::string_view item, int count);

// Keeps the items of part SpinEditShardIndex of SpinEditShardCount (all of them for one part). A
// part beyond the count keeps none, with a line in the work log saying so.
void KeepShard(Engine& engine);

// Rebuilds the list from EditDir, EditExt and CheckBoxSubDir, then keeps this machine's part
// (KeepShard). A file whose name is a listed
// book's name plus a satellite extension is a satellite, never a book (satellites may be visible).
// A book folder that does not exist or cannot be read empties the list, puts a line naming it
// in the work log and the status bar, and gives false.
bool RebuildFileList(Engine& engine);

// The satellite extension and rule of filter mode 1..12.
struct FilterMode {
  std::string_view extension;
  bool keepWhenPresent;
};
// Mode 0 and indexes outside 1..12 have none.
const FilterMode* FilterModeOf(int index);

// Applies the mode selected in CBoxFFilter: 0 rebuilds; 1..12 keep the books that have (or lack)
// one satellite, working on the current list when CBoxInFinds is checked, else on a fresh one.
// False when a fresh list could not be built (see RebuildFileList).
bool ApplyFileFilter(Engine& engine);
// Keeps the books of the current list that pass filter mode 1..12 (as with CBoxInFinds).
void NarrowWorkList(Engine& engine, const FilterMode& mode);

// The name a list is saved under: ".LFs" appended unless it ends so (letters without regard to case).
std::string ListFileName(const std::string& chosen);
// Writes EditDir and then every item; returns the path written, empty when writing failed.
std::string SaveFileList(Engine& engine, const std::string& chosen);
// The same for a book folder and items of one's own.
std::string SaveListFile(const std::string& chosen, const std::string& dir, const std::vector<std::string>& items);
// Reads a list file: line 1 into EditDir, the rest into the list, of which this machine's part is
// kept (KeepShard). A file of fewer than two lines empties the list and leaves EditDir as it is.
void LoadFileList(Engine& engine, const std::string& path);

// "Перенос. отобр. файлы  в  папку для найд. ": moves the listed books with their satellites into
// EditDirForFind; when anything failed, reports kMoveFailedMessage; whatever happened, rebuilds
// the list from the book folder, so the moved books leave it. True when every book moved.
bool MoveFoundBooksAndRelist(Engine& engine);

// The texts of the five view memos for item `index`; all empty for an index outside the list.
struct BookSatelliteTexts {
  std::string isbn, text, info, nameBook, hash;
};
BookSatelliteTexts ShowBookSatellites(Engine& engine, int index);

// F2 in the ISBN memo: rewrites the ".ISBN" satellite of item `index` with the memo's text when
// that satellite exists; never creates one. True when it was written.
bool SaveIsbnSatellite(Engine& engine, int index, std::string_view memoText);

}  // namespace ambrel
