// Crossref's works answers and arXiv's Atom feeds: any bytes read without harm as either; a paper
// read gives a title line of one printable line, and its row of the papers' file reads back to a
// record with the same title line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "lookup/paper_catalogues.h"

using namespace ambrel;

namespace {

void CheckPaper(const PaperAnswer& answer) {
  if (!answer.record) return;
  const std::string line = PaperTitleText(*answer.record);
  for (const char c : line) fuzz::Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a title is one printable line");
  const auto again = ParsePaperRow(PaperRow(*answer.record, "2027-01-02 10:00:00"));
  fuzz::Check(again && PaperTitleText(*again) == line, "a paper's row reads back to the same title");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckPaper(ParseCrossrefAnswer(text, "10.1000/x"));
  CheckPaper(ParseArxivFeed(text, "1706.03762"));
  (void)ParsePaperRow(text);
  (void)TitleOnFirstPages(text, text.substr(0, text.size() / 2));
  return 0;
}
