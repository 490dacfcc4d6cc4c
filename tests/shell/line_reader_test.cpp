#include <gtest/gtest.h>

#include <random>

#include "shell/line_reader.h"
#include "shell/text_files.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

// The lines of a file read in blocks of `blockSize` and split in each block.
std::vector<std::string> ReadAllInBlocks(const std::string& path, std::size_t blockSize = std::size_t{1} << 20) {
  LineBlockReader reader(path, blockSize);
  std::vector<std::string> lines;
  TextBlock block;
  while (reader.next(block)) {
    LineSplitter split(block.text());
    for (std::string_view line; split.next(line);) lines.emplace_back(line);
  }
  return lines;
}

// The same read in parts of `partSize` (as threads read them, here one after another); each part
// must end where a line ends.
std::vector<std::string> ReadAllInParts(const std::string& path, std::size_t partSize = std::size_t{1} << 20) {
  LineParts parts(path, partSize);
  std::vector<std::string> lines;
  std::vector<char> buf;
  std::string joined;
  for (std::uint64_t k = 0; k < parts.count(); ++k) {
    const std::string_view text = parts.read(k, buf);
    joined += text;
    LineSplitter split(text);
    for (std::string_view line; split.next(line);) lines.emplace_back(line);
  }
  EXPECT_EQ(joined, ReadFileBytes(path)) << "the parts tile the file";
  return lines;
}

TEST(LineBlockReader, LinesEndAtLfCrLfOrALoneCrAndTheCountAgrees) {
  test::TempDir dir;
  const std::string path = dir.file("t.txt");
  // Every mix of line ends, also across the sixteen-byte steps of the scans and the blocks of
  // the block reader (down to blocks shorter than a line or than a CR LF).
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % (round < 1980 ? 100 : 10000));
    for (int i = 0; i < length; ++i) text += "ab\r\n"[rng() % 4];
    test::WriteBytes(path, text);
    const auto lines = ReadAllInBlocks(path);
    EXPECT_EQ(lines, SplitTextLines(text)) << testing::PrintToString(text);
    EXPECT_EQ(CountLines(path), lines.size()) << testing::PrintToString(text);
    EXPECT_EQ(ReadAllInBlocks(path, 1 + rng() % 8), lines) << testing::PrintToString(text);
    EXPECT_EQ(ReadAllInParts(path, 1 + rng() % 8), lines) << testing::PrintToString(text);
    EXPECT_EQ(ReadAllInParts(path, 1 + rng() % 64), lines) << testing::PrintToString(text);
  }
  // A line across the reader's blocks, and a CR LF split between two blocks.
  const std::string longLine(3 << 20, 'x');
  test::WriteBytes(path, "a\r\n" + longLine + "\r\n" + std::string((1 << 20) - 4, 'y') + "\r\nz");
  const auto lines = ReadAllInBlocks(path);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], longLine);
  EXPECT_EQ(lines[3], "z");
  EXPECT_EQ(CountLines(path), 4u);
  EXPECT_EQ(ReadAllInBlocks(path, 1 << 20), lines);
  EXPECT_EQ(ReadAllInBlocks(path, 0), lines) << "a block of no bytes still reads the file";
  EXPECT_EQ(ReadAllInParts(path), lines) << "a line across parts belongs to the part it starts in";
  EXPECT_EQ(ReadAllInParts(path, (1 << 20) - 1), lines);
  EXPECT_THROW(LineBlockReader(dir.file("missing")), FileError);
  EXPECT_THROW(LineParts(dir.file("missing")), FileError);

  // One line of 8 MiB (a feed written on one line) in parts of 64 KiB: the part it starts in holds
  // it; every other part reads no more than its own bytes and a little, not the rest of the line.
  test::WriteBytes(path, "a\n" + std::string(8u << 20, 'x') + "\nb\n");
  {
    LineParts parts(path, 64u << 10);
    std::size_t largestOther = 0;
    for (std::uint64_t k = 0; k < parts.count(); ++k) {
      std::vector<char> own;
      const std::string_view text = parts.read(k, own);
      if (k == 0) {
        EXPECT_EQ(text.size(), 2u + (8u << 20) + 1);
      } else {
        largestOther = std::max(largestOther, own.size());
      }
    }
    EXPECT_LE(largestOther, (64u << 10) + (8u << 10)) << "a part read past the line it does not own";
  }
  EXPECT_EQ(ReadAllInParts(path, 64u << 10), (std::vector<std::string>{"a", std::string(8u << 20, 'x'), "b"}));

  // A file large enough to be counted in parts side by side, a CR LF across the middle of it
  // (where two parts meet), lone CRs and a last line without its end.
  std::string large(40u << 20, 'x');
  for (std::size_t i = 100; i < large.size(); i += 1000) large[i] = (i / 1000) % 3 ? '\n' : '\r';
  large[large.size() / 2 - 1] = '\r';
  large[large.size() / 2] = '\n';
  test::WriteBytes(path, large);
  EXPECT_EQ(CountLines(path), SplitTextLines(large).size());
}

}  // namespace
}  // namespace ambrel
