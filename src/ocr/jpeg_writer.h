#pragma once
// JPEG files through libjpeg (libjpeg-turbo): baseline, the encoder's defaults and a quality
// factor, from 24-bit colour rows whatever the pixel format of the bitmap.

#include <string>

#include "ocr/bitmap.h"

namespace ambrel {

// Writes the bitmap to `path` (created or emptied). Throws FileError when the file cannot be
// written; a file left half written is removed.
void WriteJpegFile(const Bitmap& bitmap, int quality, const std::string& path);

}  // namespace ambrel
