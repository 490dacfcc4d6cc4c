#include "extract/tool_script.h"

#include <fcntl.h>
#include <unistd.h>

#include "extract/text_layer_helper.h"
#include "extract/tool_runner.h"
#include "shell/text_files.h"
#include "shell/work_folder.h"

namespace ambrel {

std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

namespace {

// What a tool wrote on its error output, as the book's trouble, under the script's name.
void NoteToolMessage(const ToolContext& context, std::string_view scriptName, const std::string& message) {
  if (!context.trouble || message.empty()) return;
  std::string_view tool = scriptName;
  if (tool.ends_with(".bat")) tool.remove_suffix(4);
  context.trouble->noteTool(std::string(tool) + ": " + message);
}

// The command's output file as the shell's redirection leaves it: written over with the bytes.
// Never through a link. False when it cannot be made (the command then leaves no file). A file of
// the run's own work folder, put in place from there: not synced.
bool WriteOutput(const std::string& path, const std::string& bytes) {
  return WriteWhole(path, bytes, false) == 0;
}

bool AskHelper(const ToolContext& context, const WorkFolder& work, std::string_view scriptName, int limitSeconds,
               const HelperForm& helper) {
  LayerAnswer answer;
  // The tools that write on standard output have their file made by the shell before they run.
  const bool toStandardOutput = helper.request.ask != LayerAsk::PdfText;
  switch (AskTextHelper(context, helper.request, limitSeconds, "\"" + work.file(scriptName) + "\"", answer)) {
    case HelperRun::Answered:
      break;
    case HelperRun::TimedOut:
      return false;
    case HelperRun::Stopped:  // what it would still have written is thrown away
      answer = LayerAnswer{toStandardOutput, {}, {}};
      break;
    case HelperRun::Failed:
      answer = LayerAnswer{toStandardOutput, {}, std::string(kTextHelperName) + ": ended without an answer\n"};
      break;
  }
  if (answer.made) (void)WriteOutput(helper.output, answer.out);  // an unwritable output: no file, as for the shell
  NoteToolMessage(context, scriptName, ToolMessageOfText(answer.err));
  return true;
}

}  // namespace

bool RunToolScript(const ToolContext& context, const WorkFolder& work, std::string_view scriptName, const std::string& text,
                   int limitSeconds) {
  const std::string script = work.file(scriptName);
  // A script that could not be written must not leave an older one (another book's) to run.
  if (!SaveTextOemRetry(text, script)) {
    DeleteFileRetry(script);
    return false;
  }
  const bool ran = RunScript(context, script, limitSeconds);
  NoteToolMessage(context, scriptName, ToolMessage(ScriptErrorOutput(script)));
  return ran;
}

bool RunToolCommand(const ToolContext& context, const WorkFolder& work, std::string_view scriptName,
                    const std::string& script, int limitSeconds, const HelperForm* helper) {
  if (helper) return AskHelper(context, work, scriptName, limitSeconds, *helper);
  return RunToolScript(context, work, scriptName, script, limitSeconds);
}

bool PlaceToolOutput(const std::string& output, const std::string& satellite) {
  if (!FileExists(output)) return false;
  std::string bytes;
  try {
    bytes = ReadFileBytes(output);
  } catch (const FileError&) {
    return false;
  }
  const bool placed = SaveBytesRetry(bytes, satellite);
  DeleteFileRetry(output);
  return placed;
}

bool RunForInfo(const ToolContext& context, const WorkFolder& work, std::string_view scriptName,
                const std::string& script, int limitSeconds, const std::string& output, const std::string& infoPath,
                const HelperForm* helper) {
  const std::string path = work.file(scriptName);
  if (FileExists(path)) DeleteFileRetry(path);
  if (FileExists(output)) DeleteFileRetry(output);
  const bool ran = RunToolCommand(context, work, scriptName, script, limitSeconds, helper);
  const bool placed = PlaceToolOutput(output, infoPath);
  return ran && placed;
}

ToolText RunForText(const ToolContext& context, const WorkFolder& work, std::string_view scriptName,
                    const std::string& script, int limitSeconds, const std::string& textPath,
                    std::string_view failureLine, const HelperForm* helper, const std::string& placeAt) {
  if (!RunToolCommand(context, work, scriptName, script, limitSeconds, helper)) {
    context.log(failureLine);
    return ToolText::Failed;
  }
  if (!FileExists(textPath)) return ToolText::Missing;
  if (RepairToolOutput(textPath) && (placeAt.empty() || PlaceToolOutput(textPath, placeAt))) return ToolText::Ready;
  context.log(failureLine);
  return ToolText::Failed;
}

// The output is the run's own scratch file in its work folder: not synced.
bool RepairToolOutput(const std::string& path) { return NulToSpaceFile(path, false) && RepairUtf8File(path, false); }

}  // namespace ambrel
