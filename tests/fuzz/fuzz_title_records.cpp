// The records file of titles found by the books' words ("TitleRecords.tsv"): any bytes read without
// harm, and every row that parses writes back to the same row.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "batch/title_by_text.h"
#include "fuzz_support.h"
#include "shell/engine.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    const std::string_view line = text.substr(start, nl - start);
    const auto row = ParseTitleRecordRow(line);
    if (!row) continue;
    const auto again = ParseTitleRecordRow(TitleRecordRow(row->book, row->record, line.substr(0, line.find('\t'))));
    fuzz::Check(again && again->book == row->book && again->record.title == row->record.title &&
                    again->record.author == row->record.author && again->record.year == row->record.year &&
                    again->record.pages == row->record.pages && again->record.isbnText == row->record.isbnText,
                "a records row that parses writes back to the same row");
  }
  static QuietHooks hooks;
  static Engine engine(fuzz::Scratch(), hooks);
  fuzz::WriteInput(kTitleRecordsFileName, text);
  (void)MatchedRecords(engine);
  return 0;
}
