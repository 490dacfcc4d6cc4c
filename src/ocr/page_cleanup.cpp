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
    setMsgSeverity(L_SEVERITY_NONE);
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
  QuietLeptonica();
  const PixPtr grey = ToGreyPix(page);
  PixPtr pix(pixBackgroundNormSimple(grey.get(), nullptr, nullptr));
  if (!pix) pix.reset(pixCopy(nullptr, grey.get()));
  // Once the background is normalised (to 200), one threshold tells ink from paper everywhere;
  // the analyses below use it (Sauvola's is for pages that are not normalised).
  constexpr l_int32 kNormalInk = 150;
  // Salt and pepper (many specks of one or two pixels) goes through a median, which keeps edges.
  // Other noise is smoothed, the more the noisier the paper (the spread of the grey well away from
  // any stroke): noise costs the recogniser more than the sharpness smoothing takes.
  {
    const PixPtr binary(pixConvertTo1(pix.get(), kNormalInk));
    l_int32 changed = 0, ink = 0, strokeInk = 0;
    const PixPtr strokes(pixSelectBySize(binary.get(), 3, 3, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, &changed));
    if (strokes && pixCountPixels(binary.get(), &ink, nullptr) == 0 &&
        pixCountPixels(strokes.get(), &strokeInk, nullptr) == 0 &&
        static_cast<double>(ink - strokeInk) >
            0.002 * static_cast<double>(pixGetWidth(pix.get())) * static_cast<double>(pixGetHeight(pix.get()))) {
      if (PIX* median = pixMedianFilter(pix.get(), 3, 3)) pix.reset(median);
    }
  }
  {
    const PixPtr binary(pixConvertTo1(pix.get(), kNormalInk));
    const PixPtr paper(binary ? pixInvert(nullptr, binary.get()) : nullptr);
    const PixPtr farFromInk(paper ? pixErodeBrick(nullptr, paper.get(), 7, 7) : nullptr);
    l_float32 spread = 0;
    if (farFromInk && pixGetAverageMasked(pix.get(), farFromInk.get(), 0, 0, 2, L_STANDARD_DEVIATION, &spread) == 0 &&
        spread > 8) {
      const l_int32 half = spread > 13 ? 2 : 1;
      if (PIX* smooth = pixBlockconv(pix.get(), half, half)) pix.reset(smooth);
    }
  }
  // The normalised background (200) becomes white and the strokes black.
  pixGammaTRC(pix.get(), pix.get(), 1.0F, 60, 200);
  // Strokes worn thinner than 3 pixels (nearly nothing of the ink survives an opening by a 3 x 3
  // square) are thickened by a pixel each side, which the recogniser needs to see them at all.
  {
    const PixPtr binary(pixConvertTo1(pix.get(), 128));
    l_int32 changed = 0;
    // Letters: what is at least 6 pixels in one direction (noise is not).
    const PixPtr letters(binary ? pixSelectBySize(binary.get(), 6, 6, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, &changed)
                                : nullptr);
    const PixPtr opened(letters ? pixOpenBrick(nullptr, letters.get(), 3, 3) : nullptr);
    l_int32 ink = 0, thick = 0;
    if (opened && pixCountPixels(letters.get(), &ink, nullptr) == 0 &&
        pixCountPixels(opened.get(), &thick, nullptr) == 0 && ink > 0 && thick < ink / 10) {
      if (PIX* darker = pixErodeGray(pix.get(), 3, 3)) pix.reset(darker);
    }
  }
  {
    const PixPtr binary(pixConvertTo1(pix.get(), 128));
    l_float32 angle = 0, confidence = 0;
    if (binary && pixFindSkew(binary.get(), &angle, &confidence) == 0 && confidence >= 3.0F &&
        std::fabs(angle) >= 0.05F) {
      if (PIX* turned = pixRotate(pix.get(), static_cast<l_float32>(angle * M_PI / 180.0), L_ROTATE_AREA_MAP,
                                  L_BRING_IN_WHITE, 0, 0))
        pix.reset(turned);
    }
  }
  // The recogniser reads the grey of the strokes better than any threshold of them, so the page
  // stays grey; the binarised page only says what is not text: single specks, and dark areas that
  // reach the edge of the page (the book's spine, the scanner's lid), which are painted white.
  const PixPtr binary(pixConvertTo1(pix.get(), 128));
  l_int32 changed = 0;
  const PixPtr kept(pixSelectBySize(binary.get(), 2, 2, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, &changed));
  const PixPtr inside(kept ? pixRemoveBorderConnComps(kept.get(), 8) : nullptr);
  if (kept && inside) {
    const PixPtr junk(pixSubtract(nullptr, binary.get(), inside.get()));
    if (junk) pixSetMasked(pix.get(), junk.get(), 255);
  }
  return FromGreyPix(pix.get());
}

}  // namespace ambrel
