// The table of book formats: one row a format. A new format is its own file under extract/ and
// its row here; the batch, the tool check, OCR and every list of formats the user reads take it
// from this table.
#include "extract/book_format.h"
#include "extract/djvu_text.h"
#include "extract/epub_book.h"
#include "extract/fb2_book.h"
#include "extract/mobi_book.h"
#include "extract/pdf_text.h"

namespace ambrel {

std::span<const BookFormat* const> BookFormats() {
  static const BookFormat* const kFormats[] = {&kPdfFormat, &kDjvuFormat,   &kEpubFormat,
                                               &kFb2Format, &kFb2ZipFormat, &kMobiFormat};
  return kFormats;
}

}  // namespace ambrel
