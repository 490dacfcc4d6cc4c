#include "extract/tool_script.h"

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

std::string ToolPath(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  return path + std::string(name);
}

bool RunToolScript(const ToolContext& context, const WorkFolder& work, std::string_view scriptName, const std::string& text,
                   int limitSeconds) {
  const std::string script = work.file(scriptName);
  // A script that could not be written must not leave an older one (another book's) to run.
  if (!SaveTextOemRetry(text, script)) {
    DeleteFileRetry(script);
    return false;
  }
  const bool ran = RunScript(context, script, limitSeconds);
  if (context.trouble) {
    const std::string message = ToolMessage(ScriptErrorOutput(script));
    std::string_view tool = scriptName;
    if (tool.ends_with(".bat")) tool.remove_suffix(4);
    if (!message.empty()) context.trouble->noteTool(std::string(tool) + ": " + message);
  }
  return ran;
}

bool RunForInfo(const ToolContext& context, const WorkFolder& work, std::string_view scriptName,
                const std::string& script, int limitSeconds, const std::string& infoPath) {
  context.hooks.processEvents();
  const std::string path = work.file(scriptName);
  if (FileExists(path)) DeleteFileRetry(path);
  return RunToolScript(context, work, scriptName, script, limitSeconds) && FileExists(infoPath);
}

ToolText RunForText(const ToolContext& context, const WorkFolder& work, std::string_view scriptName, const std::string& script,
                    int limitSeconds, const std::string& textPath, std::string_view failureLine) {
  if (!RunToolScript(context, work, scriptName, script, limitSeconds)) {
    context.log(failureLine);
    return ToolText::Failed;
  }
  if (!FileExists(textPath)) return ToolText::Missing;
  if (RepairToolOutput(textPath)) return ToolText::Ready;
  context.log(failureLine);
  return ToolText::Failed;
}

bool RepairToolOutput(const std::string& path) { return NulToSpaceFile(path) && RepairUtf8File(path); }

}  // namespace ambrel
