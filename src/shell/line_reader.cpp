#include "shell/line_reader.h"

#include <algorithm>
#include <cstring>

#include "shell/byte_scan.h"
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
std::uint64_t CountLines(const std::string& path) {
  InputFile file(path);
  std::vector<char> buf(file.bufferSize(std::size_t{1} << 20));
  std::uint64_t ends = 0;
  char last = '\n';  // the last byte so far; a file without bytes has no line
  while (const std::size_t n = file.read(buf.data(), buf.size())) {
    // A CR that ended the previous block and an LF that starts this one are one line end.
    if (last == '\r' && buf[0] == '\n') --ends;
    ends += CountLineEnds(buf.data(), n);
    last = buf[n - 1];
  }
  return ends + (last != '\n' && last != '\r' ? 1 : 0);
}

}  // namespace ambrel
