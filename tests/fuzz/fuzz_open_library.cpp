// Open Library dump lines and answers of its books API: any bytes give one of the four kinds, or
// a title line or a reason, never a crash; the base lines written hold no line break inside and six
// fields each.
#include <simdjson.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "basebuild/open_library.h"
#include "fuzz_support.h"
#include "lookup/open_library_titles.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static simdjson::dom::parser parser;
  static const AuthorNames authors = {{1, "A"}, {2, "Б"}};
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::string out;
  std::uint64_t isbns = 0;
  for (const bool isbnOnly : {false, true}) {
    out.clear();
    (void)ConvertEditionLine(parser, line, false, &authors, {isbnOnly}, out, isbns);
    std::size_t start = 0;
    while (start < out.size()) {
      const std::size_t end = out.find("\r\n", start);
      fuzz::Check(end != std::string::npos, "every base line ends with CR LF");
      const std::string_view record(out.data() + start, end - start);
      fuzz::Check(record.find_first_of("\r\n") == std::string_view::npos, "no line break inside a line");
      fuzz::Check(std::count(record.begin(), record.end(), ';') == 5, "six fields");
      start = end + 2;
    }
  }
  std::uint64_t number = 0;
  std::string name;
  (void)ReadAuthorLine(parser, line, false, number, name);
  // The same bytes as an answer of the books API.
  const OpenLibraryAnswer answer = ParseOpenLibraryAnswer(line, "9780747532699");
  fuzz::Check(answer.line.empty() || answer.failure.empty(), "a title or a failure, not both");
  fuzz::Check(answer.line.find_first_of("\r\n") == std::string::npos, "one line");
  return 0;
}
