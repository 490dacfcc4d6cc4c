#pragma once
// DjVu books read with djvulibre's ddjvuapi, the library djvused and djvutxt are built on,
// giving what those tools give: the page count of `djvused -e n` and the text of `djvutxt`.

#include <string>
#include <vector>

#include "extract/text_layer_protocol.h"

namespace ambrel {

// `djvused -e 'n' BOOK`.
LayerAnswer DjvuPagesAnswer(const std::string& book);
// `djvutxt --page=K BOOK` for each K in turn (each as its own run: an error ends that page
// only), or `djvutxt BOOK` when no page is given (an error ends the whole text there).
LayerAnswer DjvuTextAnswer(const std::string& book, const std::vector<int>& pages);
// A picture of one page that fits maxWidth x maxHeight pixels (LayerAsk::DjvuPicture).
LayerAnswer DjvuPictureAnswer(const std::string& book, int page, int maxWidth, int maxHeight);

}  // namespace ambrel
