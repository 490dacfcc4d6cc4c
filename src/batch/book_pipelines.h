#pragma once
// The per-format pipelines: page count and description (".info"), text of the first and last
// pages (".txt"), ISBNs in it (".ISBN"), titles for them (".NameBook"), and OCR of the same pages
// when no title is known (or always, when asked) followed by a second ISBN and title pass.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "extract/page_ranges.h"
#include "extract/tool_runner.h"
#include "ocr/ocr_stage.h"

namespace ambrel {

class Engine;
class ExchangeOcr;
class OcrWorkers;
class TitleSources;
class WorkFolder;

class BookPipelines : public BatchStages {
 public:
  // Without an OCR stage given, pages are recognised through the exchange folder (ExchangeOcr,
  // which starts the OCR worker when nobody serves the folder). The tools' working files go to
  // a work folder of this object's own (see WorkFolder).
  // Throws FileError when that folder cannot be made.
  BookPipelines(Engine& engine, TitleSources& sources, OcrStage* ocr = nullptr);
  ~BookPipelines() override;

  void ProcessPdfBook(const std::string& bookPath) override;
  void ProcessDjvuBook(const std::string& bookPath) override;
  // The PDF tools when a ".pdf" is listed, the DjVu tools when a ".djvu" or ".djv" is.
  void CheckTools(const std::vector<std::string>& books) override;
  // Pipelines for `lane` with a work folder and an OCR exchange of their own, the same title
  // sources and OCR workers. Null when an OCR stage was given: that one works one book at a time.
  std::unique_ptr<BatchStages> ForLane(Engine& lane) override;

  // "Использовать OCR" checked and either no ".NameBook" yet or "Использовать OCR всегда".
  bool OcrWanted(const std::string& bookPath) const;

 private:
  // What the two formats do differently: how the page count is found (nothing when the book
  // cannot go on; every failure is logged there) and how the text of the chosen pages is taken.
  struct Format {
    bool pdf;
    std::function<std::optional<int>()> pages;
    std::function<bool(int first, int last, int pages)> textLayer;
  };
  void ProcessBook(const std::string& bookPath, const Format& format);
  // ISBNs of the text satellite (with the options of the settings; OCR digits repaired only in
  // text that came from OCR) and their titles.
  void IsbnAndTitles(const std::string& bookPath, const char* foundLine, bool fromOcr);
  OcrRequest Request(const std::string& bookPath, bool pdf, int first, int last, int pages) const;
  bool Recognise(const OcrRequest& request, bool pdf);

  BookPipelines(Engine& engine, TitleSources& sources, OcrStage* ocr, std::shared_ptr<OcrWorkers> workers);

  Engine& engine_;
  TitleSources& sources_;
  OcrStage* ocr_;
  ToolContext tools_;
  std::unique_ptr<WorkFolder> work_;
  std::unique_ptr<ExchangeOcr> ownOcr_;  // after work_: it works in that folder
};

}  // namespace ambrel
