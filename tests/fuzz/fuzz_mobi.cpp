// MOBI files: any bytes give a book or a reason, never a crash; a book's pages hold its text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extract/mobi_book.h"
#include "fuzz_support.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ReflowableRead r = ReadMobiDocument({reinterpret_cast<const char*>(data), size});
  fuzz::Check(r.book.has_value() != !r.failure.empty(), "a book or a reason");
  if (!r.book) return 0;
  std::size_t bytes = 0;
  for (std::string_view page : ReflowPages(r.book->text)) bytes += page.size();
  fuzz::Check(bytes <= r.book->text.size(), "the pages are the text's");
  (void)ReflowableInfo(*r.book, 1);
  return 0;
}
