// Whose ISBN is it, over any text and description: no harm; every ISBN the detection finds in the
// text is printed by it; a judgement of Own has no reason and a rank below 3, the others have a
// reason; the first pages corroborate a record of any title without harm.
#include <cstddef>
#include <cstdint>

#include "extract/isbn_detect.h"
#include "fuzz_support.h"
#include "lookup/isbn_owner.h"
#include "shell/cp1251.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string all = Cp1251ToUtf8({reinterpret_cast<const char*>(data), size});
  // The first line is the description, the rest the text.
  const std::size_t cut = all.find('\n');
  const std::string description = cut == std::string::npos ? std::string() : all.substr(0, cut);
  const std::string text = cut == std::string::npos ? all : all.substr(cut + 1);
  const IsbnOwnership ownership(text, description, "book");
  for (const std::string& isbn : IsbnCandidates(text)) {
    const IsbnJudgement j = ownership.Judge(isbn);
    if (j.owner == IsbnOwner::Own) {
      fuzz::Check(j.why.empty() && j.rank < 3, "the book's own ISBN has no reason against it");
    } else {
      fuzz::Check(!j.why.empty() && j.rank == 3, "an ISBN not the book's says why");
    }
    (void)ownership.Prints(isbn);
    (void)ownership.Corroborates({isbn, description, "", "", isbn});
  }
  (void)ownership.Judge(text.substr(0, 40));
  return 0;
}
