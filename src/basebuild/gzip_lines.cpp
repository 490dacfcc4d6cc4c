#include "basebuild/gzip_lines.h"

#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/shared_folder.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

constexpr std::size_t kBlockText = 4u << 20;  // what a block holds before its cut to whole lines
constexpr std::size_t kReadSize = 1u << 20;
constexpr std::size_t kBlocksAhead = 3;

// The file's bytes, read in pieces of kReadSize; what is not used yet is kept at the front.
class RawInput {
 public:
  RawInput(int fd, const std::string& path) : fd_(fd), path_(path), in_(kReadSize) {}

  // At least `need` bytes to use (what is left moved to the front first); false when the file
  // ends before.
  bool fill(std::size_t need = 1) {
    while (size_ - pos_ < need) {
      if (eof_) return false;
      std::memmove(in_.data(), in_.data() + pos_, size_ - pos_);
      size_ -= pos_;
      pos_ = 0;
      ssize_t n;
      do n = read(fd_, in_.data() + size_, in_.size() - size_);
      while (n < 0 && errno == EINTR);
      if (n < 0) throw FileError(TrArgs("Не удалось прочитать файл %1 (%2)", {path_, FileErrorText(errno)}));
      size_ += static_cast<std::size_t>(n);
      readSoFar_ += static_cast<std::uint64_t>(n);
      eof_ = n == 0;
    }
    return true;
  }
  std::uint8_t* data() { return in_.data() + pos_; }
  std::size_t available() const { return size_ - pos_; }
  void use(std::size_t n) { pos_ += n; }
  // How far into the file the bytes used so far reach.
  std::uint64_t used() const { return readSoFar_ - available(); }

 private:
  const int fd_;
  const std::string& path_;
  std::vector<std::uint8_t> in_;
  std::size_t size_ = 0, pos_ = 0;
  std::uint64_t readSoFar_ = 0;
  bool eof_ = false;
};

// The file's text: a plain file as it is, a gzip file inflated member after member (anything
// after the last member that is not another one is ignored, as gzip does).
class TextStream {
 public:
  explicit TextStream(RawInput& in) : in_(in) {
    gzip_ = in_.fill(2) && in_.data()[0] == 0x1F && in_.data()[1] == 0x8B;
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP;
  }

  // Up to `room` bytes of text into `out`; 0 at its end. Throws Error for a damaged or cut stream.
  std::size_t produce(char* out, std::size_t room) {
    if (!gzip_) {
      if (!in_.fill()) return 0;
      const std::size_t n = std::min(room, in_.available());
      std::memcpy(out, in_.data(), n);
      in_.use(n);
      return n;
    }
    while (!done_) {
      if (state_->block_state == ISAL_BLOCK_FINISH && !nextMember()) break;
      if (in_.available() == 0 && !in_.fill())
        throw Error(std::string(Tr("архив gzip обрезан: файл кончился раньше потока")));
      state_->next_in = in_.data();
      state_->avail_in = static_cast<std::uint32_t>(in_.available());
      state_->next_out = reinterpret_cast<std::uint8_t*>(out);
      state_->avail_out = static_cast<std::uint32_t>(room);
      const int ret = isal_inflate(state_.get());
      in_.use(in_.available() - state_->avail_in);
      if (ret < 0) throw Error(TrArgs("архив gzip повреждён (igzip: %1)", {std::to_string(ret)}));
      if (const std::size_t n = room - state_->avail_out; n > 0) return n;
    }
    return 0;
  }

 private:
  // After a member's end: true when another member follows (the inflater is ready for it).
  bool nextMember() {
    if (!in_.fill(2) || in_.data()[0] != 0x1F || in_.data()[1] != 0x8B) {
      done_ = true;
      return false;
    }
    isal_inflate_reset(state_.get());
    state_->crc_flag = ISAL_GZIP;
    return true;
  }

  RawInput& in_;
  bool gzip_ = false, done_ = false;
  std::unique_ptr<inflate_state> state_ = std::make_unique<inflate_state>();
};

// The text cut into blocks of whole lines; a line longer than kLongestLine is passed over and
// its number noted in the block after it.
class LineCutter {
 public:
  explicit LineCutter(TextStream& text) : text_(text) {}

  // The next lines into `block` (its buffer reused); ended() tells whether the text is used up.
  void next(LineBlock& block) {
    block.overlong.clear();
    block.bytes.resize(std::max(kBlockText, carry_.size()) + kLineBlockPadding);
    std::memcpy(block.bytes.data(), carry_.data(), carry_.size());
    block.size = carry_.size();
    carry_.clear();
    const std::size_t cut = readLines(block);
    carry_.assign(block.bytes.data() + cut, block.size - cut);
    block.size = cut;
    block.firstLine = lines_ + 1;
    lines_ += static_cast<std::uint64_t>(std::count(block.bytes.data(), block.bytes.data() + block.size, '\n'));
    block.overlong.swap(overlong_);
    overlong_.clear();
    std::fill_n(block.bytes.data() + block.size, kLineBlockPadding, '\0');
  }
  bool ended() const { return ended_; }

 private:
  static std::size_t Capacity(const LineBlock& block) { return block.bytes.size() - kLineBlockPadding; }

  // Text into the block until it is full and holds a line break, or the text ends; where its
  // whole lines end.
  std::size_t readLines(LineBlock& block) {
    while (true) {
      const std::size_t room = Capacity(block) - block.size;
      const std::size_t n = room == 0 ? 0 : text_.produce(block.bytes.data() + block.size, room);
      if (n == 0 && room != 0) return endOfText(block);
      const std::size_t from = block.size;
      block.size += n;
      if (skipping_ && !leaveLongLine(block, from)) continue;
      if (block.size < Capacity(block)) continue;
      std::size_t last = block.size;  // full: cut after its last line break
      while (last > 0 && block.bytes[last - 1] != '\n') --last;
      if (last > 0) return last;
      if (block.size >= kLongestLine) {  // one line fills it: pass over the rest of that line
        overlong_.push_back(lines_ + 1);
        skipping_ = true;
        block.size = 0;
        continue;
      }
      block.bytes.resize(block.bytes.size() * 2);  // a long line: more room for it
    }
  }

  // The text that came in at `from` while passing over a long line: false while still inside it
  // (dropped), true once its end is passed (what follows it moved to `from`).
  bool leaveLongLine(LineBlock& block, std::size_t from) {
    const char* nl = static_cast<const char*>(std::memchr(block.bytes.data() + from, '\n', block.size - from));
    if (nl == nullptr) {
      block.size = from;
      return false;
    }
    const std::size_t after = static_cast<std::size_t>(nl - block.bytes.data()) + 1;
    std::memmove(block.bytes.data() + from, block.bytes.data() + after, block.size - after);
    block.size -= after - from;
    skipping_ = false;
    ++lines_;
    return true;
  }

  // The text ended: the block keeps all it holds, a last line given its break.
  std::size_t endOfText(LineBlock& block) {
    ended_ = true;
    if (skipping_) {
      ++lines_;  // a too long last line
      block.size = 0;
    } else if (block.size > 0 && block.bytes[block.size - 1] != '\n') {
      block.bytes[block.size++] = '\n';  // there is room: the text ended before the block was full
    }
    return block.size;
  }

  TextStream& text_;
  std::string carry_;      // the start of a line the last block could not end
  bool skipping_ = false;  // inside a line too long to keep
  bool ended_ = false;
  std::uint64_t lines_ = 0;
  std::vector<std::uint64_t> overlong_;
};

}  // namespace

struct GzipLineReader::Source {
  Source(int fd, const std::string& path) : in(fd, path), text(in), lines(text) {}
  RawInput in;
  TextStream text;
  LineCutter lines;
};

GzipLineReader::GzipLineReader(const std::string& path) : path_(path) {
  int err = 0;
  fd_ = OpenForReading(path, err, Follow::UserNamed);  // the dump the user named; a regular file
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) {
    if (fd_ >= 0) {
      err = errno;
      close(fd_);
    }
    throw FileError(TrArgs("Не удалось открыть файл %1 (%2)", {path, FileErrorText(err)}));
  }
  fileSize_ = static_cast<std::uint64_t>(st.st_size);
  ahead_ = std::make_unique<ReadAhead<LineBlock>>([this](LineBlock& block) { return read(block); }, kBlocksAhead);
}

GzipLineReader::~GzipLineReader() {
  ahead_.reset();  // the reader's thread ends before what it reads through goes
  close(fd_);
}

bool GzipLineReader::next(LineBlock& block) {
  try {
    return ahead_->next(block);
  } catch (const std::exception& e) {
    failure_ = e.what();
    return false;
  }
}

// On the reader's thread: the next block of whole lines; false at the end of the text.
bool GzipLineReader::read(LineBlock& block) {
  if (!source_) source_ = std::make_unique<Source>(fd_, path_);  // its first read here, not in the constructor
  LineCutter& lines = source_->lines;
  if (lines.ended()) return false;
  lines.next(block);
  block.fileBytes = source_->in.used();
  return !(block.size == 0 && block.overlong.empty() && lines.ended());
}

}  // namespace ambrel
