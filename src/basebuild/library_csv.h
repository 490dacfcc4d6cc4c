#pragma once
// The state library's CSV export (one MARC 21 record a line: 245$a, 245$b, 245$c, 260$c, 300$a,
// 020$a) converted into local ISBN base records, or into MySQL load rows for tRGB. All the
// helpers here work on Windows-1251 bytes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

class Engine;

// A comma-separated list in which blanks separate too, with double-quoted values ("" inside
// standing for one quote); a comma at the very end adds an empty value.
std::vector<std::string> SplitCommaText(std::string_view text);

struct LibraryRecord {
  std::string title, author, year, pages, isbnText;
};
// Splits a converted line; nothing when it does not hold exactly six values, and then `report`
// holds the line for the log.
std::optional<LibraryRecord> SplitLibraryCsvLine(std::string_view line, std::string& report);
// The same into `record`, with `values` reused between lines; false for a malformed line.
bool SplitLibraryCsvLine(std::string_view line, LibraryRecord& record, std::string& report,
                         std::vector<std::string>& values);

// Every character inside parentheses, and the parentheses, become spaces; the length stays.
std::string BlankParentheses(std::string_view text);
std::string SemicolonsToSpaces(std::string_view text);



// The conversion (it clears the stop flag first), appending to the output file; progress in LabelRGBInfo, the log and the
// statistics in MemoRGBLog. Throws FileError when the input cannot be opened (nothing written).
void ConvertLibraryCsv(Engine& engine, const std::string& inputPath, const std::string& outputPath);

}  // namespace ambrel
