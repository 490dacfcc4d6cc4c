// A picture as the text-layer helper sends it (the helper reads hostile books, so its answer is
// outside input too) on any bytes: a picture whose pixels are exactly its sides, or none.
#include <cstddef>
#include <cstdint>

#include "extract/page_picture.h"
#include "extract/text_layer_protocol.h"
#include "fuzz_support.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto picture = ReadPortablePixmap(bytes)) {
    fuzz::Check(picture->width >= 1 && picture->height >= 1 && picture->width <= kMostPictureSide &&
                    picture->height <= kMostPictureSide,
                "a picture's sides are within a request's");
    fuzz::Check(picture->rgb.size() == static_cast<std::size_t>(picture->width) * picture->height * 3,
                "its pixels are its sides");
  }
  return 0;
}
