#pragma once
// Reading a page image of the exchange folder for recognition. The folder may be shared with
// others: a link is not followed, only a regular file is read, and a file or a picture larger
// than any page the batch hands over is refused before it is decoded.

#include <cstddef>
#include <string>
#include <string_view>

struct Pix;

namespace ambrel::ocrd {

// A page image file is never larger than this (a 300 dpi A3 page at quality 100 is far less).
inline constexpr std::size_t kMaxPageImageBytes = std::size_t{256} << 20;

// The JPEG picture in `bytes`, or nullptr with the reason in
// `why` when it cannot be read or has more pixels than the batch's renders may have. The caller
// destroys it with pixDestroy.
Pix* DecodePageImage(std::string_view bytes, std::string& why);

// The page image at `path`, read as above.
Pix* ReadPageImage(const std::string& path, std::string& why);

}  // namespace ambrel::ocrd
