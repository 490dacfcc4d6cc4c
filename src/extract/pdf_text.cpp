#include "extract/pdf_text.h"

#include <charconv>

#include "extract/page_ranges.h"
#include "extract/tool_script.h"
#include "extract/tool_runner.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "shell/work_folder.h"

namespace ambrel {
namespace {

constexpr std::string_view kInfoScript = "pdfinfo.bat";
constexpr std::string_view kTextScript = "pdfToTxt.bat";
constexpr std::string_view kTempText = "temp_text.txt";

// The tool word and its "-cfg" words.
std::string Tool(const PdfTools& tools, std::string_view name) {
  std::string line = ShellQuote(ToolPath(tools.folder, name));
  if (!tools.configName.empty()) line += " -cfg " + ShellQuote(ToolPath(tools.folder, tools.configName));
  return line;
}

std::string PdfToText(const PdfTools& tools, int from, int to, const std::string& book, const std::string& out) {
  return Tool(tools, "pdftotext") + " -f " + std::to_string(from) + " -l " + std::to_string(to) + " " +
         ShellQuote(book) + " " + ShellQuote(out) + "\n";
}

}  // namespace

PdfTools PdfToolsOf(const Engine& engine) {
  const Settings& s = engine.settings();
  return {s.text("EPathPdfToText"), s.text("EditCfgPdf"), s.number("SditTimeWaitAndKill")};
}

bool InfoFromPdf(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                 const PdfTools& tools) {
  const std::string info = bookPath + ".info";
  const std::string line = Tool(tools, "pdfinfo") + " " + ShellQuote(bookPath) + " >" + ShellQuote(info) + "\n";
  return RunForInfo(context, work, kInfoScript, line, tools.limitSeconds, info);
}

int GetPagesFromInfo(const std::string& infoPath) {
  if (!FileExists(infoPath)) return 0;
  for (const std::string& line : SplitTextLines(LoadTextRetry(infoPath))) {
    if (line.find("Pages:") == std::string::npos) continue;
    std::string_view value(line);
    value.remove_prefix(value.find(':') + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    int pages = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), pages);
    // Only digits up to the end of the line make a page count; anything else reads as none.
    if (ec != std::errc() || end != value.data() + value.size() || pages < 0) return 0;
    return pages;
  }
  return 0;
}

bool TextLayerFromPdf(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                      const std::string& textPath, const PdfTools& tools, int first, int last, int pages) {
  context.hooks.processEvents();
  if (first == 0 && last == 0) {
    return RunForText(context, work, kTextScript, PdfToText(tools, 1, pages, bookPath, textPath), tools.limitSeconds,
                      textPath,
                      "Ошибка при извлечении текстового слоя ") == ToolText::Ready;
  }

  const std::string temp = work.file(kTempText);
  std::string text;
  bool result = false;
  // One pass: a fresh temporary file each time, so a pass that writes nothing never takes the
  // text of another book or of the other pass.
  auto pass = [&](int from, int to, std::string_view failure, bool appendAfterLineBreak) {
    if (FileExists(temp)) DeleteFileRetry(temp);
    if (RunForText(context, work, kTextScript, PdfToText(tools, from, to, bookPath, temp), tools.limitSeconds, temp,
                   failure) != ToolText::Ready)
      return false;
    text = appendAfterLineBreak ? text + "\r\n" + LoadTextRetry(temp) : LoadTextRetry(temp);
    return true;
  };
  if (first > 0) result = pass(1, FirstPassEnd(first, pages), "Ошибка при извлечении текстового слоя из ", false);
  if (last > 0 && pass(LastPassStart(last, pages), pages, "Ошибка при извлечении текстового слоя ", true))
    result = true;
  if (result) SaveTextRetry(text, textPath);
  return result;
}

}  // namespace ambrel
