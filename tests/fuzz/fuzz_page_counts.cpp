// The page counts read from the tools' output (pdfinfo's "Pages:" line, djvused's "n") on any
// bytes: a count of no pages or more, never a crash.
#include <cstddef>
#include <cstdint>

#include "extract/djvu_text.h"
#include "extract/pdf_text.h"
#include "fuzz_support.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::WriteInput("book.pdf.info", bytes);
  fuzz::Check(GetPagesFromInfo(path) >= 0, "pdfinfo: no negative page count");
  fuzz::Check(DjvuPageCount(LoadTextRetry(path)) >= 0, "djvused: no negative page count");
  return 0;
}
