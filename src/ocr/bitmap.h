#pragma once
// A decoded page in memory: width, height, one of three pixel formats, rows top to bottom
// without padding, and for the indexed formats a palette.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ambrel {

enum class PixelFormat {
  None,
  Indexed1,  // 8 pixels a byte, the leftmost in the most significant bit; a partial last byte in its top bits
  Indexed8,  // one byte a pixel
  Bgr24,     // three bytes a pixel: blue, green, red
};

struct PaletteEntry {
  std::uint8_t red = 0, green = 0, blue = 0;
};

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(const Bitmap&) = default;
  Bitmap& operator=(const Bitmap&) = default;
  ~Bitmap();

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  PixelFormat format() const { return format_; }
  std::size_t stride() const { return stride_; }

  // Bytes a row of that format and width take.
  static std::size_t RowBytes(PixelFormat format, std::uint32_t width);

  // Drops the content: no pixels, no palette.
  void clear();
  void setFormat(PixelFormat format) { format_ = format; }
  // Sizes the rows for the current format; their bytes are for the caller to write. The caller
  // has made sure the size is reasonable: this allocates width x height pixels.
  //
  // The pixel memory of a page is kept for the next page of the thread: on this kind of machine
  // fresh memory for a 2480 x 3508 colour page costs more than decoding and encoding it.
  void setSize(std::uint32_t width, std::uint32_t height);

  std::uint8_t* row(std::uint32_t y) { return pixels_.data() + y * stride_; }
  const std::uint8_t* row(std::uint32_t y) const { return pixels_.data() + y * stride_; }

  std::vector<PaletteEntry>& palette() { return palette_; }
  const std::vector<PaletteEntry>& palette() const { return palette_; }

  // Row y as red, green, blue bytes (3 x width), whatever the pixel format.
  void rgbRow(std::uint32_t y, std::uint8_t* out) const;

 private:
  std::uint32_t width_ = 0, height_ = 0;
  PixelFormat format_ = PixelFormat::None;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::vector<PaletteEntry> palette_;
};

}  // namespace ambrel
