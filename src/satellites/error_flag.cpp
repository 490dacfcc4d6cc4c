#include "satellites/error_flag.h"

#include "shell/engine.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {

void RememberLastBook(const Engine& engine, const std::string& bookPath) {
  // Best effort (the retries log a failure): the run must not end for the crash record.
  (void)SaveTextRetry(bookPath, engine.programFile(kLastBookFileName), TextFileForm::Cp1251OrUtf8Bom);
}

std::string LastBookPath(const Engine& engine) {
  const std::string file = engine.programFile(kLastBookFileName);
  if (!FileExists(file)) return {};
  return ReplaceAllText(LoadTextRetry(file), "\r\n", "");
}

std::string FlagState(const std::string& bookPath) {
  if (bookPath.empty() || !FileExists(bookPath)) return std::string(Tr(kFlagNoBook));
  return std::string(Tr(FileExists(bookPath + std::string(kErrorExt)) ? kFlagSet : kFlagClear));
}

// Without a book name there is nothing to flag: ".Error" alone would land in the current folder.
bool SetErrorFlag(const std::string& bookPath) {
  return !bookPath.empty() && SaveTextRetry("", bookPath + std::string(kErrorExt));
}

void ClearErrorFlag(const std::string& bookPath) {
  if (!bookPath.empty()) DeleteFileRetry(bookPath + std::string(kErrorExt));
}

}  // namespace ambrel
