#include "shell/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/text_files.h"

namespace ambrel {

LineReader::LineReader(const std::string& path) : path_(path), buf_(std::size_t{1} << 20) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw FileError("Не удалось открыть файл " + path + " (" + std::strerror(errno) + ")");
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

LineReader::~LineReader() {
  if (fd_ >= 0) close(fd_);
}

// Moves what is left of the block to its front and reads more behind it; false at the end.
bool LineReader::fill() {
  if (eof_) return false;
  std::memmove(buf_.data(), buf_.data() + pos_, have_ - pos_);
  blockStart_ += pos_;
  have_ -= pos_;
  pos_ = 0;
  nl_ = nullptr;
  if (have_ == buf_.size()) buf_.resize(buf_.size() * 2);  // a line longer than a block
  for (;;) {
    const ssize_t got = read(fd_, buf_.data() + have_, buf_.size() - have_);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError("Не удалось прочитать файл " + path_ + " (" + std::strerror(errno) + ")");
    }
    if (got == 0) eof_ = true;
    have_ += static_cast<std::size_t>(got);
    return true;
  }
}

bool LineReader::next(std::string_view& line, std::uint64_t& offset) {
  for (;;) {
    const char* const begin = buf_.data();
    const char* const end = begin + have_;
    const char* p = begin + pos_;
    if (p < end) {
      if (!nl_ || nl_ < p) {
        nl_ = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!nl_) nl_ = end;
      }
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(nl_ - p)));
      const char* lineEnd = cr ? cr : nl_;
      // A line without its end in the block (or a CR whose LF may follow) waits for more.
      if (eof_ || (lineEnd + 1 < end)) {
        const char* next = cr && cr + 1 < nl_ ? cr + 1 : (nl_ < end ? nl_ + 1 : end);
        line = std::string_view(p, static_cast<std::size_t>(lineEnd - p));
        offset = blockStart_ + pos_;
        pos_ = static_cast<std::size_t>(next - begin);
        return true;
      }
    } else if (eof_) {
      return false;
    }
    if (!fill() && pos_ >= have_) return false;
  }
}

std::uint64_t CountLines(const std::string& path) {
  LineReader reader(path);
  std::uint64_t n = 0;
  std::string_view line;
  while (reader.next(line)) ++n;
  return n;
}

}  // namespace ambrel
