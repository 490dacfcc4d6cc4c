// ISBN detection (plain, with check digits, with OCR repair) and the sorting of the ".ISBN" lines:
// any text, no harm; the options never lose a candidate the plain detection finds, a checked
// candidate is the plain one or its beginning; sorting twice changes nothing.
#include <cstddef>
#include <cstdint>

#include "extract/isbn_detect.h"
#include "fuzz_support.h"
#include "shell/cp1251.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = Cp1251ToUtf8({reinterpret_cast<const char*>(data), size});
  const std::vector<std::string> candidates = IsbnCandidates(text);
  for (const std::string& c : candidates) fuzz::Check(!c.empty(), "no empty candidate");
  const std::vector<std::string> checked = IsbnCandidates(text, {true, false});
  fuzz::Check(checked.size() == candidates.size(), "check digits keep every candidate");
  for (std::size_t i = 0; i < checked.size() && i < candidates.size(); ++i)
    fuzz::Check(candidates[i].starts_with(checked[i]), "a checked candidate is the plain one or its beginning");
  for (const std::string& c : IsbnCandidates(text, {true, true})) fuzz::Check(!c.empty(), "no empty candidate");
  const std::vector<std::string> sorted = SortUniqueLines(candidates);
  fuzz::Check(SortUniqueLines(sorted) == sorted, "sorting is stable under a second pass");
  return 0;
}
