#include "shell/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/text_files.h"

namespace ambrel {

namespace {

// 0x80 in every byte of the word that equals the byte b, 0 elsewhere (exact, no false hits).
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char b) {
  const std::uint64_t t = word ^ (0x0101010101010101ULL * b);
  return ~(((t & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | t | 0x7F7F7F7F7F7F7F7FULL);
}

// The first CR or LF in [p, end), or end; eight bytes at a time, as lines are short and a
// library call per line would cost more than the scan.
inline const char* FindLineEnd(const char* p, const char* end) {
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t hits = BytesEqual(word, '\n') | BytesEqual(word, '\r');
    if (hits) return p + __builtin_ctzll(hits) / 8;
    p += 8;
  }
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return p;
}

}  // namespace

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
      const char* lineEnd = FindLineEnd(p, end);
      // A line without its end in the block (or a CR whose LF may follow) waits for more.
      if (eof_ || lineEnd + 1 < end) {
        const char* next = lineEnd;
        if (next < end) next += (*next == '\r' && next + 1 < end && next[1] == '\n') ? 2 : 1;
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

// Lines end at LF, at CR LF and at a lone CR, so their number is the LFs plus the CRs that no LF
// follows, plus one for a last line without an end. Counted eight bytes at a time: this is a
// pass over the whole file that must cost about what `wc -l` costs.
std::uint64_t CountLines(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError("Не удалось открыть файл " + path + " (" + std::strerror(errno) + ")");
  std::vector<char> buf(std::size_t{1} << 20);
  std::uint64_t lf = 0, loneCr = 0;
  char last = '\n';  // the last byte so far; a file without bytes has no line
  bool pendingCr = false;  // the previous block ended with a CR
  for (;;) {
    const ssize_t got = read(fd, buf.data(), buf.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      close(fd);
      throw FileError("Не удалось прочитать файл " + path + " (" + std::strerror(err) + ")");
    }
    if (got == 0) break;
    const std::size_t n = static_cast<std::size_t>(got);
    const char* p = buf.data();
    if (pendingCr && p[0] != '\n') ++loneCr;
    std::size_t i = 0;
    std::uint64_t carryCr = 0;  // a CR in the top byte of the previous word
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      const std::uint64_t lfs = BytesEqual(word, '\n'), crs = BytesEqual(word, '\r');
      lf += static_cast<std::uint64_t>(__builtin_popcountll(lfs));
      // A CR is lone unless the next byte is an LF: the LF mask moved down one byte says so.
      const std::uint64_t crlf = crs & (lfs >> 8);
      loneCr += static_cast<std::uint64_t>(__builtin_popcountll(crs & ~crlf & 0x0080808080808080ULL));
      if (carryCr && !(lfs & 0x80)) ++loneCr;
      carryCr = crs & 0x8000000000000000ULL;
    }
    // The CR of the last word's top byte (if any) and the tail, byte by byte.
    bool prevCr = carryCr != 0;
    for (; i < n; ++i) {
      if (prevCr && p[i] != '\n') ++loneCr;
      lf += p[i] == '\n';
      prevCr = p[i] == '\r';
    }
    pendingCr = prevCr;
    last = p[n - 1];
  }
  close(fd);
  if (pendingCr) ++loneCr;
  return lf + loneCr + (last != '\n' && last != '\r' ? 1 : 0);
}

}  // namespace ambrel
