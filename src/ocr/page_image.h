#pragma once
// A rendered page (a raw portable pixmap) into the JPEG file the OCR program picks up. Two gates
// stand in front of the decoder: only raw pixmaps ("P6"), and fewer than three hundred million
// pixels.

#include <string>

namespace ambrel {

class Engine;

// Pages of this many pixels or more are refused.
inline constexpr long long kMaxPagePixels = 300000000;

// True when the file begins with "P6".
bool IsBinaryPixmapFile(const std::string& path);
// True when the second line gives a width and a height whose product is below the limit. A line
// without both logs nothing; a page too large logs "слишком большие " + width + " " + height.
// Numbers that are not integers throw std::invalid_argument.
bool CheckPageImageSize(Engine& engine, const std::string& path);

// Writes the page as a JPEG at the quality of SpinEditCompressionQuality: first under the JPEG
// path + "temp" (a new file, never through a link; a name already taken logs a line and gives
// false), then renamed to the JPEG path without replacing an existing file (the temporary file
// is then removed). True once the JPEG was written. Errors of the reader (EInvalidGraphic) and
// of the writer (FileError) go on to the caller.
[[nodiscard]] bool ConvertPpmToJpg(Engine& engine, const std::string& ppmPath, const std::string& jpgPath);

}  // namespace ambrel
