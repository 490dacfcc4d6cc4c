#include "batch/book_pipelines.h"

#include "extract/djvu_text.h"
#include "extract/isbn_detect.h"
#include "extract/pdf_text.h"
#include "extract/tool_script.h"
#include "lookup/title_database.h"
#include "lookup/title_resolution.h"
#include "shell/engine.h"
#include "shell/satellites.h"
#include "shell/text_files.h"

namespace ambrel {

void ClampPages(int pages, int& first, int& last) {
  if (pages < first + last) first = last = pages / 2;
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
  if (!InfoFromPdf(engine_, bookPath, tools)) return;
  const std::string info = bookPath + std::string(kInfoExt);
  if (!NulToSpaceFile(info) || !RepairUtf8File(info) || LoadTextRetry(info).find("Pages:") == std::string::npos) {
    engine_.Log(" ошибка при обработке " + info);
    return;
  }
  const int pages = GetPagesFromInfo(info);
  engine_.Log("Страниц " + std::to_string(pages));
  int first = engine_.settings().number("SpinEditStrBegin"), last = engine_.settings().number("SpinEditStrEnd");
  ClampPages(pages, first, last);
  if (TextLayerFromPdf(engine_, bookPath, bookPath + std::string(kTxtExt), tools, first, last, pages)) {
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
  const int pages = GetPagesInOneFileDjvu(engine_, folder, bookPath, limit);
  if (pages <= 0) {
    engine_.Log(" ошибка при выполнении GetPagesInOneFileDjvu");
    return;
  }
  engine_.Log("Страниц " + std::to_string(pages));
  int first = s.number("SpinEditStrBegin"), last = s.number("SpinEditStrEnd");
  ClampPages(pages, first, last);
  if (TextLayerFromDjvu(engine_, bookPath, bookPath + std::string(kTxtExt), folder, first, last, pages, limit)) {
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
