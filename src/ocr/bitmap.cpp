/*
 * Sizes, recycles and reads the pixel memory of pages. A buffer given up by clear or the
 * destructor goes to a spare of the thread, where the next setSize may pick it up. The format has
 * to be set before setSize, which works out the stride from it.
 */
#include "ocr/bitmap.h"

namespace ambrel {
namespace {

// The pixel memory of the last page a thread let go.
thread_local std::vector<std::uint8_t> tSparePixels;

// Only the larger of the two buffers is kept as the spare; `pixels` ends up empty either way.
void GiveBack(std::vector<std::uint8_t>& pixels) {
  if (pixels.capacity() > tSparePixels.capacity()) tSparePixels = std::move(pixels);
  pixels = {};
}

}  // namespace

Bitmap::~Bitmap() { GiveBack(pixels_); }

std::size_t Bitmap::RowBytes(PixelFormat format, std::uint32_t width) {
  switch (format) {
    // Rounds up to whole bytes: 10 pixels take (10 + 7) / 8 = 2. Widening first keeps the sum from
    // wrapping in 32 bits.
    case PixelFormat::Indexed1: return (static_cast<std::size_t>(width) + 7) / 8;
    case PixelFormat::Indexed8: return width;
    case PixelFormat::Bgr24: return static_cast<std::size_t>(width) * 3;
    case PixelFormat::None: return 0;
  }
  return 0;
}

void Bitmap::clear() {
  width_ = height_ = 0;
  stride_ = 0;
  format_ = PixelFormat::None;
  GiveBack(pixels_);
  palette_.clear();
}

void Bitmap::setSize(std::uint32_t width, std::uint32_t height) {
  width_ = width;
  height_ = height;
  stride_ = RowBytes(format_, width);
  const std::size_t bytes = stride_ * height;
  if (pixels_.capacity() < bytes && tSparePixels.capacity() >= bytes) {
    pixels_ = std::move(tSparePixels);
    tSparePixels = {};
  }
  // A reused buffer may still hold bytes of an earlier page, as resize clears only what it adds.
  pixels_.resize(bytes);
}

void Bitmap::rgbRow(std::uint32_t y, std::uint8_t* out) const {
  const std::uint8_t* in = row(y);
  auto fromPalette = [&](std::size_t index, std::uint8_t* px) {
    // An index beyond the palette reads as black.
    const PaletteEntry e = index < palette_.size() ? palette_[index] : PaletteEntry{};
    px[0] = e.red;
    px[1] = e.green;
    px[2] = e.blue;
  };
  for (std::size_t x = 0; x < width_; ++x, out += 3) {
    switch (format_) {
      // Pixel 10 is in byte 1, shifted right by 7 - 2 = 5.
      case PixelFormat::Indexed1: fromPalette((in[x / 8] >> (7 - x % 8)) & 1, out); break;
      case PixelFormat::Indexed8: fromPalette(in[x], out); break;
      case PixelFormat::Bgr24:
        out[0] = in[3 * x + 2];
        out[1] = in[3 * x + 1];
        out[2] = in[3 * x];
        break;
      case PixelFormat::None: out[0] = out[1] = out[2] = 0; break;
    }
  }
}

}  // namespace ambrel
