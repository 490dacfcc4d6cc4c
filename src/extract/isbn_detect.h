#pragma once
// Finding ISBNs in a book's text: whatever run of digits, hyphens, blanks and X follows the word
// ISBN, cleaned a little, at least 9 characters long. The ".ISBN" satellite accumulates: new
// candidates are merged with the lines it already holds.

#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

// What the detection does beyond the plain rule; all off gives exactly the plain rule.
struct IsbnOptions {
  // A candidate whose digits are longer than an ISBN or fail the check becomes its beginning that
  // is a valid ISBN-13 (978/979) or ISBN-10, as printed; one without such a beginning stays.
  bool checkDigits = false;
  // For text that came from OCR: letters OCR gives for digits (О/O/o/о 0, l/I/| 1, З 3, б 6, B 8,
  // S 5) after the word ISBN are read as those digits, and OCR's misreadings of the word itself
  // ("15ВМ", "1SBN", "IЅВN": a table of look-alikes for each letter) as the word, but only where
  // the number then passes its check.
  bool repairOcrDigits = false;
};

// The candidates of a text, in the order they stand (empty ones dropped).
std::vector<std::string> IsbnCandidates(std::string_view text, const IsbnOptions& options = {});

// The lines, each once, in ascending order without regard to letter case; of lines that differ
// only in case the first one given stays.
std::vector<std::string> SortUniqueLines(const std::vector<std::string>& lines);

// Searches the text satellite and merges what it finds into the ISBN satellite. True when the
// satellite was written and holds more than 8 characters (line breaks not counted); false leaves
// an existing satellite untouched.
bool IsbnFromText(const std::string& textPath, const std::string& isbnPath, const IsbnOptions& options = {});

}  // namespace ambrel
