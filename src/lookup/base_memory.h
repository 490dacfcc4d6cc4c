#pragma once
// Memory of the local ISBN base's own: arrays on anonymous memory that ask for huge pages, and
// the copy of the base file in a memory file (Snapshot). Internal to the base.

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace ambrel {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Bytes mapped for a number of elements: whole huge pages for large arrays, whole small pages
// below one huge page (a small base must not pay for clearing megabytes).
inline std::size_t MappedBytes(std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  if (bytes < kHugePage) return (bytes + kPage - 1) / kPage * kPage;
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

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

}  // namespace ambrel
