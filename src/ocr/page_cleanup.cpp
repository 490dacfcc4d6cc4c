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
      const std::size_t at = std::size_t{3} * x;
      const unsigned r = rgb[at], g = rgb[at + 1], b = rgb[at + 2];
      SET_DATA_BYTE(line, x, (299 * r + 587 * g + 114 * b + 500) / 1000);  // luma, as a grey scan has it
    }
  }
  return pix;
}

// leptonica's warnings (a skew search at the edge of its sweep, say) are not for the user.
void QuietLeptonica() {
  static const bool quiet = [] {
    setMsgSeverity(L_SEVERITY_NONE);
    return true;
  }();
  (void)quiet;
}

// Ink and paper of a page whose paper is white (or normalised): one threshold.
PixPtr Ink(PIX* pix, l_int32 threshold = 128) { return PixPtr(pixConvertTo1(pix, threshold)); }

// Once the background is normalised (to 200), this level tells ink from paper everywhere.
constexpr l_int32 kNormalisedInk = 150;

double Area(PIX* pix) { return static_cast<double>(pixGetWidth(pix)) * static_cast<double>(pixGetHeight(pix)); }

l_int32 Count(PIX* binary) {
  l_int32 n = 0;
  return binary && pixCountPixels(binary, &n, nullptr) == 0 ? n : 0;
}

// The steps, each taking the page and giving the next one (the same when there is nothing to do).

PixPtr Normalise(PixPtr pix) {
  PIX* normal = pixBackgroundNormSimple(pix.get(), nullptr, nullptr);
  if (normal) pix.reset(normal);
  return pix;
}

// Salt and pepper (many specks of one or two pixels) goes through a median, which keeps edges
// and strokes two pixels wide. Other noise is smoothed, the more the noisier the paper (the spread
// of the grey well away from any stroke): noise costs the recogniser more than the sharpness
// smoothing takes. `inkLevel` tells ink from paper on this page.
PixPtr Denoise(PixPtr pix, l_int32 inkLevel) {
  {
    const PixPtr ink = Ink(pix.get(), inkLevel);
    l_int32 changed = 0;
    const PixPtr strokes(pixSelectBySize(ink.get(), 3, 3, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, &changed));
    if (strokes && Count(ink.get()) - Count(strokes.get()) > 0.002 * Area(pix.get())) {
      if (PIX* median = pixMedianFilter(pix.get(), 3, 3)) pix.reset(median);
    }
  }
  const PixPtr ink = Ink(pix.get(), inkLevel);
  const PixPtr paper(pixInvert(nullptr, ink.get()));
  const PixPtr farFromInk(paper ? pixErodeBrick(nullptr, paper.get(), 7, 7) : nullptr);
  l_float32 spread = 0;
  if (farFromInk && pixGetAverageMasked(pix.get(), farFromInk.get(), 0, 0, 2, L_STANDARD_DEVIATION, &spread) == 0 &&
      spread > 8) {
    const l_int32 half = spread > 13 ? 2 : 1;
    if (PIX* smooth = pixBlockconv(pix.get(), half, half)) pix.reset(smooth);
  }
  return pix;
}

// Strokes worn thinner than 3 pixels (nearly nothing of the letters survives an opening by a
// 3 x 3 square; letters: what is at least 6 pixels in one direction, which noise is not) are
// thickened by a pixel each side, which the recogniser needs to see them at all.
PixPtr Thicken(PixPtr pix) {
  const PixPtr ink = Ink(pix.get());
  l_int32 changed = 0;
  const PixPtr letters(pixSelectBySize(ink.get(), 6, 6, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, &changed));
  const PixPtr opened(letters ? pixOpenBrick(nullptr, letters.get(), 3, 3) : nullptr);
  const l_int32 all = Count(letters.get());
  if (!opened || all == 0 || Count(opened.get()) >= all / 10) return pix;
  PIX* darker = pixErodeGray(pix.get(), 3, 3);
  if (darker) pix.reset(darker);
  return pix;
}

// The skew of the text lines in degrees (counter-clockwise positive), within leptonica's sweep of
// 7 degrees; 0 without confidence.
double Skew(PIX* pix) {
  const PixPtr ink = Ink(pix);
  l_float32 angle = 0, confidence = 0;
  if (!ink || pixFindSkew(ink.get(), &angle, &confidence) != 0) return 0;
  constexpr l_float32 kMinConfidence = 3.0F;  // leptonica's own for deskewing
  return confidence >= kMinConfidence ? static_cast<double>(angle) : 0;
}

PixPtr Rotate(PixPtr pix, double degrees) {
  if (std::fabs(degrees) < 0.05) return pix;
  // pixRotate turns clockwise for a positive angle.
  PIX* turned =
      pixRotate(pix.get(), static_cast<l_float32>(-degrees * M_PI / 180.0), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0);
  if (turned) pix.reset(turned);
  return pix;
}

// Single specks and dark areas that reach the edge of the page (the book's spine, the scanner's
// lid) painted white.
PixPtr ClearJunk(PixPtr pix) {
  const PixPtr ink = Ink(pix.get());
  l_int32 changed = 0;
  const PixPtr kept(pixSelectBySize(ink.get(), 2, 2, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, &changed));
  const PixPtr inside(kept ? pixRemoveBorderConnComps(kept.get(), 8) : nullptr);
  if (!inside) return pix;
  if (const PixPtr junk(pixSubtract(nullptr, ink.get(), inside.get())); junk) pixSetMasked(pix.get(), junk.get(), 255);
  return pix;
}

}  // namespace

Bitmap GreyPage(const Bitmap& page) { return FromGreyPix(ToGreyPix(page).get()); }

Bitmap NormaliseBackground(const Bitmap& grey) {
  QuietLeptonica();
  return FromGreyPix(Normalise(ToGreyPix(grey)).get());
}

double PageSkewDegrees(const Bitmap& grey) {
  QuietLeptonica();
  return Skew(ToGreyPix(grey).get());
}

Bitmap RotatePage(const Bitmap& grey, double degrees) {
  QuietLeptonica();
  return FromGreyPix(Rotate(ToGreyPix(grey), degrees).get());
}

Bitmap RemoveSpeckle(const Bitmap& grey) {
  QuietLeptonica();
  return FromGreyPix(ClearJunk(Denoise(ToGreyPix(grey), 128)).get());
}

Bitmap CleanPage(const Bitmap& page) {
  QuietLeptonica();
  PixPtr pix = Denoise(Normalise(ToGreyPix(page)), kNormalisedInk);
  // The normalised background (200) becomes white and the strokes black.
  pixGammaTRC(pix.get(), pix.get(), 1.0F, 60, 200);
  pix = Thicken(std::move(pix));
  const double skew = Skew(pix.get());
  // The recogniser reads the grey of the strokes better than any threshold of them, so the page
  // stays grey; thresholds only tell what is not text.
  return FromGreyPix(ClearJunk(Rotate(std::move(pix), -skew)).get());
}

}  // namespace ambrel
