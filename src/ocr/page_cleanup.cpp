#include "ocr/page_cleanup.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <memory>

namespace ambrel {
namespace {

struct PixFree {
  void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixFree>;

Bitmap FromGreyPix(PIX* pix) {
  Bitmap out;
  out.setFormat(PixelFormat::Indexed8);
  const auto w = static_cast<std::uint32_t>(pixGetWidth(pix)), h = static_cast<std::uint32_t>(pixGetHeight(pix));
  out.setSize(w, h);
  out.palette().resize(256);
  for (int v = 0; v < 256; ++v) {
    const auto c = static_cast<std::uint8_t>(v);
    out.palette()[static_cast<std::size_t>(v)] = {c, c, c};
  }
  const l_uint32* data = pixGetData(pix);
  const l_int32 wpl = pixGetWpl(pix);
  const l_int32 depth = pixGetDepth(pix);
  for (std::uint32_t y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * static_cast<std::size_t>(wpl);
    std::uint8_t* row = out.row(y);
    for (std::uint32_t x = 0; x < w; ++x) {
      if (depth == 1) {
        row[x] = GET_DATA_BIT(line, x) ? 0 : 255;  // 1 is black in a binary pix
      } else {
        row[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
      }
    }
  }
  return out;
}

PixPtr ToGreyPix(const Bitmap& grey) {
  PixPtr pix(pixCreate(static_cast<l_int32>(grey.width()), static_cast<l_int32>(grey.height()), 8));
  l_uint32* data = pixGetData(pix.get());
  const l_int32 wpl = pixGetWpl(pix.get());
  std::vector<std::uint8_t> rgb(std::size_t{grey.width()} * 3);
  for (std::uint32_t y = 0; y < grey.height(); ++y) {
    l_uint32* line = data + static_cast<std::size_t>(y) * static_cast<std::size_t>(wpl);
    if (grey.format() == PixelFormat::Indexed8 && grey.palette().size() == 256) {
      const std::uint8_t* row = grey.row(y);
      for (std::uint32_t x = 0; x < grey.width(); ++x) SET_DATA_BYTE(line, x, grey.palette()[row[x]].red);
      continue;
    }
    grey.rgbRow(y, rgb.data());
    for (std::uint32_t x = 0; x < grey.width(); ++x) {
      const unsigned r = rgb[3 * x], g = rgb[3 * x + 1], b = rgb[3 * x + 2];
      SET_DATA_BYTE(line, x, (299 * r + 587 * g + 114 * b + 500) / 1000);  // luma, as a grey scan has it
    }
  }
  return pix;
}

// Sauvola's threshold with a window of about a line of text at 300 dpi.
PixPtr Binary(PIX* grey) {
  PIX* binary = nullptr;
  constexpr l_int32 kHalfWindow = 25;
  constexpr l_float32 kFactor = 0.34F;
  if (pixGetWidth(grey) <= 2 * kHalfWindow + 3 || pixGetHeight(grey) <= 2 * kHalfWindow + 3) {
    return PixPtr(pixConvertTo1(grey, 128));
  }
  if (pixSauvolaBinarize(grey, kHalfWindow, kFactor, 1, nullptr, nullptr, nullptr, &binary) != 0 || !binary)
    return PixPtr(pixConvertTo1(grey, 128));
  return PixPtr(binary);
}

// leptonica's warnings (a skew search at the edge of its sweep, say) are not for the user.
void QuietLeptonica() {
  static const bool quiet = [] {
    setMsgSeverity(L_SEVERITY_ERROR);
    return true;
  }();
  (void)quiet;
}

}  // namespace

Bitmap GreyPage(const Bitmap& page) {
  const PixPtr pix = ToGreyPix(page);
  return FromGreyPix(pix.get());
}

Bitmap NormaliseBackground(const Bitmap& grey) {
  QuietLeptonica();
  const PixPtr pix = ToGreyPix(grey);
  const PixPtr normal(pixBackgroundNormSimple(pix.get(), nullptr, nullptr));
  return FromGreyPix(normal ? normal.get() : pix.get());
}

Bitmap BinarisePage(const Bitmap& grey) {
  QuietLeptonica();
  const PixPtr pix = ToGreyPix(grey);
  const PixPtr binary = Binary(pix.get());
  return FromGreyPix(binary.get());
}

double PageSkewDegrees(const Bitmap& grey) {
  QuietLeptonica();
  const PixPtr pix = ToGreyPix(grey);
  const PixPtr binary = Binary(pix.get());
  l_float32 angle = 0, confidence = 0;
  if (pixFindSkew(binary.get(), &angle, &confidence) != 0) return 0;
  constexpr l_float32 kMinConfidence = 3.0F;  // leptonica's own for deskewing
  return confidence >= kMinConfidence ? static_cast<double>(angle) : 0;
}

Bitmap RotatePage(const Bitmap& grey, double degrees) {
  QuietLeptonica();
  const PixPtr pix = ToGreyPix(grey);
  if (std::fabs(degrees) < 0.05) return FromGreyPix(pix.get());
  const auto radians = static_cast<l_float32>(-degrees * M_PI / 180.0);
  const PixPtr turned(pixRotate(pix.get(), radians, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
  return FromGreyPix(turned ? turned.get() : pix.get());
}

Bitmap RemoveSpeckle(const Bitmap& binary) {
  QuietLeptonica();
  const PixPtr pix = ToGreyPix(binary);
  const PixPtr ones(pixConvertTo1(pix.get(), 128));
  l_int32 changed = 0;
  const PixPtr kept(pixSelectBySize(ones.get(), 3, 3, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, &changed));
  return FromGreyPix(kept ? kept.get() : ones.get());
}

Bitmap CleanPage(const Bitmap& page) {
  Bitmap grey = NormaliseBackground(GreyPage(page));
  if (const double skew = PageSkewDegrees(grey); skew != 0) grey = RotatePage(grey, -skew);
  return RemoveSpeckle(BinarisePage(grey));
}

}  // namespace ambrel
