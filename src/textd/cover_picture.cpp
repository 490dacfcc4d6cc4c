/*
 * Takes the cover's encoded bytes from the book, decodes them, scales the picture into the box and
 * returns it as a PPM. Each step that fails ends the answer with its own message in `err` and
 * `made` still false.
 */
#include "textd/cover_picture.h"

#include <leptonica/allheaders.h>

#include <memory>
#include <optional>

#include "extract/book_format.h"
#include "extract/epub_book.h"
#include "extract/fb2_book.h"
#include "textd/picture.h"

namespace ambrel {
namespace {

struct PixDeleter {
  // pixDestroy wants the pointer's address because it also nulls it; here that is the local copy.
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

}  // namespace

LayerAnswer CoverPictureAnswer(const std::string& book, int maxWidth, int maxHeight) {
  LayerAnswer answer;
  const BookFormat* format = FormatOfExtension(book);
  std::optional<std::string> bytes;
  if (format && format->name == "epub") bytes = EpubCoverImage(book);
  if (format && (format->name == "fb2" || format->name == "fb2.zip")) bytes = Fb2CoverImage(book);
  // Any other format leaves `bytes` unset and ends here too.
  if (!bytes || bytes->empty()) {
    answer.err = "the book names no cover\n";
    return answer;
  }
  PixPtr pix(pixReadMem(reinterpret_cast<const l_uint8*>(bytes->data()), bytes->size()));
  if (!pix) {
    answer.err = "the cover is no picture leptonica reads\n";
    return answer;
  }
  // A small cover is enlarged to twice its size at most.
  const double scale = FitScale(pixGetWidth(pix.get()), pixGetHeight(pix.get()), maxWidth, maxHeight, 2.0);
  if (scale <= 0) {
    answer.err = "the cover has no size\n";
    return answer;
  }
  // At 32 bits each pixel is one word, whatever depth or palette the cover had; the loop below
  // relies on it.
  PixPtr rgb(pixConvertTo32(pix.get()));
  // pixScale reads the old picture before reset frees it, and its null on failure is caught below.
  if (rgb && scale != 1.0) rgb.reset(pixScale(rgb.get(), static_cast<l_float32>(scale), static_cast<l_float32>(scale)));
  if (!rgb) {
    answer.err = "the cover could not be scaled\n";
    return answer;
  }
  const int width = pixGetWidth(rgb.get()), height = pixGetHeight(rgb.get());
  std::string pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, '\0');
  const l_uint32* data = pixGetData(rgb.get());
  const int wpl = pixGetWpl(rgb.get());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      l_int32 r = 0, g = 0, b = 0;
      // Rows are `wpl` words apart in leptonica's data but packed in `pixels`: at width 100, pixel
      // (5, 2) starts at byte (2 * 100 + 5) * 3 = 615.
      extractRGBValues(data[y * wpl + x], &r, &g, &b);
      const std::size_t at =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
      pixels[at] = static_cast<char>(r);
      pixels[at + 1] = static_cast<char>(g);
      pixels[at + 2] = static_cast<char>(b);
    }
  }
  answer.out = PortablePixmap(reinterpret_cast<const unsigned char*>(pixels.data()), width, height,
                              static_cast<std::size_t>(width) * 3);
  answer.made = true;
  return answer;
}

}  // namespace ambrel
