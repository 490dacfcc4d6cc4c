#include "shell/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "shell/messages.h"
#include "shell/text_files.h"

namespace ambrel {

// "a//" becomes "a/". An empty path becomes "/", the root, which is why UserFolder tests for empty
// values before calling.
std::string WithTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path != "/") path += '/';
  return path;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string UserFolder(const char* xdgVariable, const char* underHome) {
  // A variable that is set but empty counts as unset.
  if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg) return WithTrailingSlash(xdg);
  if (const char* home = std::getenv("HOME"); home && *home) return WithTrailingSlash(std::string(home) + "/" + underHome);
  return {};
}

namespace {

// The folder of an installed program ("/usr/bin/" and the like, with the manual pages beside it
// in "../share/man"), or a system folder: writable by root, but no place for anyone's settings.
bool IsSystemFolder(const std::string& folder) {
  // The trailing "/" keeps a name such as "/usrdata/" from matching; "/usr/local/bin/" does match.
  for (const char* prefix : {"/usr/", "/bin/", "/sbin/"}) {
    if (folder.starts_with(prefix)) return true;
  }
  // Catches installs under other prefixes: "/opt/x/bin/" is tested through "/opt/x/share/man".
  for (const char* page : {"../share/man/man1/ambrel-cli.1.gz", "../share/man/man1/ambrel-cli.1"}) {
    if (access((folder + page).c_str(), F_OK) == 0) return true;
  }
  return false;
}

// The folder of the running executable, with a trailing "/".
std::string ExecutableFolder() {
  char buf[PATH_MAX];
  // readlink adds no NUL, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string exe(buf, static_cast<std::size_t>(n));
  return WithTrailingSlash(exe.substr(0, exe.find_last_of('/') + 1));
}

}  // namespace

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The program folder by the rules of ResolveProgramFolder: made when `make`, else empty when it
// is not there.
std::string ProgramFolder(bool make) {
  auto there = [make](const std::string& folder) {
    if (!make) return IsFolder(folder);
    if (MakeFolders(folder) != 0) throw FileError(TrArgs("Не удалось создать папку программы %1", {folder}));
    return true;
  };
  if (const char* home = std::getenv("AMBREL_HOME"); home && *home)
    return there(home) ? WithTrailingSlash(home) : std::string();
  // A portable install keeps its settings beside the program; a build tree does not, or a clean
  // build would take the user's settings, outcomes and undo journals with it.
  const std::string exeFolder = ExecutableFolder();
  if (access(exeFolder.c_str(), W_OK) == 0 && !IsSystemFolder(exeFolder) &&
      access((exeFolder + std::string(kSettingsFileName)).c_str(), F_OK) == 0)
    return exeFolder;
  const std::string data = UserFolder("XDG_DATA_HOME", ".local/share");
  if (data.empty()) {
    if (!make) return {};
    throw FileError(std::string(Tr("Не задана папка программы: нет ни AMBREL_HOME, ни HOME")));
  }
  const std::string folder = data + "ambrel";
  return there(folder) ? WithTrailingSlash(folder) : std::string();
}

}  // namespace

std::string ResolveProgramFolder() { return ProgramFolder(true); }

std::string ExistingProgramFolder() { return ProgramFolder(false); }

}  // namespace ambrel
