#pragma once
// Reads a text file line by line in large blocks: lines end at LF, CR LF or a lone CR, and a
// line is handed out as a view into the block (valid until the next call). One pass over the
// file, one block in memory, whatever the file's size.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

class LineReader {
 public:
  // Throws FileError when the file cannot be opened.
  explicit LineReader(const std::string& path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line and where it starts in the file; false at the end. Throws FileError on a read
  // error.
  bool next(std::string_view& line, std::uint64_t& offset);
  bool next(std::string_view& line) {
    std::uint64_t offset;
    return next(line, offset);
  }

  // Where the current block starts in the file, and the block, for callers that keep places.
  const char* block() const { return buf_.data(); }
  std::uint64_t blockStart() const { return blockStart_; }

  int fd() const { return fd_; }

 private:
  bool fill();

  std::string path_;
  int fd_ = -1;
  std::vector<char> buf_;
  std::size_t pos_ = 0, have_ = 0;
  std::uint64_t blockStart_ = 0;
  bool eof_ = false;
};

// Number of lines of a file by the same rule.
std::uint64_t CountLines(const std::string& path);

}  // namespace ambrel
