// FB2 documents: any bytes give a book or a reason, never a crash; a book's pages hold its text;
// its cover's picture is bytes or nothing.
#include <cstddef>
#include <cstdint>

#include "extract/fb2_book.h"
#include "fuzz_reflowable.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::CheckReflowableRead(ReadFb2Document(bytes));
  if (const auto cover = Fb2CoverOfDocument(bytes)) fuzz::Check(!cover->empty(), "a cover is some bytes");
  return 0;
}
