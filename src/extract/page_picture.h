#pragma once
// A page of a book drawn for the user to look at (the review of titles, the results table's
// thumbnails). The text-layer helper draws it, so a book that hangs or crashes the library costs
// that picture only, never the window; the time limit is the tools'. Callable from any thread:
// each thread keeps a helper of its own.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace ambrel {

struct PagePicture {
  int width = 0, height = 0;
  std::string rgb;  // width * height * 3 bytes, rows top down; empty when there is no picture
  std::string why;  // why there is none
  bool drawn() const { return !rgb.empty(); }
};

// Whether the book is of a format whose pages can be drawn (PDF, DjVu).
bool PagesCanBeDrawn(const std::string& book);
// Whether it is of a format whose cover can be drawn as its page 1 (EPUB, FB2).
bool CoverCanBeDrawn(const std::string& book);

// Page `page` (1 for the first; of an EPUB or FB2 book, its cover) drawn to fit maxWidth x
// maxHeight. Stop cuts it short (no picture, no reason).
PagePicture DrawBookPage(const std::string& book, int page, int maxWidth, int maxHeight, const std::atomic<bool>& stop,
                         int limitSeconds);

// A binary PPM (P6, 255) read back; nothing for anything else or sides beyond what a picture
// request may ask (kMostPictureSide).
std::optional<PagePicture> ReadPortablePixmap(std::string_view ppm);

}  // namespace ambrel
