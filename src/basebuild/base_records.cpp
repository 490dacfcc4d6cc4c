/*
 * Builds MySQL load rows from raw field values and tallies ISBN keys by length, keeping no state
 * between calls beyond the caller's counters.
 */
#include "basebuild/base_records.h"

#include <utility>

#include "shell/text_helpers.h"

namespace ambrel {

std::string CutCsvValue(std::string_view text, std::size_t n) {
  // The cut comes before trimming, so leading blanks use up part of n.
  std::string s(text.substr(0, n));
  for (char& c : s) {
    if (c == '"' || c == '\'') c = ' ';
  }
  return ReplaceAllText(TrimControl(s), "  ", " ");
}

void CountIsbnStats(std::string_view key, IsbnCounters& c) {
  key = TrimControl(key);
  if (key.empty()) {
    ++c.absent;
    return;
  }
  // Keeps present equal to of13 + of10 + other.
  ++c.present;
  if (key.size() == 13) {
    ++c.of13;
  } else if (key.size() == 10) {
    ++c.of10;
  } else {
    ++c.other;
  }
}

std::string MySqlLoadRow(std::string_view key, std::string_view title, std::string_view author, std::string_view year,
                         std::string_view pages, std::string_view isbnText) {
  const std::pair<std::string_view, std::size_t> values[] = {{key, 13},   {title, 512},  {author, 255},
                                                             {year, 128}, {pages, 128}, {isbnText, 255}};
  std::string row;
  for (const auto& [value, length] : values) {
    // Even an empty first value leaves "" in the row, so the comma still follows: an empty key
    // gives "","Title".
    if (!row.empty()) row += ',';
    row += '"';
    row += CutCsvValue(value, length);
    row += '"';
  }
  return row + "\r\n";
}

}  // namespace ambrel
