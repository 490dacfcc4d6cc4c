// The outcome file ("Outcomes.tsv"): any bytes read without harm, and every row that parses
// writes back to the same row.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "shell/book_outcome.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    const std::string_view line = text.substr(start, nl - start);
    const auto row = ParseOutcomeRow(line);
    if (!row) continue;
    const std::string_view time = line.substr(0, line.find('\t'));
    const auto again = ParseOutcomeRow(OutcomeRow(*row, time));
    fuzz::Check(again && again->book == row->book && again->state == row->state && again->reason == row->reason,
                "a row that parses writes back to the same row");
  }
  (void)OutcomeFile(fuzz::WriteInput("Outcomes.tsv", text)).Latest();
  return 0;
}
