#pragma once
// Cleaning a scanned page before OCR (CBoxOcrCleanup), with leptonica, the image library tesseract
// is built on: the background and contrast normalised, the page binarised by Sauvola's adaptive
// threshold (uneven light, grey paper and bleeding strokes get one threshold each neighbourhood),
// the skew found on that and the page rotated back, and specks smaller than any stroke and dark
// areas that reach the page's edge removed. Each step is a function of its own, on grey pages
// (Indexed8 with a grey palette, 0 black).

#include "ocr/bitmap.h"

namespace ambrel {

// The page in grey, whatever its pixel format.
Bitmap GreyPage(const Bitmap& page);

// The background brought to one light level and the contrast stretched.
Bitmap NormaliseBackground(const Bitmap& grey);

// Black and white (0 and 255) by Sauvola's threshold.
Bitmap BinarisePage(const Bitmap& grey);

// The skew of the text lines in degrees (counter-clockwise positive), within 7 degrees; 0 when
// none is found with confidence.
double PageSkewDegrees(const Bitmap& grey);

// The page turned by `degrees` (counter-clockwise positive), white brought in at the corners.
Bitmap RotatePage(const Bitmap& grey, double degrees);

// A black and white page without the black specks too small to be any part of a letter at the
// render resolution (fewer than 3 pixels in both directions).
Bitmap RemoveSpeckle(const Bitmap& binary);

// All of it, in order: grey, background, skew turned back, then specks and dark areas at the
// edge painted white. The page stays grey: the recogniser reads grey strokes better than any
// threshold of them; the binarised page only finds what is not text.
Bitmap CleanPage(const Bitmap& page);

}  // namespace ambrel
