#pragma once
// The cover of a book that describes itself (EPUB, FB2): the picture its metadata names, decoded
// with leptonica in the helper (a picture from a book is outside input), fitted to a box.

#include <string>

#include "extract/text_layer_protocol.h"

namespace ambrel {

// LayerAsk::CoverPicture: `made` and a PPM in `out`, or `err` saying why there is none.
LayerAnswer CoverPictureAnswer(const std::string& book, int maxWidth, int maxHeight);

}  // namespace ambrel
