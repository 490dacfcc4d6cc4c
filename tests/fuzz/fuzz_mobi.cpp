// MOBI files: any bytes give a book or a reason, never a crash; a book's pages hold its text.
#include <cstddef>
#include <cstdint>

#include "extract/mobi_book.h"
#include "fuzz_reflowable.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::CheckReflowableRead(ReadMobiDocument({reinterpret_cast<const char*>(data), size}));
  return 0;
}
