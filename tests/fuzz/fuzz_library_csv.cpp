// The library CSV export: every line through the splitter and the value helpers, then the whole
// input through the converter, into base records and into MySQL load rows.
#include <cstddef>
#include <cstdint>

#include "basebuild/base_records.h"
#include "basebuild/library_csv.h"
#include "fuzz_support.h"
#include "shell/engine.h"
#include "shell/line_reader.h"
#include "shell/ui_hooks.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietHooks hooks;
  static Engine engine(fuzz::Scratch(), hooks);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LineSplitter lines(bytes);
  std::string report;
  for (std::string_view line; lines.next(line);) {
    if (auto record = SplitLibraryCsvLine(line, report)) {
      MySqlLoadRow(record->isbnText, CutCsvValue(record->title, 255), record->author, record->year, record->pages,
                   record->isbnText);
    }
    const std::string blanked = BlankParentheses(line);
    fuzz::Check(blanked.size() == line.size(), "blanking parentheses keeps the length");
    IsbnCounters counters;
    CountIsbnStats(line, counters);
  }
  const std::string input = fuzz::WriteInput("in.csv", bytes);
  const std::string output = fuzz::Scratch() + "out.txt";
  std::remove(output.c_str());
  engine.settings().setChecked("CBoxRGBtoMySQL", size % 2 == 1);
  engine.settings().setChecked("CBoxWithISBNOnly", size % 3 == 1);
  ConvertLibraryCsv(engine, input, output);
  return 0;
}
