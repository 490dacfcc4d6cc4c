#pragma once
// The local ISBN base: a Windows-1251 text file of records "keys;title;author;year;pages;ISBN",
// loaded into memory on request and searched by ISBN key.
//
// Bases run to several million records, so the file is mapped, not copied: a load is one pass
// that notes where each line starts and indexes the keys (as numbers where they are digits and
// X, which is nearly always), then one radix sort. A record's fields are split and decoded only
// when a lookup returns it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

class UiHooks;

// The key of an ISBN as printed: blanks trimmed, everything but digits, X/x and Cyrillic Kha
// removed; a Kha at the end becomes the Latin X (x for the small one).
std::string NormalizeIsbn(std::string_view isbn);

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

class LocalIsbnBase {
 public:
  LocalIsbnBase();
  ~LocalIsbnBase();
  LocalIsbnBase(const LocalIsbnBase&) = delete;
  LocalIsbnBase& operator=(const LocalIsbnBase&) = delete;

  // Empties the base, then loads the file: false when there is no file (or a load is already
  // running), true after a complete load. Progress: LabelLog shows 0, 1000, 2000, ... and then
  // "Sort...", with pending events handled at each. Throws FileError when the file cannot be read.
  bool LoadBaseISBN(const std::string& path, UiHooks& hooks);

  bool loading() const { return loading_; }
  std::size_t recordCount() const { return lineStarts_.size(); }
  std::size_t keyCount() const { return numeric_.size() + other_.size(); }

  // The record number of a key (letters without regard to case); nothing when no record has it.
  std::optional<std::uint32_t> FindBaseRecord(std::string_view key) const;
  BaseRecord record(std::uint32_t number) const;

  void clear();

 private:
  struct NumericKey {
    std::uint64_t code;
    std::uint32_t record;
  } __attribute__((packed));
  struct OtherKey {
    std::uint64_t offset;  // in the file
    std::uint32_t length;
    std::uint32_t record;
  };
  std::string_view line(std::uint32_t number) const;
  std::string_view keyText(const OtherKey& k) const;

  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::vector<std::uint64_t> lineStarts_;
  std::vector<NumericKey> numeric_;  // sorted by code
  std::vector<OtherKey> other_;      // keys that are not short runs of digits and X; sorted
  bool loading_ = false;
};

}  // namespace ambrel
