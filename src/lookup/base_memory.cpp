#include "lookup/base_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "shell/text_files.h"

namespace ambrel {
namespace {

[[noreturn]] void ThrowSnapshotError(const std::string& path, int err) {
  throw FileError("Не удалось прочитать базу " + path + " (" + FileErrorText(err) + ")", err);
}

}  // namespace

void Snapshot::append(std::string_view bytes, const std::string& path) {
  if (fd_ < 0) {
    fd_ = memfd_create("ambrel-base", MFD_CLOEXEC);
    if (fd_ < 0) ThrowSnapshotError(path, errno);
  }
  if (!WriteAll(fd_, bytes)) ThrowSnapshotError(path, errno);
  size_ += bytes.size();
}

void Snapshot::seal(const std::string& path) {
  if (size_ > 0) {
    void* map = mmap(nullptr, size_, PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (map == MAP_FAILED) ThrowSnapshotError(path, errno);
    madvise(map, size_, MADV_RANDOM);
    data_ = static_cast<const char*>(map);
  }
  if (fd_ >= 0) close(fd_);  // the mapping keeps the memory file
  fd_ = -1;
}

Snapshot& Snapshot::operator=(Snapshot&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Snapshot::release() {
  if (data_) munmap(const_cast<char*>(data_), size_);
  if (fd_ >= 0) close(fd_);
  data_ = nullptr;
  size_ = 0;
  fd_ = -1;
}

}  // namespace ambrel
