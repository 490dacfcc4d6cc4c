#pragma once
// The local ISBN base: a text file of records "keys;title;author;year;pages;ISBN", loaded into
// memory on request and searched by ISBN key. A base is Windows-1251, or UTF-8 when it begins with
// a byte-order mark (a base of titles in every script; the keys are digits and X in both).
//
// Bases run to several million records. A load reads the file once, in blocks, straight into a
// copy in memory of our own (see Snapshot), and indexes every key of the whole lines of a block
// while it is in cache, with the place of its line, as a number where the key is digits and X
// (nearly always); then one radix sort on two threads. Lookups work on that copy, so nothing that happens to the
// file later (lines appended by a converter, the file truncated and rewritten) can reach them,
// and exactly what was read is indexed. A record's fields are split and decoded only when a
// lookup returns it. The index lives on huge pages, which makes both its first fill and its
// binary search far cheaper on this kind of machine. A small base stays small: no huge pages and
// no radix tables for it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/text_files.h"

namespace ambrel {

class UiHooks;

// The key of an ISBN as printed: blanks trimmed, everything but digits, X/x and Cyrillic Kha
// removed; a Kha at the end becomes the Latin X (x for the small one).
std::string NormalizeIsbn(std::string_view isbn);
// The same on Windows-1251 bytes, giving Windows-1251 bytes.
std::string NormalizeIsbnBytes(std::string_view bytes);
// The same into `key`, whose buffer is reused.
void NormalizeIsbnInto(std::string_view bytes, std::string& key);

// The pieces of a text between commas; a trailing comma gives no empty last piece.
void SplitByComma(std::string_view text, std::vector<std::string_view>& list);

// The six fields of a base line: fields 1 to 5 end at the next ";", field 6 is the rest.
struct BaseFields {
  std::string_view field[6];
};
BaseFields SplitBaseLine(std::string_view line);

// A record with its fields decoded to UTF-8.
struct BaseRecord {
  std::string keys, title, author, year, pages, isbnText;
};

// A field of the base as UTF-8: a UTF-8 base's field as it stands when it is valid UTF-8, any
// other as Windows-1251.
std::string BaseFieldText(std::string_view field, bool utf8);

class LocalIsbnBase {
 public:
  LocalIsbnBase();
  ~LocalIsbnBase();
  LocalIsbnBase(const LocalIsbnBase&) = delete;
  LocalIsbnBase& operator=(const LocalIsbnBase&) = delete;

  // Empties the base, then loads the file: false when there is no file (or a load is already
  // running), true after a complete load. Progress: the count (OperationId::BaseLoad) shows 0, 1000, 2000, ... and then
  // "Sort...". Throws FileError when the file cannot be read.
  [[nodiscard]] bool LoadBaseISBN(const std::string& path, UiHooks& hooks);
  // The same from the bytes of a base file in memory (they are copied).
  void LoadBaseFromBytes(std::string_view bytes, UiHooks& hooks);

  bool loading() const { return loading_; }
  std::size_t recordCount() const;
  std::size_t keyCount() const;      // the keys indexed (an empty key field gives none)
  std::size_t unkeyedCount() const;  // the records without any key
  // The bytes of the base file the load read: every record id is below it.
  std::uint64_t byteCount() const;

  // A record is named by where its line starts in the file.
  using RecordId = std::uint64_t;

  // The record of a key (letters without regard to case); nothing when no record has it. Of
  // several records with one key, the first in the file.
  std::optional<RecordId> FindBaseRecord(std::string_view key) const;
  BaseRecord record(RecordId id) const;
  // The record's six fields as they stand in the file (Windows-1251, or UTF-8 when utf8()).
  BaseFields rawFields(RecordId id) const;
  // Whether the base loaded is UTF-8 (its file began with a byte-order mark).
  bool utf8() const;
  // The file the base was loaded from (empty when none was), and that file as the load read it;
  // no stamp when the file changed while it was read. A title index names records of one state
  // of the file: it fits this base only when its stamp is this one.
  const std::string& sourcePath() const;
  std::optional<FileStamp> sourceStamp() const;

  void clear();

  struct Index;  // the copy of the file read and its sorted keys

 private:
  std::unique_ptr<Index> index_;
  bool loading_ = false;
};

}  // namespace ambrel
