#pragma once
// The title index of a local base: every record of the base file, with or without an ISBN key,
// found by the words of its title, its authors and its year. Books that carry no ISBN are matched
// through it by the words of their title pages, descriptions and file names.
//
// The index is an SQLite FTS5 table (contentless: it holds the words, not the text) in a file
// beside the base ("base.txt.titles"), its rows named by where each record's line starts in the
// base file, as the loaded base names them. Beside the words it keeps what the base file was when
// it was built (size, modification time, inode): an index of another state of the file is stale
// and never used. It is built under a temporary name in the same folder and put in place whole;
// a stopped or failed build leaves the old index, or none.
//
// Words are folded the same way on both sides (FoldWords): letter case, "ё" as "е", diacritics of
// Latin letters (Cyrillic "й" stays), every other character a word break.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/text_files.h"

namespace ambrel {

class Engine;
class UiHooks;

// The words of a UTF-8 text, folded, separated by single blanks.
std::string FoldWords(std::string_view utf8);

// Where the title index of a base file lives.
std::string TitleIndexPath(const std::string& basePath);

enum class TitleIndexState { Fresh, Missing, Stale, Damaged };
// What the index of the base file is now; `why` (when given) says it in a line for the log.
TitleIndexState CheckTitleIndex(const std::string& basePath, std::string* why = nullptr);

// Builds the index of the base file anew, with progress (bytes of the base read) and a stop
// request honoured between blocks. The number of records indexed; nothing when stopped (the old
// index, if any, is left as it was). Throws FileError when the base cannot be read or the index
// cannot be written (nothing of it is left behind either).
std::optional<std::uint64_t> BuildTitleIndex(const std::string& basePath, UiHooks& hooks,
                                             const std::atomic<bool>& stop);

// "Индекс названий": the index of the base of the settings (EditNBazaISBN) built anew, the stop
// request cleared first; the count it says in the status, nothing when stopped. Throws UsageError
// when no base is set, and what BuildTitleIndex throws.
std::optional<std::uint64_t> IndexTitlesFromSettings(Engine& engine);

// A fresh index open for reading. Queries may come from several threads at once (each reads
// through a connection of its own).
class TitleIndex {
 public:
  // The index of the base file when it is fresh; nothing otherwise (`why` says why).
  static std::unique_ptr<TitleIndex> Open(const std::string& basePath, std::string* why = nullptr);
  ~TitleIndex();
  TitleIndex(const TitleIndex&) = delete;
  TitleIndex& operator=(const TitleIndex&) = delete;

  std::uint64_t recordCount() const { return records_; }
  // The base file as it was when the index was built: the records the index names are of that
  // state of the file (a base loaded from another state does not fit it).
  const FileStamp& baseStamp() const;
  // The records (their lines' offsets in the base file) that hold every one of the folded words
  // (in title, authors or year), best ranked first, at most `limit`. Throws FileError when the
  // index cannot be read (damaged since it was opened).
  std::vector<std::uint64_t> RecordsWithAll(const std::vector<std::string>& words, int limit) const;
  // The records that hold any of the `rarest` rarest of the folded words (those no record holds
  // left out, and those more than `mostRecords` hold but for the two rarest), the records with
  // more and rarer of them first, at most `limit`: the candidates for a text of many words, most
  // of them in many records. Throws FileError as RecordsWithAll.
  std::vector<std::uint64_t> RecordsWithRareWords(const std::vector<std::string>& words, int rarest, int limit,
                                                  std::uint64_t mostRecords = UINT64_MAX) const;
  // How many records hold the folded word.
  std::uint64_t RecordsWithWord(const std::string& word) const;

 private:
  struct Db;
  class Lease;
  TitleIndex(std::unique_ptr<Db> db, std::uint64_t records);
  // The records of an FTS5 query of quoted folded words, best ranked first, at most `limit`.
  std::vector<std::uint64_t> Records(const std::string& match, int limit) const;

  std::unique_ptr<Db> db_;
  std::uint64_t records_;
};

}  // namespace ambrel
