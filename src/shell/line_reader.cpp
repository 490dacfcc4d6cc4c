#include "shell/line_reader.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <limits>
#include <vector>

#include "shell/byte_scan.h"
#include "shell/cpu_count.h"
#include "shell/text_files.h"

namespace ambrel {

namespace {

// The first CR or LF in [p, end), or end.
inline const char* FindLineEnd(const char* p, const char* end) { return FindEitherByte(p, end, '\n', '\r'); }

}  // namespace

bool LineSplitter::next(std::string_view& line) {
  if (p_ >= end_) return false;
  const char* lineEnd = FindLineEnd(p_, end_);
  line = std::string_view(p_, static_cast<std::size_t>(lineEnd - p_));
  if (lineEnd < end_) lineEnd += (*lineEnd == '\r' && lineEnd + 1 < end_ && lineEnd[1] == '\n') ? 2 : 1;
  p_ = lineEnd;
  return true;
}

LineBlockReader::LineBlockReader(const std::string& path, std::size_t blockSize)
    // A block of 0 bytes would never end; one larger than the file would only cost memory.
    : file_(path), blockSize_(std::max<std::size_t>(file_.bufferSize(blockSize), 1)) {}

void TextBlock::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  capacity = std::max(capacity, capacity_ * 2);
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

bool LineBlockReader::next(TextBlock& block) {
  block.reserve(carry_.size() + blockSize_);
  if (!carry_.empty()) std::memcpy(block.data_.get(), carry_.data(), carry_.size());
  block.size_ = carry_.size();
  carry_.clear();
  std::size_t want = blockSize_;
  for (;;) {
    // Read until the block has `want` more bytes or the file ends.
    block.reserve(block.size_ + want);
    while (!eof_ && want > 0) {
      const std::size_t got = file_.read(block.data_.get() + block.size_, want);
      eof_ = got == 0;
      block.size_ += got;
      want -= got;
    }
    if (eof_) return block.size_ > 0;
    // The block ends after its last LF; without one, after its last CR that is not its last
    // byte (an LF may follow that one). The rest starts the next block.
    const std::string_view text = block.text();
    std::size_t cut = text.rfind('\n');
    if (cut == std::string_view::npos && text.size() > 1) cut = text.rfind('\r', text.size() - 2);
    if (cut != std::string_view::npos) {
      carry_.assign(text.substr(cut + 1));
      block.size_ = cut + 1;
      return true;
    }
    want = block.size_;  // one line longer than the block so far: read as much again
  }
}

namespace {

// LFs plus CRs less CR LF pairs among the n bytes at p (a pair needs both bytes there).
std::uint64_t CountLineEnds(const char* p, std::size_t n) {
  std::uint64_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step, each lane counting up to 255 steps before it is summed.
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
  while (i + 17 <= n) {
    __m128i lanes = zero;
    for (int steps = 0; steps < 255 && i + 17 <= n; ++steps, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      const __m128i isCr = _mm_cmpeq_epi8(v, cr);
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, lf), isCr);    // -1 for each LF or CR
      const __m128i pairs = _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lf));  // -1 for each CR of a CR LF
      lanes = _mm_add_epi8(_mm_sub_epi8(lanes, ends), pairs);
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '\n') {
      ++count;
    } else if (p[i] == '\r') {
      count += i + 1 < n && p[i + 1] == '\n' ? 0 : 1;
    }
  }
  return count;
}

}  // namespace

// Lines end at LF, at CR LF and at a lone CR, so their number is the LFs plus the CRs that no LF
// follows, plus one for a last line without an end. This is a pass over the whole file that must
// cost about what `wc -l` costs.
LineParts::LineParts(const std::string& path, std::size_t partSize)
    : file_(path), size_(file_.size()), partSize_(std::max<std::size_t>(partSize, 1)) {}

std::string_view LineParts::read(std::uint64_t part, std::vector<char>& buf) const {
  const std::uint64_t start = part * partSize_, end = this->end(part);
  if (start >= end) return {};
  // From the byte before the part on: it tells whether a line starts where the part does.
  const std::uint64_t from = start == 0 ? 0 : start - 1;
  std::uint64_t limit = size_;  // less when the file got shorter meanwhile
  std::size_t have = 0;         // bytes of the file from `from` on in buf
  // More of the file into buf, up to offset `upto` at least (4 KiB at least); false at its end.
  auto more = [&](std::uint64_t upto) {
    const std::uint64_t at = from + have;
    if (at >= limit) return false;
    const std::size_t want =
        static_cast<std::size_t>(std::min(limit, std::max(upto, at + (std::uint64_t{1} << 12))) - at);
    if (buf.size() < have + want) buf.resize(have + want);
    const std::size_t got = file_.readAt(at, buf.data() + have, want);
    if (got == 0) {
      limit = at;
      return false;
    }
    have += got;
    return true;
  };
  // The first offset at or after x where a line starts (0 for 0), or the end of the file; `stop`
  // when no line ends before it. A part asks for its first line only within its own bytes, so a
  // line of megabytes (a feed on one line) is read by the part it starts in alone, not by every
  // part it runs through.
  auto lineStart = [&](std::uint64_t x, std::uint64_t stop) -> std::uint64_t {
    if (x == 0) return 0;
    std::uint64_t q = x - 1;  // where to look for the line end a line starts after
    for (;;) {
      if (q >= stop) return stop;
      if (q >= from + have && !more(q + 1)) return limit;
      const char* b = buf.data();
      const char* e = b + static_cast<std::size_t>(std::min<std::uint64_t>(have, stop - from));
      const char* hit = FindLineEnd(b + (q - from), e);
      if (hit == e) {
        q = from + static_cast<std::uint64_t>(e - b);
        continue;
      }
      q = from + static_cast<std::uint64_t>(hit - b);
      if (*hit == '\n') return q + 1;
      // A CR: the line starts after it, or after the LF that makes a CR LF with it.
      if (q + 1 >= from + have && !more(q + 2)) return limit;
      return buf[static_cast<std::size_t>(q + 1 - from)] == '\n' ? q + 2 : q + 1;
    }
  };
  (void)more(end + 1);
  const std::uint64_t first = lineStart(start, end);
  if (first >= end) return {};  // every byte of the part belongs to a line that started before it
  const std::uint64_t last = lineStart(end, std::numeric_limits<std::uint64_t>::max());
  if (first >= last) return {};
  return {buf.data() + (first - from), static_cast<std::size_t>(last - first)};
}

namespace {

// The line ends of `size` bytes from `start` on, and the first and last of them.
struct RangeCount {
  std::uint64_t ends = 0;
  char first = '\0', last = '\n';  // `last` as for a range without bytes
  bool any = false;
};

RangeCount CountRange(const std::string& path, std::uint64_t start, std::uint64_t size) {
  InputFile file(path);
  file.seek(start);
  std::vector<char> buf(static_cast<std::size_t>(std::min<std::uint64_t>(size, std::uint64_t{1} << 20)) + 1);
  RangeCount r;
  for (std::uint64_t left = size; left > 0;) {
    const std::size_t n = file.read(buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size())));
    if (n == 0) break;  // the file got shorter meanwhile
    if (!r.any) r.first = buf[0];
    // A CR that ended the previous read and an LF that starts this one are one line end.
    if (r.any && r.last == '\r' && buf[0] == '\n') --r.ends;
    r.ends += CountLineEnds(buf.data(), n);
    r.last = buf[n - 1];
    r.any = true;
    left -= n;
  }
  return r;
}

}  // namespace

std::uint64_t CountLines(const std::string& path) {
  // A large file is counted in parts side by side: the count is one pass over the file that a
  // converter makes before its own, and the copy out of the page cache is most of it.
  constexpr std::uint64_t kPart = std::uint64_t{16} << 20;
  const std::uint64_t size = InputFile(path).size();
  const unsigned parts =
      static_cast<unsigned>(std::clamp<std::uint64_t>(size / kPart, 1, std::clamp(UsableCpuCount(), 1u, 8u)));
  std::vector<std::future<RangeCount>> counts;
  for (unsigned i = 0; i < parts; ++i) {
    const std::uint64_t start = size / parts * i, end = i + 1 == parts ? size : size / parts * (i + 1);
    counts.push_back(
        std::async(parts == 1 ? std::launch::deferred : std::launch::async, CountRange, path, start, end - start));
  }
  std::uint64_t ends = 0;
  char last = '\n';  // the last byte so far; a file without bytes has no line
  for (auto& future : counts) {
    const RangeCount r = future.get();
    if (!r.any) continue;
    if (last == '\r' && r.first == '\n') --ends;  // a CR LF across two parts
    ends += r.ends;
    last = r.last;
  }
  return ends + (last != '\n' && last != '\r' ? 1 : 0);
}

}  // namespace ambrel
