#pragma once
// A gzip file (or a plain one) read as blocks of whole lines, inflated with ISA-L's igzip on a
// thread of its own while the caller works on the blocks before. For dumps of many gigabytes:
// memory stays a few blocks whatever the file's size. Concatenated gzip members are one stream.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "basebuild/read_ahead.h"

namespace ambrel {

// Bytes after a block's text that a parser may read (simdjson reads up to 64 past the end).
inline constexpr std::size_t kLineBlockPadding = 64;
// A line longer than this is not kept: it is counted as cut and passed over.
inline constexpr std::size_t kLongestLine = 16u << 20;

struct LineBlock {
  std::vector<char> bytes;              // the text, then kLineBlockPadding bytes
  std::size_t size = 0;                 // of the text: whole lines, each ending in "\n"
  std::uint64_t firstLine = 0;          // the number (from 1) of its first line in the file
  std::uint64_t fileBytes = 0;          // how far into the file (compressed) the reading was
  std::vector<std::uint64_t> overlong;  // numbers of the lines before it that were too long
  std::string_view text() const { return {bytes.data(), size}; }
};

class GzipLineReader {
 public:
  // Opens the file (throws FileError) and starts inflating.
  explicit GzipLineReader(const std::string& path);
  ~GzipLineReader();
  GzipLineReader(const GzipLineReader&) = delete;
  GzipLineReader& operator=(const GzipLineReader&) = delete;

  // The next block into `block` (its buffer reused); false at the end or after a failure, which
  // failure() then names (a damaged or cut gzip stream, a read error).
  bool next(LineBlock& block);
  const std::string& failure() const { return failure_; }
  std::uint64_t fileSize() const { return fileSize_; }

 private:
  struct Source;  // the file's bytes, its text and its lines, on the reader's thread
  bool read(LineBlock& block);

  std::string path_;
  int fd_ = -1;
  std::uint64_t fileSize_ = 0;
  std::string failure_;
  std::unique_ptr<Source> source_;
  std::unique_ptr<ReadAhead<LineBlock>> ahead_;  // last: its thread reads through the members above
};

}  // namespace ambrel
