#pragma once
// The pictures the helper draws for the user to look at: the size a page is drawn at, and the
// pixels written as a binary PPM (P6, 8 bits a channel) that the window reads back.

#include <algorithm>
#include <cstddef>
#include <string>

#include "extract/text_layer_protocol.h"

namespace ambrel {

// The scale that fits a page of width x height into maxWidth x maxHeight (each side bounded by
// kMostPictureSide), never above `most`; 0 for a page or a box without an area.
inline double FitScale(double width, double height, int maxWidth, int maxHeight, double most) {
  maxWidth = std::clamp(maxWidth, 0, kMostPictureSide);
  maxHeight = std::clamp(maxHeight, 0, kMostPictureSide);
  if (!(width > 0) || !(height > 0) || maxWidth <= 0 || maxHeight <= 0) return 0;
  return std::min({maxWidth / width, maxHeight / height, most});
}

// A PPM of RGB rows: row r of `rows` at rows + r * stride, width * 3 bytes of it used.
inline std::string PortablePixmap(const unsigned char* rows, int width, int height, std::size_t stride) {
  std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  const std::size_t line = static_cast<std::size_t>(width) * 3;
  out.reserve(out.size() + line * static_cast<std::size_t>(height));
  for (int r = 0; r < height; ++r)
    out.append(reinterpret_cast<const char*>(rows + stride * static_cast<std::size_t>(r)), line);
  return out;
}

}  // namespace ambrel
