#include "lookup/base_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shell/messages.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

[[noreturn]] void ThrowSnapshotError(const std::string& path, int err) {
  throw FileError(TrArgs("Не удалось прочитать базу %1 (%2)", {path, FileErrorText(err)}), err);
}

}  // namespace

void ReadyPages(void* begin, std::size_t bytes) {
  if (bytes < 2 * kHugePage) {
    madvise(begin, bytes, MADV_POPULATE_WRITE);
    return;
  }
  const std::size_t first = bytes / 2 / kHugePage * kHugePage;
  char* const p = static_cast<char*>(begin);
  std::thread other([=] { madvise(p, first, MADV_POPULATE_WRITE); });
  madvise(p + first, bytes - first, MADV_POPULATE_WRITE);
  other.join();
}

void Snapshot::reserve(std::size_t capacity, const std::string& path) {
  if (capacity <= capacity_) return;
  stopReadying();  // the pages may move
  const std::size_t bytes = MappedBytes(capacity);
  // Growing keeps the pages where they are in memory; only the addresses may move.
  void* p = data_ ? mremap(data_, capacity_, bytes, MREMAP_MAYMOVE)
                  : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) ThrowSnapshotError(path, errno);
  const bool first = data_ == nullptr;
  if (bytes >= kHugePage) madvise(p, bytes, MADV_HUGEPAGE);
  data_ = static_cast<char*>(p);
  capacity_ = bytes;
  if (first && bytes >= kHugePage) {
    // A step at a time, so that a stop is soon heard. Pages the reads reach first are simply
    // there already; a kernel without MADV_POPULATE_WRITE leaves it all to the reads.
    stop_ = false;
    readying_ = std::thread([this, p, bytes] {
      constexpr std::size_t kStep = std::size_t{16} << 20;
      char* const begin = static_cast<char*>(p);
      for (std::size_t at = 0; at < bytes && !stop_.load(std::memory_order_relaxed); at += kStep) {
        if (madvise(begin + at, std::min(kStep, bytes - at), MADV_POPULATE_WRITE) != 0) break;
      }
    });
  }
}

void Snapshot::stopReadying() {
  if (!readying_.joinable()) return;
  stop_ = true;
  readying_.join();
}

std::size_t Snapshot::read(InputFile& file, std::size_t want, const std::string& path) {
  // A file that grows while it is read makes the copy grow by doubling, like an array.
  if (capacity_ - size_ < want) reserve(std::max(size_ + want, capacity_ * 2), path);
  const std::size_t got = file.read(data_ + size_, want);
  size_ += got;
  return got;
}

void Snapshot::append(std::string_view bytes, const std::string& path) {
  if (capacity_ - size_ < bytes.size()) reserve(std::max(size_ + bytes.size(), capacity_ * 2), path);
  if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void Snapshot::seal() {
  stopReadying();
  if (data_) mprotect(data_, capacity_, PROT_READ);
}

Snapshot& Snapshot::operator=(Snapshot&& other) noexcept {
  if (this != &other) {
    release();
    other.stopReadying();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void Snapshot::release() {
  stopReadying();
  if (data_) munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace ambrel
