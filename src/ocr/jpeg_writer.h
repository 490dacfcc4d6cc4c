#pragma once
// JPEG files through libjpeg (libjpeg-turbo): baseline, the encoder's defaults and a quality
// factor, from 24-bit colour rows whatever the pixel format of the bitmap.

#include <sys/types.h>

#include <string>

#include "ocr/bitmap.h"

namespace ambrel {

// Which file a name stood for when it was made: a name in a folder that others write may be
// given to another file later, and only the file we made is renamed or removed.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  // True when `path` names that very file (a regular file, not a link).
  bool Is(const std::string& path) const;
};

// Writes the bitmap to the new file `path`, made with O_EXCL and never through a link (an
// existing name, a link among them, fails with EEXIST). Throws FileError when the file cannot be
// made or written; a file left half written is removed.
FileIdentity WriteJpegFile(const Bitmap& bitmap, int quality, const std::string& path);

}  // namespace ambrel
