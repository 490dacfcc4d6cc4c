#pragma once
// OCR through the exchange folder: chosen pages of a book are rendered (ddjvu, pdftoppm),
// converted into JPEG files in the exchange folder, and the texts that the OCR program writes
// beside them ("<base>.txt") are collected into the book's text satellite.
//
// The pages are handed over a few at a time (OcrRequest::pagesAtOnce) in the order asked for, the
// likeliest to hold the book's ISBN first, and each text is taken as it comes: a page that takes
// long holds no other, and the recognition ends as soon as the caller is sure of the title
// (OcrRequest::enough). The book's text holds the pages taken in the range's own order, each
// followed by an empty line; the pages whose text layer holds print stand there as the layer has
// them and are never rendered.
//
// Page names: with RGNameJPG 0 "temp" + the run's counter (7 digits) + "-" + the run's work
// folder name, so that two runs sharing an exchange folder never take each other's pages; with
// 1 or 2 the book's TTH or ED2K + "_" + the page number (4 digits).
//
// The exchange folder may be shared by other runs, programs and machines, and written by
// anyone. While a book's pages are in it, the book holds a claim there (a FolderClaim,
// "<hash>.ocrbook" or "<work folder name>.ocrbook") that records the name of every page it
// hands over: two copies of one book with hash names, in this process or another or on another
// machine, take turns; when the book is done (also after a stop or a time-out) its pages still
// there are removed; and the pages of a run that died are removed by the next run that finds
// its claim no longer held. Page texts are read only as regular files, never through a link,
// and only up to kMaxPageTextBytes.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "extract/djvu_text.h"
#include "extract/pdf_text.h"
#include "extract/tool_runner.h"
#include "ocr/exchange_folder.h"
#include "ocr/ocr_stage.h"

namespace ambrel {

class Engine;
class WorkFolder;

// The OCR workers this program started, one a folder. Books worked on side by side share one:
// one worker serves them all. Safe to use from several threads.
class OcrWorkers {
 public:
  OcrWorkers() = default;
  ~OcrWorkers();
  OcrWorkers(const OcrWorkers&) = delete;
  OcrWorkers& operator=(const OcrWorkers&) = delete;

  // Starts ambrel-ocrd for the folder unless a worker serves it; a failure is logged to `engine`.
  void Ensure(Engine& engine, const std::string& folder);

  // Once a run for each folder: clears away the pages of runs that died (their book claims are
  // no longer held, see ExchangeOcr).
  void ClearDeadRuns(const std::string& folder);

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<StartedWorker>> started_;
  std::set<std::string> cleared_;
};

class ExchangeOcr : public OcrStage {
 public:
  // With `startWorker`, a folder that no worker serves gets ambrel-ocrd started for it (through
  // `workers`, shared with other books in work, or else workers of this object's own), ended with
  // the last owner of `workers`. The renders and their scripts go to `work`.
  ExchangeOcr(Engine& engine, const WorkFolder& work, bool startWorker = true,
              std::shared_ptr<OcrWorkers> workers = nullptr);
  ~ExchangeOcr() override;

  // False, doing nothing, for a format without a page render.
  bool OcrTextLayer(const OcrRequest& request, const BookFormat& format) override;
  bool OcrTextLayerFromPdf(const OcrRequest& request) { return OcrTextLayer(request, kPdfFormat); }
  bool OcrTextLayerFromDjvu(const OcrRequest& request) { return OcrTextLayer(request, kDjvuFormat); }

  // The workers of this object, to share with the stages of other books in work.
  const std::shared_ptr<OcrWorkers>& sharedWorkers() const { return workers_; }

 private:
  void EnsureWorker(const std::string& folder);

  Engine& engine_;
  const WorkFolder& work_;
  ToolContext tools_;
  bool startWorker_;
  std::shared_ptr<OcrWorkers> workers_;
};

// Deletes the text file and then the image file, each when it exists.
void DeletePageFiles(const std::string& imagePath, const std::string& textPath);

// A page text larger than this is refused: no page holds a megabyte of text.
inline constexpr std::uint64_t kMaxPageTextBytes = 1 << 20;
// The extension of a book's claim in the exchange folder.
inline constexpr std::string_view kBookClaimExt = ".ocrbook";
// The extension of a worker's claim on a page it recognises.
inline constexpr std::string_view kPageClaimExt = ".claim";

}  // namespace ambrel
