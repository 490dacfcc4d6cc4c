#pragma once
// The DjVu text layer through djvulibre's djvused and djvutxt: the page count (".info") and the
// text of the first and last pages (".txt").

#include <string>
#include <string_view>

#include "extract/book_format.h"

namespace ambrel {

class Engine;
class WorkFolder;
struct ToolContext;

// The tools, as set in the window.
struct DjvuTools {
  std::string folder;     // EPathDjvuToText; empty: the tools on PATH
  int limitSeconds = 60;  // SditTimeWaitAndKill
  bool inProcess = false;  // CBoxTextInProcess: the text-layer helper answers for the tools
};

DjvuTools DjvuToolsOf(const Engine& engine);

// The page count in djvused's answer to "n" (a number alone, blanks around it); 0 for anything
// else.
int DjvuPageCount(std::string_view answer);
// djvused's answer to "n" into bookPath + ".info"; the page count, 0 on any failure.
int GetPagesInOneFileDjvu(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                          const DjvuTools& tools);

// The text of pages 1..S and N-E..N (E = 0 still gives page N; S and E both 0: the whole book)
// appended in the work folder and put in place at textPath, which is deleted first. True when it
// was produced, repaired and put in place.
[[nodiscard]] bool TextLayerFromDjvu(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                                     const std::string& textPath, const DjvuTools& tools, int first, int last,
                                     int pages);

// The script text of TextLayerFromDjvu, one line per page in page mode, appending into textPath.
std::string DjvuTextScript(const std::string& bookPath, const std::string& textPath, const std::string& toolFolder,
                           int first, int last, int pages);

// The DjVu row of BookFormats(): ".djvu" or ".djv" holding "AT&TFORM", read by djvused and
// djvutxt, pages rendered by ddjvu.
extern const BookFormat kDjvuFormat;

}  // namespace ambrel
