#pragma once
// From ISBNs to titles: each line of a book's ".ISBN" satellite is looked up in the run's source
// of titles (the local base, or MySQL when "Исп. MySQL" is checked), and every hit becomes one
// line of the ".NameBook" satellite.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/title_record.h"

namespace ambrel {

class Engine;
class LocalIsbnBase;
class TitleLookup;

// "author title yearг. pagesс. ISBN printed": a part that is empty or "blank_name" (any case)
// is left out but its separating blank stays; year and pages only when all digits; ends trimmed.
std::string TitleText(std::string_view author, std::string_view title, std::string_view year, std::string_view pages,
                      std::string_view isbnText);

// The title text of a record of the local base; with `printedIsbn` that stands in it instead
// of the record's ISBN.
std::string GetNameBookLocal(const LocalIsbnBase& base, std::uint64_t record,
                             std::optional<std::string_view> printedIsbn = std::nullopt);

// Keys longer than this (an ISBN-13 with its barcode add-on has 18 characters) are no ISBN:
// GetNameBook skips them with a log line.
inline constexpr std::size_t kMaxIsbnKeyLength = 24;

// The title text(s) of one ISBN as written; empty when its key is four characters or shorter,
// longer than kMaxIsbnKeyLength, or nothing has it. With CBoxIsbnCrossLookup a valid key that
// finds nothing is tried in its other form (ISBN-10 and 978 ISBN-13), and the titles found so say
// the ISBN as written.
std::string GetNameBook(Engine& engine, const TitleLookup& titles, std::string_view isbn);

// True when one of `isbns` (those the book's text `text` gives so far) is surely the book's own
// there (its description's, or beside a barcode, a binding's word or an imprint: IsbnOwnership's
// rank 1 at most) and the titles have a record for it: OCR of the book's other pages can add
// nothing to its title. Looks up but logs nothing and writes nothing.
bool SureOwnTitle(Engine& engine, const TitleLookup& titles, const std::string& bookPath, std::string_view text,
                  const std::vector<std::string>& isbns);

// The ISBN a title line ends with ("... ISBN 5-02-033164-9"): the one it was found by; empty
// when it names none.
std::string_view IsbnOfTitleLine(std::string_view line);
// A title line as the record it names, by its title, authors and year, letters folded: without
// its "ISBN ..." tail, which says which ISBN of the record found it, and its pages (a base of the
// Open Library dumps holds a record for each ISBN form, not always with the same count of pages),
// the year and pages in either face's marks ("1988г. 272с.", "1988. 272 p.").
std::string TitleLineKey(std::string_view line);

// The record of the book's own ISBN that gave its title: the first line of its ".ISBN" that the
// book's text shows as its own (IsbnOwnership; one in doubt only when the book shows the record's
// title) and whose key, or its other form (an ISBN-10 and its ISBN-13 are one edition's, whatever
// CBoxIsbnCrossLookup says), the titles have; with that line. Nothing when none: a cited book's record never names the
// book (in its references, its new name). Looks up but logs nothing.
struct OwnIsbnRecord {
  std::string isbn;  // the line of ".ISBN"
  TitleRecord record;
};
std::optional<OwnIsbnRecord> RecordOfOwnIsbn(Engine& engine, const TitleLookup& titles, const std::string& bookPath);

// The MySQL statement for a key.
std::string MySqlTitleStatement(std::string_view key);

// Looks up every ISBN of the satellite that is the book's own (IsbnOwnership, by the book's
// ".txt", ".info" and file name) and writes the ".NameBook" satellite when anything was found
// (logging " найдено название " and the texts, the surest first). A title of an ISBN the book
// cites is logged as passed over and never written. `layerText`: the text layer's pages when OCR
// has replaced them in ".txt"; an ISBN the layer prints is judged by the layer, whose lines keep
// their columns apart. True when the satellite was written.
[[nodiscard]] bool ResolveNameBook(Engine& engine, const TitleLookup& titles, const std::string& isbnPath,
                                   const std::string& nameBookPath, const std::string* layerText = nullptr);

}  // namespace ambrel
