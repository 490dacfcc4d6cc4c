#pragma once
// The PDF text layer through poppler's pdfinfo and pdftotext: the description (".info"), the page
// count, and the text of the first and last pages (".txt").

#include <string>

#include "extract/book_format.h"

namespace ambrel {

class Engine;
class WorkFolder;
struct ToolContext;

// The tools and their configuration, as set in the window.
struct PdfTools {
  std::string folder;      // EPathPdfToText; empty: the tools on PATH
  std::string configName;  // EditCfgPdf; empty: no "-cfg"
  int limitSeconds = 60;   // SditTimeWaitAndKill
  bool inProcess = false;  // CBoxTextInProcess: the text-layer helper answers for the tools
};
PdfTools PdfToolsOf(const Engine& engine);

// pdfinfo's description into bookPath + ".info" (written in the work folder, then put in place);
// true when the run succeeded and the description was put in place.
[[nodiscard]] bool InfoFromPdf(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                               const PdfTools& tools);

// The page count from the first "Pages:" line; 0 when the file is missing, has no such line, or
// the value there is not a number.
int GetPagesFromInfo(const std::string& infoPath);
// The same for the description's text (lines as LoadTextRetry gives them).
int PagesFromInfoText(std::string_view info);

// The text of pages 1..S and N-E..N (or of the whole book when S and E are 0) into textPath.
// True when the text satellite was produced.
[[nodiscard]] bool TextLayerFromPdf(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                                    const std::string& textPath, const PdfTools& tools, int first, int last, int pages);

// The PDF row of BookFormats(): ".pdf" holding "%PDF", read by pdfinfo and pdftotext, pages
// rendered by pdftoppm.
extern const BookFormat kPdfFormat;

}  // namespace ambrel
