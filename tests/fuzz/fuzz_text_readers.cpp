// The text readers: the whole-file splitter, the block reader (at block sizes down to one byte),
// the in-memory splitter and the line count must all see the same lines.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "shell/line_reader.h"
#include "shell/text_files.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::WriteInput("in.txt", bytes);

  std::vector<std::string> split;
  LineSplitter splitter(bytes);
  for (std::string_view line; splitter.next(line);) split.emplace_back(line);

  fuzz::Check(CountLines(path) == split.size(), "CountLines counts their lines");

  const std::size_t blockSize = size == 0 ? 0 : data[0] % 17;  // 0 too: it must still end
  std::vector<std::string> blocks;
  LineBlockReader blockReader(path, blockSize);
  TextBlock block;
  while (blockReader.next(block)) {
    LineSplitter inBlock(block.text());
    for (std::string_view line; inBlock.next(line);) blocks.emplace_back(line);
  }
  fuzz::Check(blocks == split, "LineBlockReader gives the same lines at any block size");

  // The text file rule: the same lines up to the first NUL byte.
  const std::vector<std::string> text = SplitTextLines(bytes);
  const std::size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) fuzz::Check(text == split, "SplitTextLines agrees without a NUL");
  return 0;
}
