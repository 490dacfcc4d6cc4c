/*
 * Gets the page count, the text layer and page pictures of a DjVu book from djvulibre's
 * command-line tools, run by scripts in the work folder. The page count has to be known before
 * text is taken by page ranges, because the last pages are counted back from it. Text is gathered
 * in the work folder and reaches the book's text path at the end. When the in-process setting is
 * on, the same request also goes along as a helper form beside the script. The format row ties
 * these steps together for the code that handles books of any format.
 */
#include "extract/djvu_text.h"

#include "extract/page_ranges.h"
#include "extract/tool_runner.h"
#include "extract/tool_script.h"
#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"
#include "shell/work_folder.h"

namespace ambrel {
namespace {

constexpr std::string_view kInfoScript = "Djvuinfo.bat";
constexpr std::string_view kTextScript = "djvuToTxt.bat";
constexpr std::string_view kInfoOutput = "djvused.txt";
constexpr std::string_view kTextOutput = "djvutxt.txt";

// Turns the 0 that GetPagesInOneFileDjvu gives on failure into nullopt, after logging it and
// telling the context, so a count of zero is never passed on.
std::optional<int> Pages(Engine& engine, const ToolContext& context, const WorkFolder& work, const std::string& book) {
  const int pages = GetPagesInOneFileDjvu(context, work, book, DjvuToolsOf(engine));
  if (pages > 0) return pages;
  engine.Log(Tr(" ошибка при выполнении GetPagesInOneFileDjvu"));
  context.fail(Tr("число страниц не прочитано"));
  return std::nullopt;
}

bool TextLayer(Engine& engine, const ToolContext& context, const WorkFolder& work, const std::string& book,
               const std::string& textPath, int first, int last, int pages) {
  return TextLayerFromDjvu(context, work, book, textPath, DjvuToolsOf(engine), first, last, pages);
}

// The page number is ignored: each page is rendered to the same temp.ppm, so a picture has to be
// used before the next page is rendered.
std::string PagePpm(const WorkFolder& work, int) { return work.file("temp.ppm"); }

std::vector<std::string> RenderCommand(const PageRenderArgs& r, int n, const std::string& ppm) {
  return {ToolPath(r.toolFolder, "ddjvu"), "-format=ppm", "-scale=" + r.resolution,
          "-page=" + std::to_string(n),    r.book,        ppm};
}

constexpr std::string_view kExtensions[] = {".djvu", ".djv"};
constexpr std::string_view kTools[] = {"djvused", "djvutxt"};
// Declared here because kRender below needs its address; the definition is in the second unnamed
// namespace, next to TextPages.
std::vector<int> LayerPages(int first, int last, int pages);

constexpr PageRender kRender{"djvuToPpm.bat", PagePpm, RenderCommand, false, LayerPages};

}  // namespace

// The row is filled by position, so the values must stay in the order of BookFormat's fields.
const BookFormat kDjvuFormat{"djvu",       "DjVu", "*.djv*;", kExtensions, "AT&TFORM", ControlName("EPathDjvuToText"),
                             std::nullopt, kTools, Pages,     TextLayer,   &kRender,   false,
                             true};

DjvuTools DjvuToolsOf(const Engine& engine) {
  const Settings& s = engine.settings();
  return {s.text("EPathDjvuToText"), s.number("SditTimeWaitAndKill"), s.checked("CBoxTextInProcess")};
}

int GetPagesInOneFileDjvu(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                          const DjvuTools& tools) {
  // The suffix is added to the whole name: "a.djvu" gives "a.djvu.info" beside the book.
  const std::string info = bookPath + ".info";
  const std::string output = work.file(kInfoOutput);
  const std::string line = ShellQuote(ToolPath(tools.folder, "djvused")) + " -e 'n' " + ShellQuote(bookPath) + " >" +
                           ShellQuote(output) + "\n";
  const HelperForm helper{{LayerAsk::DjvuPages, bookPath, {}}, output};
  if (!RunForInfo(context, work, kInfoScript, line, tools.limitSeconds, output, info,
                  tools.inProcess ? &helper : nullptr))
    return 0;
  return DjvuPageCount(LoadTextRetry(info));
}

int DjvuPageCount(std::string_view answer) {
  const std::string text(TrimControl(answer));
  // Nine digits at most keep std::stoi within int: "999999999" fits, while "9999999999" would make
  // it throw.
  if (text.empty() || !IsAllDigits(text) || text.size() > 9) return 0;
  return std::stoi(text);
}

namespace {

// The pages djvutxt is run for, one run each; none: one run for the whole book.
std::vector<int> TextPages(int first, int last, int pages) {
  std::vector<int> list;
  // An empty list here stands for the whole book, but one can also come out of the loops below
  // when no page is asked for. Callers tell the two apart by testing first and last themselves.
  if (first == 0 && last == 0) return list;
  for (int k = 1, end = FirstPassEnd(first, pages); k <= end; ++k) list.push_back(k);
  // A last of 0 still gives the final page; only a negative one drops this pass. For 10 pages,
  // first 2 and last 1 the list is 1, 2, 9, 10. A page that falls in both passes is listed twice.
  if (last >= 0) {
    for (int k = LastPassStart(last, pages); k <= pages; ++k) list.push_back(k);
  }
  return list;
}

// The pages of the text TextLayerFromDjvu makes: the whole book in one run, or the pages asked
// for one by one.
std::vector<int> LayerPages(int first, int last, int pages) {
  // The whole book has to be spelled out as 1..pages here, since TextPages answers that case with
  // an empty list.
  if (first != 0 || last != 0) return TextPages(first, last, pages);
  std::vector<int> list;
  for (int n = 1; n <= pages; ++n) list.push_back(n);
  return list;
}

}  // namespace

std::string DjvuTextScript(const std::string& bookPath, const std::string& textPath, const std::string& toolFolder,
                           int first, int last, int pages) {
  const std::string tool = ShellQuote(ToolPath(toolFolder, "djvutxt"));
  if (first == 0 && last == 0) return tool + " " + ShellQuote(bookPath) + " >" + ShellQuote(textPath) + "\n";
  std::string text;
  // Each page is its own run, so the output is appended with ">>"; a plain ">" would leave just
  // the last page. This relies on textPath not existing when the script starts.
  for (int k : TextPages(first, last, pages))
    text += tool + "  --page=" + std::to_string(k) + " " + ShellQuote(bookPath) + " >>" + ShellQuote(textPath) + "\n";
  return text;
}

bool TextLayerFromDjvu(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                       const std::string& textPath, const DjvuTools& tools, int first, int last, int pages) {
  // Deleted before the run, so that a failing tool does not leave the text of an earlier run to be
  // taken for this one's.
  if (FileExists(textPath)) DeleteFileRetry(textPath);
  // The pages are appended one by one in the work folder and the whole text put in place at the
  // end: never appended to a file in the book folder, which another run may be writing too.
  const std::string output = work.file(kTextOutput);
  // In page mode the script appends, so a leftover output would stay at the head of the new text.
  if (FileExists(output)) DeleteFileRetry(output);
  const std::string script = DjvuTextScript(bookPath, output, tools.folder, first, last, pages);
  const HelperForm helper{{LayerAsk::DjvuText, bookPath, TextPages(first, last, pages)}, output};
  // No page at all (counts below zero) is a script without a command, not the whole book.
  const bool helperAnswers = tools.inProcess && ((first == 0 && last == 0) || !helper.request.pages.empty());
  return RunForText(context, work, kTextScript, script, tools.limitSeconds, output,
                    Tr("Ошибка при извлечении текстового слоя  "), helperAnswers ? &helper : nullptr,
                    textPath) == ToolText::Ready;
}

}  // namespace ambrel
