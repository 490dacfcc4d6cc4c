#pragma once
// What the three base builders (library CSV export, store XML feed, Open Library dumps) share:
// - the output, written under a temporary name made exclusively beside it (nobody can plant it
//   beforehand in a shared folder) and put in the output's place only when it is whole;
// - the run: the input's blocks read and converted on the cores (a text file in parts side by
//   side, a gzip dump inflated on a thread of its own) and written here in their order, the window
//   served between them, Stop ending it after the block in hand;
// - the captions of their progress labels, every 500 lines, and the ISBN statistics of their logs.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "basebuild/base_records.h"
#include "basebuild/sbuf_out.h"
#include "shell/engine.h"
#include "shell/line_reader.h"
#include "shell/ordered_work.h"

namespace ambrel {

class BaseOutput {
 public:
  // Makes the temporary file; throws FileError ("Не удалось записать файл " + outputPath and why),
  // also when the output is there but is no file (a device, a FIFO, a folder).
  explicit BaseOutput(std::string outputPath);
  // An output not put in place is removed with its temporary file.
  ~BaseOutput();
  BaseOutput(const BaseOutput&) = delete;
  BaseOutput& operator=(const BaseOutput&) = delete;

  const std::string& path() const { return outputPath_; }
  // Appends to the temporary file. A failed write is kept, and commit() reports it.
  void put(std::string_view text);
  // Throws as commit() would when a write has failed so far (a run need not go on in vain).
  void checkWritten();
  // For a builder that appends: the output's present bytes first, block by block through
  // `convert` (which may keep what it learns of the first block). Nothing when there is no output.
  void carryOver(const std::function<std::string_view(std::string_view block, std::string& scratch)>& convert);
  // Closes the temporary file and renames it over the output; throws FileError
  // ("Не удалось записать файл " + output + " (" + why + ")") when any of it failed.
  void commit();

 private:
  std::string outputPath_, temp_;
  TSBufOut out_;
  int error_ = 0;  // errno of the first failure
  bool committed_ = false;
};

// The status line of a conversion: " Работа с файлом <input>" while it reads one, and what became
// of the output when it ends, however it ends (written, written up to a Stop, or not changed),
// never the file it worked on.
class ConversionStatus {
 public:
  ConversionStatus(Engine& engine, std::string outputPath) : engine_(engine), output_(std::move(outputPath)) {}
  ~ConversionStatus();
  ConversionStatus(const ConversionStatus&) = delete;
  ConversionStatus& operator=(const ConversionStatus&) = delete;

  void working(const std::string& inputPath);
  void written() { written_ = true; }

 private:
  Engine& engine_;
  std::string output_;
  bool written_ = false;
};

// A conversion over blocks of the input: `next(Block&)` gives them (false at the end), `work(const
// Block&, Piece&)` turns each into a piece on the cores, `use(Piece&)` takes the pieces here in the
// order of the blocks. Stop ends the run after the block in hand (the blocks read ahead are dropped). False when
// stopped.
template <class Block, class Piece, class Next, class Work, class Use>
bool ConvertBlocks(Engine& engine, Next next, Work work, Use use) {
  RunInOrder<Block, Piece>([&](Block& block) { return !engine.StopFlag && next(block); }, work,
                           [&](Piece& piece) {
                             use(piece);
                             return !engine.StopFlag;
                           });
  return !engine.StopFlag;
}

// A conversion over the lines of a text file, read and converted in parts on the cores (LineParts):
// `work(std::string_view lines, Piece&)` turns the whole lines of a part into a piece, `use(Piece&,
// std::uint64_t bytes)` takes the pieces here in order, with how far into the file they reach.
// As ConvertBlocks otherwise; a read error (FileError) comes out of here.
template <class Piece, class Work, class Use>
bool ConvertLines(Engine& engine, const LineParts& parts, Work work, Use use) {
  struct Part {
    std::uint64_t index = 0;
  };
  struct Converted {
    std::vector<char> text;  // the part's bytes: kept from part to part, as the piece is
    Piece piece;
    std::uint64_t end = 0;
  };
  std::uint64_t next = 0;
  return ConvertBlocks<Part, Converted>(
      engine,
      [&](Part& part) {
        if (next >= parts.count()) return false;
        part.index = next++;
        return true;
      },
      [&](const Part& part, Converted& converted) {
        work(parts.read(part.index, converted.text), converted.piece);
        converted.end = parts.end(part.index);
      },
      [&](Converted& converted) { use(converted.piece, converted.end); });
}

// Calls `each(n)` for every multiple of 500 from `from` up to, not including, `to`: the line
// numbers a progress label shows as a block of lines passes.
void EveryFiveHundred(std::uint64_t from, std::uint64_t to, const std::function<void(std::uint64_t)>& each);

// The statistics that close a builder's log: `heading`, then the keys with and without an ISBN
// and those of 13, 10 and another number of characters.
void LogIsbnStatistics(UiHooks& hooks, OperationId log, std::string_view heading, std::uint64_t withIsbn,
                       std::uint64_t withoutIsbn, const IsbnCounters& counters);

}  // namespace ambrel
