#include "basebuild/gzip_lines.h"

#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shell/errors.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

constexpr std::size_t kBlockText = 4u << 20;  // what a block holds before its cut to whole lines
constexpr std::size_t kReadSize = 1u << 20;
constexpr std::size_t kBlocksAhead = 3;

}  // namespace

GzipLineReader::GzipLineReader(const std::string& path) : path_(path) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = fd_ < 0 ? errno : EINVAL;
    if (fd_ >= 0) close(fd_);
    throw FileError("Не удалось открыть файл " + path + " (" + FileErrorText(err) + ")");
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  fileSize_ = static_cast<std::uint64_t>(st.st_size);
  thread_ = std::thread([this] { run(); });
}

GzipLineReader::~GzipLineReader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  close(fd_);
}

bool GzipLineReader::next(LineBlock& block) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
  if (ready_.empty()) return false;
  std::swap(block, ready_.front());
  spare_.push_back(std::move(ready_.front()));
  ready_.pop_front();
  changed_.notify_all();
  return true;
}

void GzipLineReader::run() {
  std::vector<std::uint8_t> in(kReadSize);
  std::size_t inAvail = 0, inPos = 0;
  std::uint64_t readSoFar = 0;
  bool eof = false;
  // At least `need` compressed bytes at inPos (what is left moved to the front first); false when
  // the file ends before.
  auto fill = [&](std::size_t need = 1) -> bool {
    while (inAvail - inPos < need) {
      if (eof) return false;
      std::memmove(in.data(), in.data() + inPos, inAvail - inPos);
      inAvail -= inPos;
      inPos = 0;
      ssize_t n;
      do n = read(fd_, in.data() + inAvail, in.size() - inAvail);
      while (n < 0 && errno == EINTR);
      if (n < 0) throw FileError("Не удалось прочитать файл " + path_ + " (" + FileErrorText(errno) + ")");
      inAvail += static_cast<std::size_t>(n);
      readSoFar += static_cast<std::uint64_t>(n);
      eof = n == 0;
    }
    return true;
  };

  std::string failure;
  try {
    const bool gzip = fill(2) && in[0] == 0x1F && in[1] == 0x8B;
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP;
    bool streamDone = false;  // the last member ended and nothing follows

    std::string carry;      // the start of a line the last block could not end
    bool skipping = false;  // inside a line too long to keep
    std::uint64_t lines = 0;
    std::vector<std::uint64_t> overlong;
    std::size_t want = kBlockText;

    // Up to `room` bytes of the file's text into `out`; 0 at its end.
    auto produce = [&](char* out, std::size_t room) -> std::size_t {
      if (!gzip) {
        if (!fill()) return 0;
        const std::size_t n = std::min(room, inAvail - inPos);
        std::memcpy(out, in.data() + inPos, n);
        inPos += n;
        return n;
      }
      while (!streamDone) {
        if (state->block_state == ISAL_BLOCK_FINISH) {
          // A member ended: another may follow (anything else after it is ignored, as gzip does).
          if (!fill(2) || in[inPos] != 0x1F || in[inPos + 1] != 0x8B) {
            streamDone = true;
            break;
          }
          isal_inflate_reset(state.get());
          state->crc_flag = ISAL_GZIP;
        }
        if (inPos == inAvail && !fill()) throw Error("архив gzip обрезан: файл кончился раньше потока");
        state->next_in = in.data() + inPos;
        state->avail_in = static_cast<std::uint32_t>(inAvail - inPos);
        state->next_out = reinterpret_cast<std::uint8_t*>(out);
        state->avail_out = static_cast<std::uint32_t>(room);
        const int ret = isal_inflate(state.get());
        inPos = inAvail - state->avail_in;
        if (ret < 0) throw Error("архив gzip повреждён (igzip: " + std::to_string(ret) + ")");
        const std::size_t n = room - state->avail_out;
        if (n > 0) return n;
      }
      return 0;
    };

    for (bool end = false; !end;) {
      LineBlock block;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready_.size() < kBlocksAhead || stopping_; });
        if (stopping_) return;
        if (!spare_.empty()) {
          block = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      block.overlong.clear();
      block.size = 0;
      block.bytes.resize(std::max(want, carry.size()) + kLineBlockPadding);
      std::memcpy(block.bytes.data(), carry.data(), carry.size());
      block.size = carry.size();
      carry.clear();
      std::size_t cut = 0;  // the text's end at its last line break
      while (true) {
        const std::size_t room = block.bytes.size() - kLineBlockPadding - block.size;
        const std::size_t n = room == 0 ? 0 : produce(block.bytes.data() + block.size, room);
        if (n == 0 && room != 0) {  // the end of the text
          end = true;
          if (skipping) {
            ++lines;  // a too long last line
            block.size = 0;
          } else if (block.size > 0 && block.bytes[block.size - 1] != '\n') {
            block.bytes[block.size++] = '\n';  // a last line without its break (there is room: n was 0)
          }
          cut = block.size;
          break;
        }
        const std::size_t from = block.size;
        block.size += n;
        if (skipping) {
          const char* nl = static_cast<const char*>(std::memchr(block.bytes.data() + from, '\n', block.size - from));
          if (nl == nullptr) {
            block.size = from;  // still inside the long line: dropped
            continue;
          }
          const std::size_t after = static_cast<std::size_t>(nl - block.bytes.data()) + 1;
          std::memmove(block.bytes.data() + from, block.bytes.data() + after, block.size - after);
          block.size -= after - from;
          skipping = false;
          ++lines;
        }
        if (block.size < block.bytes.size() - kLineBlockPadding) continue;
        // Full: cut after its last line break.
        const char* text = block.bytes.data();
        std::size_t last = block.size;
        while (last > 0 && text[last - 1] != '\n') --last;
        if (last > 0) {
          cut = last;
          break;
        }
        if (block.size >= kLongestLine) {  // one line fills it: pass over the rest of that line
          overlong.push_back(lines + 1);
          skipping = true;
          block.size = 0;
          continue;
        }
        block.bytes.resize(block.bytes.size() * 2);  // a long line: more room for it
      }
      carry.assign(block.bytes.data() + cut, block.size - cut);
      block.size = cut;
      block.firstLine = lines + 1;
      lines += static_cast<std::uint64_t>(std::count(block.bytes.data(), block.bytes.data() + block.size, '\n'));
      block.fileBytes = readSoFar - (inAvail - inPos);
      block.overlong.swap(overlong);
      overlong.clear();
      std::fill_n(block.bytes.data() + block.size, kLineBlockPadding, '\0');
      if (block.size == 0 && block.overlong.empty() && end) break;
      std::lock_guard lock(mutex_);
      ready_.push_back(std::move(block));
      changed_.notify_all();
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  std::lock_guard lock(mutex_);
  failure_ = failure;
  finished_ = true;
  changed_.notify_all();
}

}  // namespace ambrel
