// The OCR worker's reading of a page image on any bytes: a picture within the page limits or a
// reason, never a crash and never a picture larger than the batch's renders may be.
#include <leptonica/allheaders.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "ocr/page_image.h"
#include "ocrd/page_decode.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string why;
  Pix* pix = ocrd::DecodePageImage(std::string_view(reinterpret_cast<const char*>(data), size), why);
  if (pix) {
    fuzz::Check(static_cast<long long>(pixGetWidth(pix)) * pixGetHeight(pix) < kMaxPagePixels, "within the limit");
    pixDestroy(&pix);
  } else {
    fuzz::Check(!why.empty(), "a refusal says why");
  }
  return 0;
}
