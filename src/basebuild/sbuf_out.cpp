#include "basebuild/sbuf_out.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ambrel {
namespace {
constexpr std::size_t kBufferSize = 1 << 16;
}

void TSBufOut::setFileName(const std::string& name) {
  if (name == fileName_) return;
  Close();
  fileName_ = name;
}

bool TSBufOut::Open() {
  if (fd_ >= 0) return true;
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (CretateNew ? O_TRUNC : O_APPEND);
  fd_ = open(fileName_.c_str(), flags, 0666);
  return fd_ >= 0;
}

bool TSBufOut::flush() {
  std::string_view rest(buffer_);
  while (!rest.empty()) {
    const ssize_t n = write(fd_, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      buffer_.clear();  // lost, as a failed write is
      close(fd_);
      fd_ = -1;
      return false;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  buffer_.clear();
  return true;
}

bool TSBufOut::Put(std::string_view text) {
  if (!Open()) return false;
  buffer_ += text;
  return buffer_.size() < kBufferSize || flush();
}

bool TSBufOut::Close() {
  if (fd_ < 0) return true;
  bool ok = flush();
  if (fd_ >= 0) ok = close(fd_) == 0 && ok;
  fd_ = -1;
  return ok;
}

}  // namespace ambrel
