#pragma once
// The OCR stage as the pipelines see it: chosen pages of a book recognised into its text
// satellite.

#include <string>

#include "extract/book_format.h"

namespace ambrel {

// What the OCR stage gets for one book.
struct OcrRequest {
  std::string book, textPath;
  std::string toolFolder, configName;  // the tools of the book's format
  std::string exchangeFolder;          // EditDirExchCuneiForm, as typed
  std::string resolution;              // SpinEditScale as text
  int first = 0, last = 0, pages = 0;  // after the clamp
  int limitSeconds = 60, ocrWaitSeconds = 60;
  int naming = 0;  // RGNameJPG: 0 the run's counter, 1 the book's TTH, 2 its ED2K
};

// Recognition of rendered pages; true when recognised text was written to the text satellite.
class OcrStage {
 public:
  virtual ~OcrStage() = default;
  // The pages are rendered by the format's PageRender (which it has).
  virtual bool CuneiFormTextLayer(const OcrRequest& request, const BookFormat& format) = 0;
};

}  // namespace ambrel
