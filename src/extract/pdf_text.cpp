/*
 * Gets a PDF's description, page count and text by running pdfinfo and pdftotext, or by asking an
 * in-process helper for the same result when the settings say so. Pages comes first: it has the
 * description written beside the book, repairs it and parses the count out of it. The text stage
 * needs that count to know where the last pass starts. Both stages let the tools write into the
 * work folder, and kPdfFormat hands these functions to the rest of the program as one table row.
 */
#include "extract/pdf_text.h"

#include <charconv>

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

constexpr std::string_view kInfoScript = "pdfinfo.bat";
constexpr std::string_view kTextScript = "pdfToTxt.bat";
// Both passes of TextLayerFromPdf write to this one name, so the first pass's text must be in
// memory before the second starts.
constexpr std::string_view kTempText = "temp_text.txt";
constexpr std::string_view kInfoOutput = "pdfinfo.txt";

// The tool word and its "-cfg" words.
std::string Tool(const PdfTools& tools, std::string_view name) {
  std::string line = ShellQuote(ToolPath(tools.folder, name));
  // The configuration is looked up in the tools' own folder, and an empty name leaves "-cfg" out
  // of the line.
  if (!tools.configName.empty()) line += " -cfg " + ShellQuote(ToolPath(tools.folder, tools.configName));
  return line;
}

std::string PdfToText(const PdfTools& tools, int from, int to, const std::string& book, const std::string& out) {
  // Both bounds are inclusive, so equal values ask for a single page.
  return Tool(tools, "pdftotext") + " -f " + std::to_string(from) + " -l " + std::to_string(to) + " " +
         ShellQuote(book) + " " + ShellQuote(out) + "\n";
}

// The text of pages from..to into `out` of the work folder, by pdftotext or by the helper; with
// `placeAt`, then put in place there.
ToolText PdfTextInto(const ToolContext& context, const WorkFolder& work, const PdfTools& tools, int from, int to,
                     const std::string& book, const std::string& out, std::string_view failureLine,
                     const std::string& placeAt = {}) {
  // The helper is given the same book, pages and output file as the command line, so callers need
  // not know which of the two ran. A null pointer in the call below means that only the command is
  // offered.
  const HelperForm helper{{LayerAsk::PdfText, book, {from, to}}, out};
  return RunForText(context, work, kTextScript, PdfToText(tools, from, to, book, out), tools.limitSeconds, out,
                    failureLine, tools.inProcess ? &helper : nullptr, placeAt);
}

std::optional<int> Pages(Engine& engine, const ToolContext& context, const WorkFolder& work, const std::string& book) {
  if (!InfoFromPdf(context, work, book, PdfToolsOf(engine))) {
    context.fail(Tr("pdfinfo не дал описания книги"));
    return std::nullopt;
  }
  const std::string info = book + ".info";
  // The order matters: both repairs change the file on disk before it is searched here and read
  // again by GetPagesFromInfo. This step only asks that a "Pages:" label exists; a value that is
  // not a number passes it and comes back as a count of 0.
  if (!NulToSpaceFile(info) || !RepairUtf8File(info) || LoadTextRetry(info).find("Pages:") == std::string::npos) {
    engine.Log(TrArgs(" ошибка при обработке %1", {info}));
    context.fail(Tr("число страниц не прочитано"));
    return std::nullopt;
  }
  return GetPagesFromInfo(info);
}

bool TextLayer(Engine& engine, const ToolContext& context, const WorkFolder& work, const std::string& book,
               const std::string& textPath, int first, int last, int pages) {
  return TextLayerFromPdf(context, work, book, textPath, PdfToolsOf(engine), first, last, pages);
}

// Page 7 becomes temp-000007.ppm. RenderCommand relies on the four-character extension at the end.
std::string PagePpm(const WorkFolder& work, int n) {
  return work.file("temp-" + PadLeftChar(U'0', std::to_string(n), 6) + ".ppm");
}

// pdftoppm writes root + ".ppm" with -singlefile: the render's name without its extension.
std::vector<std::string> RenderCommand(const PageRenderArgs& r, int n, const std::string& ppm) {
  // Each word is its own element of the vector, so nothing is quoted here, unlike in the script
  // lines that Tool starts.
  std::vector<std::string> argv = {ToolPath(r.toolFolder, "pdftoppm")};
  if (!r.configName.empty()) {
    argv.push_back("-cfg");
    argv.push_back(ToolPath(r.toolFolder, r.configName));
  }
  // The same number for "-f" and "-l" renders one page. For temp-000007.ppm the root passed is
  // temp-000007.
  for (const std::string& word :
       {std::string("-f"), std::to_string(n), std::string("-l"), std::to_string(n), std::string("-r"), r.resolution,
        std::string("-singlefile"), r.book, ppm.substr(0, ppm.size() - 4)})
    argv.push_back(word);
  return argv;
}

constexpr std::string_view kExtensions[] = {".pdf"};
constexpr std::string_view kTools[] = {"pdfinfo", "pdftotext"};
// The pages of the text TextLayerFromPdf makes: the whole book, or each pass that is asked for.
std::vector<int> LayerPages(int first, int last, int pages) {
  std::vector<int> list;
  // The whole book is treated as a first pass as long as the book itself, so one loop serves both
  // cases. Nothing removes a page that both passes reach: it is listed twice, just as its text is
  // extracted twice.
  if (first == 0 && last == 0) first = pages;
  for (int n = 1; first > 0 && n <= FirstPassEnd(first, pages); ++n) list.push_back(n);
  // A pass from page 0 is read from page 1.
  for (int n = std::max(LastPassStart(last, pages), 1); last > 0 && n <= pages; ++n) list.push_back(n);
  return list;
}

constexpr PageRender kRender{"PdfToPpm.bat", PagePpm, RenderCommand, true, LayerPages};

}  // namespace

// The values are matched to BookFormat's fields by position, so they must keep its order. A const
// object at namespace scope is local to its source file by default; the extern declaration in the
// header is what makes this one visible elsewhere.
const BookFormat kPdfFormat{
    "pdf", "PDF",     "*.pdf;", kExtensions, "%PDF", ControlName("EPathPdfToText"), ControlName("EditCfgPdf"), kTools,
    Pages, TextLayer, &kRender, false,       true};

PdfTools PdfToolsOf(const Engine& engine) {
  const Settings& s = engine.settings();
  return {s.text("EPathPdfToText"), s.text("EditCfgPdf"), s.number("SditTimeWaitAndKill"),
          s.checked("CBoxTextInProcess")};
}

bool InfoFromPdf(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                 const PdfTools& tools) {
  const std::string info = bookPath + ".info";
  const std::string output = work.file(kInfoOutput);
  // pdfinfo prints to standard output, hence the redirection into the work folder. The helper is
  // given the same output name and an empty page range.
  const std::string line = Tool(tools, "pdfinfo") + " " + ShellQuote(bookPath) + " >" + ShellQuote(output) + "\n";
  const HelperForm helper{{LayerAsk::PdfInfo, bookPath, {}}, output};
  return RunForInfo(context, work, kInfoScript, line, tools.limitSeconds, output, info,
                    tools.inProcess ? &helper : nullptr);
}

int GetPagesFromInfo(const std::string& infoPath) {
  if (!FileExists(infoPath)) return 0;
  return PagesFromInfoText(LoadTextRetry(infoPath));
}

int PagesFromInfoText(std::string_view info) {
  for (const std::string& line : SplitTextLines(info)) {
    // The first line with the label decides: a bad value there returns 0 and later lines are not
    // tried.
    if (line.find("Pages:") == std::string::npos) continue;
    std::string_view value(line);
    value.remove_prefix(value.find(':') + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    int pages = 0;
    // from_chars does not skip blanks, which is why they are removed first. "Pages:   12" gives
    // 12, while "12 x" stops before the end of the line and gives 0. A number too large for int
    // sets ec, and a minus sign would be accepted, so both are checked.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), pages);
    // Only digits up to the end of the line make a page count; anything else reads as none.
    if (ec != std::errc() || end != value.data() + value.size() || pages < 0) return 0;
    return pages;
  }
  return 0;
}

bool TextLayerFromPdf(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                      const std::string& textPath, const PdfTools& tools, int first, int last, int pages) {
  const std::string temp = work.file(kTempText);
  if (first == 0 && last == 0) {
    // A file left from an earlier run must not be taken for this run's output.
    if (FileExists(temp)) DeleteFileRetry(temp);
    // The whole book needs no joining, so the runner puts the file in place itself and the text is
    // not loaded here.
    return PdfTextInto(context, work, tools, 1, pages, bookPath, temp, Tr("Ошибка при извлечении текстового слоя "),
                       textPath) == ToolText::Ready;
  }

  std::string text;
  bool result = false;
  // One pass: a fresh temporary file each time, so a pass that writes nothing never takes the
  // text of another book or of the other pass.
  auto pass = [&](int from, int to, std::string_view failure, bool appendAfterLineBreak) {
    if (FileExists(temp)) DeleteFileRetry(temp);
    if (PdfTextInto(context, work, tools, from, to, bookPath, temp, failure) != ToolText::Ready) return false;
    // Reached only after a successful run, so a failed pass leaves the text gathered so far as it
    // was. When no first pass was asked for, the saved text begins with the line break.
    text = appendAfterLineBreak ? text + "\r\n" + LoadTextRetry(temp) : LoadTextRetry(temp);
    return true;
  };
  // One successful pass is enough. The last pass runs even if the first failed, and its own
  // failure does not reset the result, so whatever was extracted is still saved.
  if (first > 0) result = pass(1, FirstPassEnd(first, pages), Tr("Ошибка при извлечении текстового слоя из "), false);
  if (last > 0 && pass(LastPassStart(last, pages), pages, Tr("Ошибка при извлечении текстового слоя "), true))
    result = true;
  if (result) result = SaveTextRetry(text, textPath);  // a text that could not be saved was not extracted
  return result;
}

}  // namespace ambrel
