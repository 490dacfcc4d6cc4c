#pragma once
// The local ISBN base: a Windows-1251 text file of records "keys;title;author;year;pages;ISBN",
// loaded into memory on request and searched by ISBN key.
//
// Bases run to several million records. A load reads the file once in blocks of whole lines,
// indexes every key of a block while it is in cache, with the place of its line, as a number where
// the key is digits and X (nearly always), and appends the block to a copy in memory of our own
// (see Snapshot); then one radix sort. Lookups work on that copy, so nothing that happens to the
// file later (lines appended by a converter, the file truncated and rewritten) can reach them,
// and exactly what was read is indexed. A record's fields are split and decoded only when a
// lookup returns it. The index lives on huge pages, which makes both its first fill and its
// binary search far cheaper on this kind of machine. A small base stays small: no huge pages and
// no radix tables for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

class LocalIsbnBase {
 public:
  LocalIsbnBase();
  ~LocalIsbnBase();
  LocalIsbnBase(const LocalIsbnBase&) = delete;
  LocalIsbnBase& operator=(const LocalIsbnBase&) = delete;

  // Empties the base, then loads the file: false when there is no file (or a load is already
  // running), true after a complete load. Progress: LabelLog shows 0, 1000, 2000, ... and then
  // "Sort...", with pending events handled at each. Throws FileError when the file cannot be read.
  [[nodiscard]] bool LoadBaseISBN(const std::string& path, UiHooks& hooks);
  // The same from the bytes of a base file in memory (they are copied).
  void LoadBaseFromBytes(std::string_view bytes, UiHooks& hooks);

  bool loading() const { return loading_; }
  std::size_t recordCount() const { return records_; }
  std::size_t keyCount() const { return numeric_.size() + other_.size(); }

  // A record is named by where its line starts in the file.
  using RecordId = std::uint64_t;

  // The record of a key (letters without regard to case); nothing when no record has it. Of
  // several records with one key, the first in the file.
  std::optional<RecordId> FindBaseRecord(std::string_view key) const;
  BaseRecord record(RecordId id) const;
  // The record's six fields as they stand in the file (Windows-1251).
  BaseFields rawFields(RecordId id) const;

  void clear();

  // An array on anonymous memory that asks for huge pages (from one huge page on); grows without
  // copying element by element.
  template <class T>
  class HugeArray {
   public:
    HugeArray() = default;
    ~HugeArray() { release(); }
    HugeArray(HugeArray&& other) noexcept { *this = std::move(other); }
    HugeArray& operator=(HugeArray&& other) noexcept;
    void reserve(std::size_t capacity);
    void push_back(const T& value) {
      if (size_ == capacity_) reserve(capacity_ ? capacity_ * 2 : 4096);
      data_[size_++] = value;
    }
    void resize(std::size_t size) {
      reserve(size);
      size_ = size;
    }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    void swap(HugeArray& other) noexcept;
    void release();

   private:
    T* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
  };

  // Bits 0..55: the key's code; bits 56..63 and `offsetLow`: where its line starts.
  struct NumericKey {
    std::uint64_t word;
    std::uint32_t offsetLow;
  } __attribute__((packed));

 private:
  struct OtherKey {
    std::uint64_t keyOffset;  // in the file
    std::uint32_t keyLength;
    std::uint64_t line;
  };
  std::string_view line(RecordId id) const;
  std::string_view keyText(const OtherKey& k) const;
  // The base as read: a copy in a memory file of our own (no other process has it), mapped
  // read-only once it is whole. Written pages of a memory file need no clearing, unlike fresh
  // anonymous memory, so the copy costs little more than reading the file.
  class Snapshot {
   public:
    Snapshot() = default;
    ~Snapshot() { release(); }
    Snapshot(Snapshot&& other) noexcept { *this = std::move(other); }
    Snapshot& operator=(Snapshot&& other) noexcept;
    // Adds bytes to the end; throws FileError naming `path` when memory runs out.
    void append(std::string_view bytes, const std::string& path);
    // Maps what was appended; nothing can be appended after.
    void seal(const std::string& path);
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

   private:
    void release();
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    int fd_ = -1;
  };
  class Indexer;
  // Sorts what the indexer found and makes it the base, with `text` as its lines.
  void finish(Indexer& indexer, Snapshot&& text, UiHooks& hooks);

  Snapshot text_;  // lookups never touch the file again
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t records_ = 0;
  HugeArray<NumericKey> numeric_;     // sorted by code
  std::vector<std::uint64_t> sample_;  // every 256th code of numeric_, searched first
  std::vector<OtherKey> other_;       // keys that are not short runs of digits and X; sorted
  bool loading_ = false;
};

}  // namespace ambrel
