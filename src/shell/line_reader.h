#pragma once
// Reading text files by lines: lines end at LF, CR LF or a lone CR. Large files are read in
// blocks of whole lines, one pass over the file, a few blocks in memory whatever its size.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/text_files.h"

namespace ambrel {

// The lines of a text in memory, its end standing for the end of a file.
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
  bool next(std::string_view& line);

 private:
  const char* p_;
  const char* end_;
};

// Text read from a file into a buffer of its own, which is kept when the block is filled anew.
class TextBlock {
 public:
  std::string_view text() const { return {data_.get(), size_}; }

 private:
  friend class LineBlockReader;
  void reserve(std::size_t capacity);  // keeps the text

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// Reads a file in blocks of whole lines (by the same rule; a line longer than a block makes the
// block longer), each into a block of its own, so that other threads can work on the blocks
// while the next is read. A block's lines are taken with LineSplitter.
class LineBlockReader {
 public:
  // Throws FileError when the file cannot be opened.
  explicit LineBlockReader(const std::string& path, std::size_t blockSize = std::size_t{1} << 20);

  // The next block into `block` (what it held is replaced); false at the end. Throws FileError
  // on a read error.
  bool next(TextBlock& block);

 private:
  InputFile file_;
  std::size_t blockSize_;
  std::string carry_;  // the start of a line that the previous read cut
  bool eof_ = false;
};

// The lines of a file in parts that threads read side by side (readAt): part k holds the whole
// lines that start in its bytes [k * partSize, (k + 1) * partSize), by the same rule. Together
// the parts hold every line of the file once, in order; a part may hold none (a line that
// started before it runs through it). The file is read up to the size it had when opened.
class LineParts {
 public:
  // Throws FileError when the file cannot be opened.
  explicit LineParts(const std::string& path, std::size_t partSize = std::size_t{1} << 20);

  std::uint64_t size() const { return size_; }
  std::uint64_t count() const { return (size_ + partSize_ - 1) / partSize_; }
  // Where part k's bytes end (for a progress in bytes).
  std::uint64_t end(std::uint64_t part) const { return std::min(size_, (part + 1) * partSize_); }
  // The lines of part k, read into `buf` (reused): a view into it. Throws FileError.
  std::string_view read(std::uint64_t part, std::vector<char>& buf) const;

 private:
  InputFile file_;
  std::uint64_t size_;
  std::size_t partSize_;
};

// Number of lines of a file by the same rule.
std::uint64_t CountLines(const std::string& path);

}  // namespace ambrel
