// The portable-map reader on any bytes: an image or EInvalidGraphic, never a crash, and never a
// bitmap larger than the input could describe. Small images also go through the JPEG writer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "ocr/jpeg_writer.h"
#include "ocr/portable_map.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TPPMGraphic graphic;
  MemoryStream stream(bytes);
  try {
    graphic.LoadImage(stream);
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  const Bitmap& b = graphic.bitmap();
  fuzz::Check(b.stride() * b.height() <= size, "the bitmap is no larger than the input");
  fuzz::Check(b.stride() == Bitmap::RowBytes(b.format(), b.width()), "rows without padding");
  if (b.width() > 0 && b.height() > 0 && std::uint64_t{b.width()} * b.height() <= 4096) {
    const std::string path = fuzz::Scratch() + "page.jpg";
    unlink(path.c_str());  // the writer makes a new file only
    WriteJpegFile(b, 75, path);
    fuzz::Check(ReadFileBytes(path).size() > 2, "a JPEG was written");
  }
  return 0;
}
