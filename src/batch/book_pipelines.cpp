#include "batch/book_pipelines.h"

#include <strings.h>

#include "extract/djvu_text.h"
#include "extract/isbn_detect.h"
#include "extract/pdf_text.h"
#include "extract/tool_check.h"
#include "extract/tool_script.h"
#include "lookup/title_resolution.h"
#include "ocr/exchange_ocr.h"
#include "shell/engine.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/work_folder.h"

namespace ambrel {

BookPipelines::BookPipelines(Engine& engine, TitleSources& sources, OcrStage* ocr)
    : BookPipelines(engine, sources, ocr, nullptr) {}

BookPipelines::BookPipelines(Engine& engine, TitleSources& sources, OcrStage* ocr, std::shared_ptr<OcrWorkers> workers)
    : engine_(engine),
      sources_(sources),
      ocr_(ocr),
      tools_(ToolContextOf(engine)),
      work_(std::make_unique<WorkFolder>(engine.programFolder())) {
  if (!ocr_) {
    ownOcr_ = std::make_unique<ExchangeOcr>(engine, *work_, true, std::move(workers));
    ocr_ = ownOcr_.get();
  }
}

BookPipelines::~BookPipelines() = default;

std::unique_ptr<BatchStages> BookPipelines::ForLane(Engine& lane) {
  if (!ownOcr_) return nullptr;
  return std::unique_ptr<BatchStages>(new BookPipelines(lane, sources_, nullptr, ownOcr_->sharedWorkers()));
}

void BookPipelines::CheckTools(const std::vector<std::string>& books) {
  bool pdf = false, djvu = false;
  for (const std::string& book : books) {
    const std::string ext = Extension(book);
    pdf = pdf || strcasecmp(ext.c_str(), ".pdf") == 0;
    djvu = djvu || strcasecmp(ext.c_str(), ".djvu") == 0 || strcasecmp(ext.c_str(), ".djv") == 0;
  }
  const Settings& s = engine_.settings();
  if (pdf) RequireTools(s.text("EPathPdfToText"), "EPathPdfToText", {"pdfinfo", "pdftotext"});
  if (djvu) RequireTools(s.text("EPathDjvuToText"), "EPathDjvuToText", {"djvused", "djvutxt"});
}

bool BookPipelines::OcrWanted(const std::string& bookPath) const {
  const Settings& s = engine_.settings();
  return s.checked("CBoxUseOCR") && (!FileExists(bookPath + std::string(kNameBookExt)) || s.checked("CBoxUseOCRAll"));
}

void BookPipelines::IsbnAndTitles(const std::string& bookPath, const char* foundLine, bool fromOcr) {
  const Settings& s = engine_.settings();
  IsbnOptions options;
  options.checkDigits = s.checked("CBoxIsbnCheckDigit");
  options.repairOcrDigits = fromOcr && s.checked("CBoxOcrDigitRepair");
  const std::string isbn = bookPath + std::string(kIsbnExt);
  if (!IsbnFromText(bookPath + std::string(kTxtExt), isbn, options)) return;
  engine_.Log(foundLine);
  ResolveNameBook(engine_, sources_, isbn, bookPath + std::string(kNameBookExt));
}

OcrRequest BookPipelines::Request(const std::string& bookPath, bool pdf, int first, int last, int pages) const {
  const Settings& s = engine_.settings();
  OcrRequest r;
  r.book = bookPath;
  r.textPath = bookPath + std::string(kTxtExt);
  r.toolFolder = pdf ? s.text("EPathPdfToText") : s.text("EPathDjvuToText");
  if (pdf) r.configName = s.text("EditCfgPdf");
  r.exchangeFolder = s.text("EditDirExchCuneiForm");
  r.resolution = std::to_string(s.number("SpinEditScale"));
  r.first = first;
  r.last = last;
  r.pages = pages;
  r.limitSeconds = s.number("SditTimeWaitAndKill");
  r.ocrWaitSeconds = s.number("SditTimeWaitOCR");
  r.naming = s.number("RGNameJPG");
  return r;
}

bool BookPipelines::Recognise(const OcrRequest& request, bool pdf) {
  return pdf ? ocr_->CuneiFormTextLayerFromPdf(request) : ocr_->CuneiFormTextLayerFromDjvu(request);
}

void BookPipelines::ProcessBook(const std::string& bookPath, const Format& format) {
  const std::optional<int> pages = format.pages();
  if (!pages) return;
  engine_.Log("Страниц " + std::to_string(*pages));
  int first = engine_.settings().number("SpinEditStrBegin"), last = engine_.settings().number("SpinEditStrEnd");
  ClampPages(*pages, first, last);
  if (format.textLayer(first, last, *pages)) {
    IsbnAndTitles(bookPath, " найден ISBN ", false);
  } else {
    engine_.Log("Ошибка, текстовый слой не извлечен! ");
  }
  if (!OcrWanted(bookPath)) return;
  if (Recognise(Request(bookPath, format.pdf, first, last, *pages), format.pdf))
    IsbnAndTitles(bookPath, " после распоз. найден ISBN ", true);
}

void BookPipelines::ProcessPdfBook(const std::string& bookPath) {
  const PdfTools tools = PdfToolsOf(engine_);
  ProcessBook(bookPath,
              {true,
               [&]() -> std::optional<int> {
                 if (!InfoFromPdf(tools_, *work_, bookPath, tools)) return std::nullopt;
                 const std::string info = bookPath + std::string(kInfoExt);
                 if (!NulToSpaceFile(info) || !RepairUtf8File(info) ||
                     LoadTextRetry(info).find("Pages:") == std::string::npos) {
                   engine_.Log(" ошибка при обработке " + info);
                   return std::nullopt;
                 }
                 return GetPagesFromInfo(info);
               },
               [&](int first, int last, int pages) {
                 return TextLayerFromPdf(tools_, *work_, bookPath, bookPath + std::string(kTxtExt), tools, first,
                                         last, pages);
               }});
}

void BookPipelines::ProcessDjvuBook(const std::string& bookPath) {
  const DjvuTools tools = DjvuToolsOf(engine_);
  ProcessBook(bookPath,
              {false,
               [&]() -> std::optional<int> {
                 const int pages = GetPagesInOneFileDjvu(tools_, *work_, bookPath, tools);
                 if (pages > 0) return pages;
                 engine_.Log(" ошибка при выполнении GetPagesInOneFileDjvu");
                 return std::nullopt;
               },
               [&](int first, int last, int pages) {
                 return TextLayerFromDjvu(tools_, *work_, bookPath, bookPath + std::string(kTxtExt), tools, first,
                                          last, pages);
               }});
}

}  // namespace ambrel
