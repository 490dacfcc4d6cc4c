#pragma once
// Open Library's monthly dumps converted into a local ISBN base. A dump is gzip text, one record a
// line of five tab-separated columns: type, key, revision, last modified, JSON. Every ISBN
// ("isbn_10", "isbn_13") of every edition gives a base line "key;title;author;year;pages;ISBN":
// the title with its subtitle and, in parentheses, its publishers; the authors' names from the
// authors dump (or the edition's "by_statement"); the year of "publish_date"; "number_of_pages".
// The base is UTF-8 behind a byte-order mark: titles come in every script.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace simdjson::dom {
class parser;
}

namespace ambrel {

class Engine;

// Author names by the number of their key ("/authors/OL23919A" is 23919).
using AuthorNames = std::unordered_map<std::uint64_t, std::string>;
// The number of an author key; 0 when it is not one.
std::uint64_t AuthorNumber(std::string_view key);

enum class DumpLine { Edition, NotEdition, Cut, BadJson };
struct EditionOptions {
  bool isbnOnly = false;  // an edition without ISBN gives no line
};
// One dump line into base lines appended to `out` (CR LF each; none for an edition without ISBN
// when isbnOnly). `json` must be followed by kLineBlockPadding readable bytes unless `padded` is
// false (then it is copied). `isbns` counts the lines written.
DumpLine ConvertEditionLine(simdjson::dom::parser& parser, std::string_view line, bool padded,
                            const AuthorNames* authors, const EditionOptions& options, std::string& out,
                            std::uint64_t& isbns);
// An author dump line: its key number and name; false when it is not an author with a name.
bool ReadAuthorLine(simdjson::dom::parser& parser, std::string_view line, bool padded, std::uint64_t& number,
                    std::string& name);

// The conversion (it clears the stop flag first): the authors dump read when its path is not
// empty, then the editions dump, into `outputPath` (replaced, or appended to with
// CBoxAppendOpenLibrary: an existing Windows-1251 base is carried over in UTF-8). Nothing is
// replaced unless the whole dump was read: a Stop, a damaged or cut dump, a file that cannot be
// written leave the output as it was. Progress in LabelOpenLibraryInfo, the log and the counts
// (editions, lines written, records that are not editions, lines cut short, JSON that does not
// parse, with the numbers of their first lines) in MemoOpenLibraryLog. False, with its reason
// logged, when it did not complete.
bool ConvertOpenLibrary(Engine& engine, const std::string& editionsPath, const std::string& authorsPath,
                        const std::string& outputPath);

}  // namespace ambrel
