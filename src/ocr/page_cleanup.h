#pragma once
// Cleaning a scanned page before OCR (CBoxOcrCleanup), with leptonica, the image library tesseract
// is built on: the background and contrast normalised (uneven light, grey paper, show-through),
// noise taken down (a median for salt and pepper, smoothing by how noisy the paper is), worn
// strokes thickened, the skew of the lines found and the page turned back, and specks and dark
// areas that reach the page's edge painted white. The page stays grey: the recogniser reads grey
// strokes better than any threshold of them. The steps are functions of their own, on grey pages
// (Indexed8 with a grey palette, 0 black), for the tests.

#include "ocr/bitmap.h"

namespace ambrel {

// The page in grey, whatever its pixel format.
Bitmap GreyPage(const Bitmap& page);

// The background brought to one light level (200) and the contrast stretched.
Bitmap NormaliseBackground(const Bitmap& grey);

// The skew of the text lines in degrees (counter-clockwise positive), within 7 degrees; 0 when
// none is found with confidence. The paper is white (or normalised).
double PageSkewDegrees(const Bitmap& grey);

// The page turned by `degrees` (counter-clockwise positive), white brought in at the corners.
Bitmap RotatePage(const Bitmap& grey, double degrees);

// The page with its noise taken down and without specks (of one or two pixels) and dark areas at
// its edge; strokes stay, also thin ones. The paper is white (or normalised).
Bitmap RemoveSpeckle(const Bitmap& grey);

// All of it, in order: grey, background, noise, contrast, worn strokes, skew, specks and edges.
Bitmap CleanPage(const Bitmap& page);

}  // namespace ambrel
