/*
 * Gets a book's hashes by writing a one-line rhash script, running it under a time limit and
 * cutting the hash out of its output file. Both public hash functions go through GetHash and
 * differ only in output name, prefix, directive and length. They share one script name in the work
 * folder, so two of them must not run at once on the same folder.
 */
#include "extract/book_hashes.h"

#include <unistd.h>

#include "extract/tool_script.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "shell/work_folder.h"

namespace ambrel {
namespace {

constexpr std::string_view kScript = "rhash.bat";

// Runs rhash with a printf format into the output file and takes `length` characters after the
// case-sensitive prefix.
std::string GetHash(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                    const HashTools& tools, std::string_view outputName, std::string_view prefix, std::string_view directive, std::size_t length) {
  const std::string script = work.file(kScript);
  const std::string output = work.file(outputName);
  if (FileExists(script)) DeleteFileRetry(script);
  if (FileExists(output)) DeleteFileRetry(output);  // an old output is never read
  // The doubled backslash leaves "\n" as two characters for rhash to expand, giving for example
  // tth:%T\n.
  const std::string format = std::string(prefix) + std::string(directive) + "\\n";
  const std::string line = ShellQuote(tools.rhash) + " --output=" + ShellQuote(output) + "  --printf " +
                           ShellQuote(format) + " " + ShellQuote(bookPath) + "\n";
  // As the old output was deleted above, a file found here comes from this run.
  if (!RunToolScript(context, work, kScript, line, tools.limitSeconds) || !FileExists(output)) return {};
  const std::string text = LoadTextRetry(output);
  if (!text.starts_with(prefix)) return {};
  std::string hash = text.substr(prefix.size(), length);
  // A carriage return inside the cut means the hash was shorter than expected; it and what follows
  // are dropped.
  if (const auto cr = hash.find('\r'); cr != std::string::npos) hash.resize(cr);
  return hash;
}

}  // namespace

HashTools HashToolsOf(const Engine& engine) {
  const std::string own = engine.programFile("rhash");
  // Without an executable copy in the program folder the bare name is used, which the shell looks
  // up on PATH.
  return {access(own.c_str(), X_OK) == 0 ? own : std::string("rhash"), engine.settings().number("SditTimeWaitAndKill")};
}

std::string GetTTH(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                   const HashTools& tools) {
  // A TTH is 192 bits in base32, 5 bits a character, hence 39 characters.
  return GetHash(context, work, bookPath, tools, "tth.txt", "tth:", "%T", 39);
}

std::string GetED2K(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                    const HashTools& tools) {
  return GetHash(context, work, bookPath, tools, "ED2K.txt", "ed2k:", "%E", 32);
}

}  // namespace ambrel
