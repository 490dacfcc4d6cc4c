#pragma once
// Finding ISBNs in a book's text: whatever run of digits, hyphens, blanks and X follows the word
// ISBN, cleaned a little, at least 9 characters long. The ".ISBN" satellite accumulates: new
// candidates are merged with the lines it already holds.

#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

// The candidates of a text, in the order they stand (empty ones dropped).
std::vector<std::string> IsbnCandidates(std::string_view text);

// The lines, each once, in ascending order without regard to letter case; of lines that differ
// only in case the first one given stays.
std::vector<std::string> SortUniqueLines(const std::vector<std::string>& lines);

// Searches the text satellite and merges what it finds into the ISBN satellite. True when the
// satellite was written and holds more than 8 characters (line breaks not counted); false leaves
// an existing satellite untouched.
bool IsbnFromText(const std::string& textPath, const std::string& isbnPath);

}  // namespace ambrel
