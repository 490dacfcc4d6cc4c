#pragma once
// OCR through the exchange folder: chosen pages of a book are rendered (ddjvu, pdftoppm),
// converted into JPEG files in the exchange folder, and the texts that the OCR program writes
// beside them ("<base>.txt") are collected into the book's text satellite.
//
// All the pages of a book are handed over first and their texts collected afterwards, in page
// order: a worker with several cores recognises them side by side. The collected text, the
// satellites and the files left behind are those of handing over page by page.
//
// Page names: with RGNameJPG 0 "temp" + the run's counter (7 digits) + "-" + the run's work
// folder name, so that two runs sharing an exchange folder never take each other's pages; with
// 1 or 2 the book's TTH or ED2K + "_" + the page number (4 digits).

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "extract/tool_runner.h"
#include "ocr/exchange_folder.h"
#include "ocr/ocr_stage.h"

namespace ambrel {

class Engine;
class WorkFolder;

// The OCR workers this program started, one a folder, and the hash page names in use. Books
// worked on side by side share one: one worker serves them all, and two copies of one book
// never hand over pages of the same names at once. Safe to use from several threads.
class OcrWorkers {
 public:
  OcrWorkers() = default;
  ~OcrWorkers();
  OcrWorkers(const OcrWorkers&) = delete;
  OcrWorkers& operator=(const OcrWorkers&) = delete;

  // Starts ambrel-ocrd for the folder unless a worker serves it; a failure is logged to `engine`.
  void Ensure(Engine& engine, const std::string& folder);

  // Takes `name` for the caller, waiting while another book in work has it; false when the stop
  // request ended the wait (the name is then not taken).
  bool Claim(const std::string& name, const std::atomic<bool>& stop);
  void Release(const std::string& name);

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<StartedWorker>> started_;
  std::set<std::string> names_;
};

class ExchangeOcr : public OcrStage {
 public:
  // With `startWorker`, a folder that no worker serves gets ambrel-ocrd started for it (through
  // `workers`, shared with other books in work, or else workers of this object's own), ended with
  // the last owner of `workers`. The renders and their scripts go to `work`.
  ExchangeOcr(Engine& engine, const WorkFolder& work, bool startWorker = true,
              std::shared_ptr<OcrWorkers> workers = nullptr);
  ~ExchangeOcr() override;

  bool CuneiFormTextLayerFromPdf(const OcrRequest& request) override;
  bool CuneiFormTextLayerFromDjvu(const OcrRequest& request) override;

  // The workers of this object, to share with the stages of other books in work.
  const std::shared_ptr<OcrWorkers>& sharedWorkers() const { return workers_; }

 private:
  struct Format;
  bool TextLayer(const OcrRequest& request, const Format& format);
  void EnsureWorker(const std::string& folder);
  // Waits until the file exists, at most `seconds`, showing the seconds waited and `status`.
  void WaitForFile(const std::string& path, const std::string& status, int seconds);

  Engine& engine_;
  const WorkFolder& work_;
  ToolContext tools_;
  bool startWorker_;
  std::shared_ptr<OcrWorkers> workers_;
};

// Deletes the text file and then the image file, each when it exists.
void DeletePageFiles(const std::string& imagePath, const std::string& textPath);

}  // namespace ambrel
