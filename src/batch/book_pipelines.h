#pragma once
// The per-format pipelines: page count and description (".info"), text of the first and last
// pages (".txt"), ISBNs in it (".ISBN"), titles for them (".NameBook"), and OCR of the same pages
// when no title is known (or always, when asked) followed by a second ISBN and title pass; last,
// when asked, a title for a book still without one by its own words (title page, description,
// file name).

#include <memory>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "extract/djvu_text.h"
#include "extract/page_ranges.h"
#include "extract/pdf_text.h"
#include "extract/tool_runner.h"
#include "ocr/ocr_stage.h"
#include "shell/messages.h"

namespace ambrel {

class Engine;
class ExchangeOcr;
class OcrWorkers;
class WorkFolder;

class BookPipelines : public BatchStages {
 public:
  // Without an OCR stage given, pages are recognised through the exchange folder (ExchangeOcr,
  // which starts the OCR worker when nobody serves the folder). The tools' working files go to
  // a work folder of this object's own (see WorkFolder).
  // Throws FileError when that folder cannot be made.
  explicit BookPipelines(Engine& engine, OcrStage* ocr = nullptr);
  ~BookPipelines() override;

  // The book's page count and description (".info"), the text of its chosen pages, ISBNs and
  // titles, then OCR of those of the same pages that have no print in their text layer when it
  // is wanted and the format has a page render.
  StageResult ProcessBook(const std::string& bookPath, const BookFormat& format, const TitleLookup& titles) override;
  StageResult ProcessPdfBook(const std::string& bookPath, const TitleLookup& titles) {
    return ProcessBook(bookPath, kPdfFormat, titles);
  }
  StageResult ProcessDjvuBook(const std::string& bookPath, const TitleLookup& titles) {
    return ProcessBook(bookPath, kDjvuFormat, titles);
  }
  // The tools of each format that a listed book has the extension of.
  void CheckTools(const std::vector<std::string>& books) override;
  // Pipelines for `lane` with a work folder and an OCR exchange of their own, the same title
  // OCR workers. Null when an OCR stage was given: that one works one book at a time.
  std::unique_ptr<BatchStages> ForLane(Engine& lane) override;

  // "Использовать OCR" checked and either no ".NameBook" yet or "Использовать OCR всегда".
  bool OcrWanted(const std::string& bookPath) const;

 private:
  // ISBNs of the text satellite (with the options of the settings; OCR digits repaired only in
  // text that came from OCR) and their titles.
  // `layerText`: after OCR, the text layer's pages it replaced (IsbnOwnership judges by them).
  void IsbnAndTitles(const std::string& bookPath, const TitleLookup& titles, std::string_view foundLine, bool fromOcr,
                     const std::string* layerText = nullptr);
  // CBoxFindDoi: the DOI and arXiv identifiers of the book's text and description into ".DOI".
  void PaperIds(const std::string& bookPath);
  // CBoxTitleFromBook: ".NameBook" from the description of a book that describes itself, when
  // no title source found a title.
  void TitleFromBook(const std::string& bookPath);
  // CBoxTitleByText, the run's title index open and the book still without a title: it is matched
  // by its words once the ISBN steps (and OCR) are done.
  bool MatchingWanted(const std::string& bookPath, const TitleLookup& titles) const;
  OcrRequest Request(const std::string& bookPath, const BookFormat& format, int first, int last, int pages) const;
  // Whether OCR can find anything (CBoxUseOCRAll: always, every page of the range). The pages
  // whose text layer (`layerText`, the layer's ".txt") holds print are not recognised: they go
  // into the request as they are; a book with print on most of its pages is not recognised at
  // all. The others are asked for the likeliest first, until a title from the book's own ISBN is
  // sure.
  bool OcrNeeded(OcrRequest& request, const BookFormat& format, const std::string* layerText, const TitleLookup& titles);
  // A book nothing could be read from in this run (whatever older runs left beside it), with the
  // first reason a stage noted.
  StageResult Unread() const;
  // A book something was read from: what stands beside it now.
  StageResult Found(const std::string& bookPath) const;

  BookPipelines(Engine& engine, OcrStage* ocr, std::shared_ptr<OcrWorkers> workers);

  Engine& engine_;
  OcrStage* ocr_;
  ToolContext tools_;
  std::unique_ptr<WorkFolder> work_;
  std::unique_ptr<ExchangeOcr> ownOcr_;  // after work_: it works in that folder
  bool titleWritten_ = false;            // the book in work got a title in this run
};

}  // namespace ambrel
