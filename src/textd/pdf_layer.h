#pragma once
// PDF books read with poppler, the library pdfinfo and pdftotext are built on, giving what those
// tools give: the description pdfinfo prints and the text pdftotext writes for a page range.

#include <string>

#include "extract/text_layer_protocol.h"

namespace ambrel {

// Set up once, before the first book (poppler's global parameters and its error output).
void StartPdfLayer();

// `pdfinfo BOOK` and `pdftotext -f FROM -l TO BOOK OUT` of the book open now (opened again when
// the path or the file changed since).
LayerAnswer PdfInfoAnswer(const std::string& book);
LayerAnswer PdfTextAnswer(const std::string& book, int from, int to);
// A picture of one page that fits maxWidth x maxHeight pixels (LayerAsk::PdfPicture).
LayerAnswer PdfPictureAnswer(const std::string& book, int page, int maxWidth, int maxHeight);

}  // namespace ambrel
