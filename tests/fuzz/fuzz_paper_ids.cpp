// DOI and arXiv identifiers in any text: each is of its form, printable, found once, and found
// again as the first identifier of its own label and itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "extract/paper_ids.h"
#include "fuzz_support.h"

using namespace ambrel;

namespace {

bool Printable(std::string_view id) {
  for (const char c : id) {
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F) return false;
  }
  return !id.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto ids = FindPaperIds(text);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string& id = ids[i];
    fuzz::Check(Printable(id), "an identifier is printable ASCII without blanks");
    const bool arxiv = id.starts_with(kArxivPrefix);
    if (!arxiv) {
      const std::size_t slash = id.find('/');
      fuzz::Check(id.starts_with("10.") && slash != std::string::npos && slash >= 7 && slash <= 12 &&
                      slash + 1 < id.size(),
                  "a DOI is 10., a registrant of 4 to 9 digits, / and a suffix");
    }
    const auto again = FindPaperIds(arxiv ? id : "doi:" + id);
    fuzz::Check(!again.empty() && again.front() == id, "an identifier is found again after its label");
    for (std::size_t j = 0; j < i; ++j) fuzz::Check(ids[j] != id, "each identifier once");
  }
  (void)PaperIdsOfBook(text, text);
  return 0;
}
