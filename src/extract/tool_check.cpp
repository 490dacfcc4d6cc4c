/*
 * Finds the file that would run for a tool, and reports a missing one by exception. A folder that
 * is set is the only place searched; without one the PATH entries are tried in order.
 * CompanionProgram looks beside the running executable first, then falls back on the same PATH
 * search.
 */
#include "extract/tool_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "shell/messages.h"
#include "shell/text_files.h"

namespace ambrel {

std::string ToolPath(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  return path + std::string(name);
}

namespace {

bool Runnable(const std::string& path) {
  struct stat st {};
  // The regular-file test is needed because a folder that can be entered also passes X_OK. stat
  // follows links, so a link to a program counts.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string SearchPath() {
  const char* path = std::getenv("PATH");
  return path ? path : "";
}

}  // namespace

std::string FindRunnableTool(const std::string& folder, std::string_view name) {
  if (!folder.empty()) {
    const std::string path = ToolPath(folder, name);
    return Runnable(path) ? path : std::string();
  }
  const std::string path = SearchPath();
  std::size_t start = 0;
  // The `<=` gives one more round when start equals the size, for a trailing colon or an empty
  // PATH: "/a:" yields "/a", then the current folder.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";  // an empty PATH entry is the current folder, as for the shell
    const std::string candidate = dir + "/" + std::string(name);
    if (Runnable(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

std::string CompanionProgram(std::string_view name) {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    // readlink writes no terminating zero, so the returned length sets the end of the path.
    std::string path(buf, static_cast<std::size_t>(n));
    path = path.substr(0, path.find_last_of('/') + 1) + std::string(name);
    if (Runnable(path)) return path;
  }
  return FindRunnableTool("", name);
}

void RequireTools(const std::string& folder, std::string_view setting, const std::vector<std::string_view>& names) {
  for (std::string_view name : names) {
    if (!FindRunnableTool(folder, name).empty()) continue;
    const std::string where =
        folder.empty() ? TrArgs("в PATH (%1)", {SearchPath()}) : TrArgs("в папке \"%1\" (%2)", {folder, setting});
    throw FileError(TrArgs("Не найдена или не запускается программа \"%1\" %2: работа не начата", {name, where}));
  }
}

}  // namespace ambrel
