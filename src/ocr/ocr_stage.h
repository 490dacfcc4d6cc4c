#pragma once
// The OCR stage as the pipelines see it: chosen pages of a book recognised into its text
// satellite.

#include <functional>
#include <map>
#include <string>
#include <vector>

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
  // The pages to recognise, the likeliest to hold the book's ISBN first; empty: every page of
  // first/last (OcrPages), in page order.
  std::vector<int> order;
  // Pages of the range whose text layer holds print: not recognised, their layer's text stands in
  // the book's text in their place.
  std::map<int, std::string> layerPages;
  // Pages handed to the worker at a time (at least 1).
  int pagesAtOnce = 2;
  // Asked with the text so far (the pages taken, in the range's order) each time a page's text
  // comes; true ends the recognition there (the book's title is sure). Null: every page.
  std::function<bool(const std::string& text)> enough;
};

// Recognition of rendered pages; true when recognised text was written to the text satellite.
class OcrStage {
 public:
  virtual ~OcrStage() = default;
  // The pages are rendered by the format's PageRender (which it has).
  virtual bool OcrTextLayer(const OcrRequest& request, const BookFormat& format) = 0;
};

}  // namespace ambrel
