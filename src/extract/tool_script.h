#pragma once
// The tool scripts: a tool's command written into a small script ("pdfinfo.bat", "pdfToTxt.bat",
// ...) of the run's work folder that carries the output redirections, then run by /bin/sh.
// Every path and value is single-quoted, so no book name can change what runs.

#include <string>
#include <string_view>

#include "extract/text_layer_protocol.h"
#include "extract/tool_check.h"  // ToolPath, for the scripts' commands

namespace ambrel {

struct ToolContext;
class WorkFolder;

// The text as one sh word: in single quotes, a quote written as '\''.
std::string ShellQuote(std::string_view text);

// Writes the script text (lines ended by LF) to the work folder under `scriptName` and runs it
// with the time limit. The result is RunScript's; false when the script could not be written.
// What the tools wrote on their error output is noted as the book's trouble.
[[nodiscard]] bool RunToolScript(const ToolContext& context, const WorkFolder& work, std::string_view scriptName,
                                 const std::string& text, int limitSeconds);

// A tool command as the text-layer helper answers it (CBoxTextInProcess): the request, and the
// file the command writes its output into.
struct HelperForm {
  LayerRequest request;
  std::string output;
};

// Runs a tool command: its script (RunToolScript), or, when `helper` is given, the helper's
// answer to the same command, its output file left as the command leaves it and its error output
// noted as the script's would be. A helper that outlives the limit is logged and noted as a
// script is ("Terminate Process " and the script's path); one that ends without an answer counts
// as a tool that ended and wrote nothing.
[[nodiscard]] bool RunToolCommand(const ToolContext& context, const WorkFolder& work, std::string_view scriptName,
                                  const std::string& script, int limitSeconds, const HelperForm* helper);

// What a tool run left of the text file it was to write.
enum class ToolText {
  Ready,    // the file is there and repaired
  Missing,  // the run ended but left no file (nothing is logged)
  Failed,   // the run failed or the file could not be repaired: `failureLine` was logged
};
// A tool command never writes into a book folder: a shell's ">" and a tool's own output file
// follow a link planted there (and write through it), and opening a FIFO there blocks. It writes
// into the run's work folder, and its output is put in place whole with PlaceToolOutput: read
// from the work folder, written under a new name beside the satellite, renamed over it. Two runs
// working one book at once each put a whole output in place.
//
// The output left in the work folder at `output` put in place of `satellite`, and removed. False
// when there was none, or it could not be put in place (the retries log that).
[[nodiscard]] bool PlaceToolOutput(const std::string& output, const std::string& satellite);

// Runs a script that writes a book's description into `output` of the work folder (an older
// script and output are deleted first), then puts what it left in place of `infoPath`, as the
// shell's redirection would have left it there, also after a failed run. True when the run
// succeeded and the description was put in place.
[[nodiscard]] bool RunForInfo(const ToolContext& context, const WorkFolder& work, std::string_view scriptName,
                              const std::string& script, int limitSeconds, const std::string& output,
                              const std::string& infoPath, const HelperForm* helper = nullptr);

// Runs the script and repairs the text file `textPath` it writes; with `placeAt`, the repaired
// text is then put in place there (a failure to do so is a failed run).
ToolText RunForText(const ToolContext& context, const WorkFolder& work, std::string_view scriptName,
                    const std::string& script, int limitSeconds, const std::string& textPath,
                    std::string_view failureLine, const HelperForm* helper = nullptr, const std::string& placeAt = {});

// The repair every tool output gets: NUL bytes to spaces, then UTF-8 to Windows-1251. False when
// the file could not be read.
[[nodiscard]] bool RepairToolOutput(const std::string& path);

}  // namespace ambrel
