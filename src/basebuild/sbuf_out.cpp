#include "basebuild/sbuf_out.h"

#include <fcntl.h>
#include <unistd.h>

#include "shell/messages.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {
constexpr std::size_t kBufferSize = 1 << 16;
}

void TSBufOut::setFileName(const std::string& name) {
  if (name == fileName_) return;
  Close();
  fileName_ = name;
  adopted_ = false;
}

std::string TSBufOut::OpenTempBeside(const std::string& outputPath) {
  NewTempFile made;
  try {
    made = CreateTempFile(outputPath + std::string(kOutputTempMark));
  } catch (const FileError& e) {
    throw FileError(TrArgs("Не удалось записать файл %1 (%2)", {outputPath, e.what()}), e.code());
  }
  Close();
  fileName_ = made.path;
  fd_ = made.fd;
  adopted_ = true;
  return made.path;
}

bool TSBufOut::Open() {
  if (fd_ >= 0) return true;
  // A file made elsewhere is never opened again by its name (which may be replaced meanwhile in a
  // shared folder): after a failed write it stays closed.
  if (adopted_) return false;
  int err = 0;
  fd_ = OpenOrCreate(fileName_, O_WRONLY | (CretateNew ? O_TRUNC : O_APPEND), err);
  if (fd_ < 0) errno = err;
  return fd_ >= 0;
}

// Writes all of `text`; on a failure the file is closed, so that the next Put opens it anew.
bool TSBufOut::writeAll(std::string_view text) {
  if (WriteAll(fd_, text)) return true;
  close(fd_);
  fd_ = -1;
  return false;
}

bool TSBufOut::flush() {
  const bool ok = writeAll(buffer_);
  buffer_.clear();  // written, or lost as a failed write is
  return ok;
}

bool TSBufOut::Put(std::string_view text) {
  if (!Open()) return false;
  if (text.size() >= kBufferSize) return flush() && writeAll(text);  // a large text goes out as it is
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
