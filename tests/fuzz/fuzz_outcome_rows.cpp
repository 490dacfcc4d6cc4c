// The outcome file ("Outcomes.tsv") and the candidates file ("Candidates.tsv"): any bytes read
// without harm, and every row that parses writes back to the same row.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "shell/book_outcome.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Only lines closed by a newline are visited: for "a\nb" the first pass takes "a", then the
  // search from 2 finds nothing and the loop ends, leaving "b" to the whole-file read below.
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    const std::string_view line = text.substr(start, nl - start);
    const auto row = ParseOutcomeRow(line);
    if (!row) continue;
    // The row writer takes the time as its own argument, so it is cut from the line's first
    // column; without a tab, find gives npos and the whole line is passed.
    const std::string_view time = line.substr(0, line.find('\t'));
    const auto again = ParseOutcomeRow(OutcomeRow(*row, time));
    fuzz::Check(again && again->book == row->book && again->state == row->state && again->reason == row->reason,
                "a row that parses writes back to the same row");
  }
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    const std::string_view line = text.substr(start, nl - start);
    const auto row = ParseCandidatesRow(line);
    if (!row) continue;
    const auto again = ParseCandidatesRow(CandidatesRow(*row, line.substr(0, line.find('\t'))));
    // Equal sizes must be settled first, since the loop indexes both lists by the same i and stops
    // at the first difference.
    bool same = again && again->book == row->book && again->choices.size() == row->choices.size();
    for (std::size_t i = 0; same && i < row->choices.size(); ++i) {
      // Rounding to three decimals moves a score by at most 0.0005 (0.1234 becomes 0.123, off by
      // 0.0004), so 0.0006 leaves room for floating-point error; a NaN score fails both
      // comparisons.
      const TitleChoice &a = row->choices[i], &b = again->choices[i];
      // A score is written with three decimals.
      same = a.why == b.why && a.titleText == b.titleText && a.score - b.score < 0.0006 && b.score - a.score < 0.0006 &&
             a.record.title == b.record.title && a.record.author == b.record.author &&
             a.record.isbnText == b.record.isbnText;
    }
    fuzz::Check(same, "a candidates row that parses writes back to the same row");
  }
  (void)OutcomeFile(fuzz::WriteInput("Outcomes.tsv", text)).Latest();
  (void)CandidatesFile(fuzz::WriteInput("Candidates.tsv", text)).Latest();
  return 0;
}
