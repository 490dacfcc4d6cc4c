#pragma once
// Open Library's editions as title lines: the composition the offline base (built from the dumps)
// and the online look-up share, and the look-up itself. The online look-up asks the books API
// ("<base URL>/api/books?bibkeys=ISBN:<key>&format=json&jscmd=data", which names the authors and
// publishers of the edition at once) one ISBN at a time, a pause the user sets between requests,
// with a User-Agent that names the program, as the service asks of scripts.

#include <string>
#include <string_view>
#include <vector>

#include "lookup/catalogues.h"
#include "shell/title_record.h"

namespace ambrel {

// An edition's title as the base holds it: "title_prefix", the title, ": " and the subtitle, then
// the publishers behind kPublisherMark (the base has no field of its own for them; a reference
// reads them back apart).
std::string EditionTitle(std::string_view prefix, std::string_view title, std::string_view subtitle,
                         const std::vector<std::string_view>& publishers);

inline constexpr std::string_view kOpenLibraryAgent = "ambrel (book-title finder; one request at a time)";

// The request of one ISBN key at a base URL ("https://openlibrary.org").
std::string OpenLibraryRequest(std::string_view baseUrl, std::string_view key);

// What the books API answered for one ISBN key: the title line, or nothing when it does not know
// the ISBN, or a failure when the answer is not JSON or not an object.
struct OpenLibraryAnswer {
  std::string line;     // UTF-8, composed as a line of the base is
  std::string failure;  // empty unless the answer could not be read
};
OpenLibraryAnswer ParseOpenLibraryAnswer(std::string_view json, std::string_view key);

// With EditUrlOpenLibrary and SpinEditWaitOpenLibrary: every ISBN of the ".ISBN" satellite by its
// key; true when a title was found and the satellite written.
bool FindNameBookOpenLibrary(CataloguePage& page, const std::string& isbnPath, const std::string& nameBookPath);

}  // namespace ambrel
