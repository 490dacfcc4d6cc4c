#pragma once
// The state library's CSV export (one MARC 21 record a line: 245$a, 245$b, 245$c, 260$c, 300$a,
// 020$a) converted into local ISBN base records, or into MySQL load rows for tRGB. All the
// helpers here work on Windows-1251 bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

class Engine;

// A comma-separated list in which blanks separate too, with double-quoted values ("" inside
// standing for one quote); a comma at the very end adds an empty value.
std::vector<std::string> SplitCommaText(std::string_view text);
// The same into `values`, whose strings are reused; returns how many values there are (the
// vector may hold more, left over).
std::size_t SplitCommaTextInto(std::string_view text, std::vector<std::string>& values);

struct LibraryRecord {
  std::string title, author, year, pages, isbnText;
};
// Splits a converted line; nothing when it does not hold exactly six values, and then `report`
// holds the line for the log.
std::optional<LibraryRecord> SplitLibraryCsvLine(std::string_view line, std::string& report);
// The same into `record`, with `scratch` reused between lines; false for a malformed line.
bool SplitLibraryCsvLine(std::string_view line, LibraryRecord& record, std::string& report,
                         std::vector<std::string>& scratch);

// Every character inside parentheses, and the parentheses, become spaces; the length stays.
std::string BlankParentheses(std::string_view text);
std::string SemicolonsToSpaces(std::string_view text);
// At most n characters, quotes and apostrophes to spaces, trimmed, double spaces halved once.
std::string CutCsvValue(std::string_view text, std::size_t n);

struct IsbnCounters {
  std::uint64_t present = 0, absent = 0, of13 = 0, of10 = 0, other = 0;
  IsbnCounters& operator+=(const IsbnCounters& more) {
    present += more.present, absent += more.absent, of13 += more.of13, of10 += more.of10, other += more.other;
    return *this;
  }
};
void CountIsbnStats(std::string_view key, IsbnCounters& counters);

// A MySQL load row: six values, each cut to its column's length and in double quotes.
std::string MySqlLoadRow(std::string_view key, std::string_view title, std::string_view author, std::string_view year,
                         std::string_view pages, std::string_view isbnText);

// The conversion, appending to the output file; progress in LabelRGBInfo, the log and the
// statistics in MemoRGBLog. Throws FileError when the input cannot be opened (nothing written).
void ConvertLibraryCsv(Engine& engine, const std::string& inputPath, const std::string& outputPath);

}  // namespace ambrel
