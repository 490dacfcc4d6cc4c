#pragma once
// Memory of the local ISBN base's own: arrays on anonymous memory that ask for huge pages, and
// the copy of the base file (Snapshot). Internal to the base.

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace ambrel {

class InputFile;

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Bytes mapped for a number of elements: whole huge pages for large arrays, whole small pages
// below one huge page (a small base must not pay for clearing megabytes).
inline std::size_t MappedBytes(std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  if (bytes < kHugePage) return (bytes + kPage - 1) / kPage * kPage;
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// Makes the pages of [begin, begin + bytes) ready for writing, on two threads: memory touched for
// the first time costs most (the kernel clears every page, and a virtual machine's host may first
// have to find it), and two threads get it ready far sooner than one. Nothing happens where the
// kernel cannot.
void ReadyPages(void* begin, std::size_t bytes);

// An array on anonymous memory that asks for huge pages (from one huge page on); grows without
// copying element by element. For trivially copyable elements.
template <class T>
class HugeArray {
 public:
  HugeArray() = default;
  ~HugeArray() { release(); }
  HugeArray(HugeArray&& other) noexcept { swap(other); }
  HugeArray& operator=(HugeArray&& other) noexcept {
    if (this != &other) {
      release();
      swap(other);
    }
    return *this;
  }
  // Throws std::bad_alloc when the memory cannot be had.
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    const std::size_t bytes = MappedBytes(capacity * sizeof(T));
    void* p = data_ ? mremap(data_, MappedBytes(capacity_ * sizeof(T)), bytes, MREMAP_MAYMOVE)
                    : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    if (bytes >= kHugePage) madvise(p, bytes, MADV_HUGEPAGE);
    data_ = static_cast<T*>(p);
    capacity_ = bytes / sizeof(T);
  }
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
  void swap(HugeArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  void release() {
    if (data_) munmap(data_, MappedBytes(capacity_ * sizeof(T)));
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// The base as read: a copy in anonymous memory of our own (no other process has it), on huge
// pages from one huge page on, read-only once it is whole. The file is read straight into it, so
// the copy costs one pass of the kernel's copy. Memory touched for the first time is what costs
// most (the kernel clears every page, and a virtual machine's host may first have to find it), so
// a thread of its own makes the reserved pages ready ahead of the reads; huge pages make that and
// later lookups into the text cheaper still.
class Snapshot {
 public:
  Snapshot() = default;
  ~Snapshot() { release(); }
  Snapshot(Snapshot&& other) noexcept { *this = std::move(other); }
  Snapshot& operator=(Snapshot&& other) noexcept;
  // Makes room for `capacity` bytes in all (the size the file is expected to have); the pages of
  // a first room from one huge page on are made ready on another thread meanwhile.
  void reserve(std::size_t capacity, const std::string& path);
  // Reads up to `want` more bytes of `file` onto the end: how many, 0 at its end. Throws
  // FileError on a read error or, naming `path`, when memory runs out.
  std::size_t read(InputFile& file, std::size_t want, const std::string& path);
  // Adds bytes to the end; throws FileError naming `path` when memory runs out.
  void append(std::string_view bytes, const std::string& path);
  // Nothing can be added after; the copy becomes read-only.
  void seal();
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release();
  void stopReadying();
  char* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;  // capacity_: the bytes mapped
  std::thread readying_;                 // makes the pages of the first room ready
  std::atomic<bool> stop_{false};
};

}  // namespace ambrel
