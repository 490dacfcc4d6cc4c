#include "batch/book_pipelines.h"

#include <strings.h>

#include "extract/djvu_text.h"
#include "extract/isbn_detect.h"
#include "extract/pdf_text.h"
#include "extract/tool_check.h"
#include "extract/tool_script.h"
#include "lookup/title_database.h"
#include "lookup/title_resolution.h"
#include "shell/engine.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/work_folder.h"

namespace ambrel {

BookPipelines::BookPipelines(Engine& engine, OcrStage* ocr)
    : engine_(engine), ocr_(ocr), work_(std::make_unique<WorkFolder>(engine.programFolder())) {}

BookPipelines::~BookPipelines() = default;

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

void BookPipelines::IsbnAndTitles(const std::string& bookPath, const char* foundLine) {
  const std::string isbn = bookPath + std::string(kIsbnExt);
  if (!IsbnFromText(bookPath + std::string(kTxtExt), isbn)) return;
  engine_.Log(foundLine);
  ResolveNameBook(engine_, isbn, bookPath + std::string(kNameBookExt));
}

OcrRequest BookPipelines::Request(const std::string& bookPath, bool pdf, int first, int last, int pages) const {
  const Settings& s = engine_.settings();
  OcrRequest r;
  r.book = bookPath;
  r.textPath = bookPath + std::string(kTxtExt);
  r.toolFolder = s.text(pdf ? "EPathPdfToText" : "EPathDjvuToText");
  if (pdf) r.configName = s.text("EditCfgPdf");
  r.exchangeFolder = s.text("EditDirExchCuneiForm");
  r.resolution = std::to_string(s.number("SpinEditScale"));
  r.first = first;
  r.last = last;
  r.pages = pages;
  r.limitSeconds = s.number("SditTimeWaitAndKill");
  r.ocrWaitSeconds = s.number("SditTimeWaitOCR");
  return r;
}

bool BookPipelines::Recognise(const OcrRequest& request, bool pdf) {
  if (!ocr_) return false;
  return pdf ? ocr_->CuneiFormTextLayerFromPdf(request) : ocr_->CuneiFormTextLayerFromDjvu(request);
}

void BookPipelines::ProcessPdfBook(const std::string& bookPath) {
  const PdfTools tools = PdfToolsOf(engine_);
  if (!InfoFromPdf(engine_, *work_, bookPath, tools)) return;
  const std::string info = bookPath + std::string(kInfoExt);
  if (!NulToSpaceFile(info) || !RepairUtf8File(info) || LoadTextRetry(info).find("Pages:") == std::string::npos) {
    engine_.Log(" ошибка при обработке " + info);
    return;
  }
  const int pages = GetPagesFromInfo(info);
  engine_.Log("Страниц " + std::to_string(pages));
  int first = engine_.settings().number("SpinEditStrBegin"), last = engine_.settings().number("SpinEditStrEnd");
  ClampPages(pages, first, last);
  if (TextLayerFromPdf(engine_, *work_, bookPath, bookPath + std::string(kTxtExt), tools, first, last, pages)) {
    IsbnAndTitles(bookPath, " найден ISBN ");
  } else {
    engine_.Log("Ошибка, текстовый слой не извлечен! ");
  }
  if (!OcrWanted(bookPath)) return;
  if (Recognise(Request(bookPath, true, first, last, pages), true)) IsbnAndTitles(bookPath, " после распоз. найден ISBN ");
}

void BookPipelines::ProcessDjvuBook(const std::string& bookPath) {
  const Settings& s = engine_.settings();
  const std::string folder = s.text("EPathDjvuToText");
  const int limit = s.number("SditTimeWaitAndKill");
  const int pages = GetPagesInOneFileDjvu(engine_, *work_, folder, bookPath, limit);
  if (pages <= 0) {
    engine_.Log(" ошибка при выполнении GetPagesInOneFileDjvu");
    return;
  }
  engine_.Log("Страниц " + std::to_string(pages));
  int first = s.number("SpinEditStrBegin"), last = s.number("SpinEditStrEnd");
  ClampPages(pages, first, last);
  const std::string text = bookPath + std::string(kTxtExt);
  if (TextLayerFromDjvu(engine_, *work_, bookPath, text, folder, first, last, pages, limit)) {
    IsbnAndTitles(bookPath, " найден ISBN ");
  } else {
    engine_.Log("Ошибка, текстовый слой не извлечен! ");
  }
  if (!OcrWanted(bookPath)) return;
  if (Recognise(Request(bookPath, false, first, last, pages), false))
    IsbnAndTitles(bookPath, " после распоз. найден ISBN ");
}

bool BookPipelines::MySqlConnected() { return engine_.titleDatabase().connected(); }

void BookPipelines::ConnectMySQL(const std::string& host, const std::string& port, const std::string& database,
                                 const std::string& password, const std::string& user) {
  engine_.titleDatabase().ConnectMySQL(host, port, database, password, user);
}

void BookPipelines::DisconnectMySQL() { engine_.titleDatabase().DisconnectMySQL(); }

}  // namespace ambrel
