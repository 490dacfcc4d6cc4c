#include "shell/find_files.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "shell/dos_attributes.h"

namespace ambrel {
namespace {

using Entry = FolderWalk::Entry;

// Entries of a folder without "." and "..", in name order; empty when it cannot be read.
std::vector<Entry> ReadFolder(const std::string& folder) {
  std::vector<Entry> entries;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return entries;
  while (const dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    entries.push_back({e->d_name, e->d_type});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const int c = strcasecmp(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return entries;
}

bool IsFolder(const std::string& path, unsigned char type) {
  if (type == DT_DIR) return true;
  if (type != DT_UNKNOWN) return false;
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The Windows-style mask match: "*" any run, "?" one character, letters without regard to case.
bool MatchesMask(std::string_view mask, const std::string& name) {
  std::string m(mask);
  // "*.*" matches every name on Windows, also one without a point.
  if (m == "*.*") m = "*";
  return fnmatch(m.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// True when a directory entry is hidden: its name begins with "." or it carries the DOS hidden
// or system attribute.
bool IsHiddenEntry(const std::string& folder, const std::string& name) {
  return name.starts_with('.') || HasHiddenOrSystemAttribute(folder + name);
}

}  // namespace

void FindFilesInFolder(const std::string& folder, std::string_view mask, std::vector<std::string>& list) {
  FolderWalk().FindFilesInFolder(folder, mask, list);
}

void FindFilesInSubfolders(const std::string& folder, std::string_view mask, std::vector<std::string>& list) {
  FolderWalk().FindFilesInSubfolders(folder, mask, list);
}

const std::vector<Entry>& FolderWalk::Read(const std::string& folder) {
  auto found = entries_.find(folder);
  if (found == entries_.end()) found = entries_.emplace(folder, ReadFolder(folder)).first;
  return found->second;
}

const std::vector<std::string>& FolderWalk::Subfolders(const std::string& folder) {
  auto found = subfolders_.find(folder);
  if (found != subfolders_.end()) return found->second;
  std::vector<std::string> subs;
  for (const Entry& e : Read(folder)) {
    if (e.name.starts_with('.')) continue;
    const std::string path = folder + e.name;
    if (!IsFolder(path, e.type) || HasHiddenOrSystemAttribute(path)) continue;
    subs.push_back(path + "/");
  }
  return subfolders_.emplace(folder, std::move(subs)).first->second;
}

void FolderWalk::FindFilesInFolder(const std::string& folder, std::string_view mask, std::vector<std::string>& list) {
  for (const Entry& e : Read(folder)) {
    if (!MatchesMask(mask, e.name)) continue;
    const std::string path = folder + e.name;
    if (e.type != DT_REG && !IsRegularFile(path)) continue;
    if (IsHiddenEntry(folder, e.name)) continue;
    list.push_back(path);
  }
}

void FolderWalk::FindFilesInSubfolders(const std::string& folder, std::string_view mask,
                                       std::vector<std::string>& list) {
  // The recursion adds to the maps; an unordered_map never moves the values it holds.
  for (const std::string& sub : Subfolders(folder)) {
    FindFilesInFolder(sub, mask, list);
    FindFilesInSubfolders(sub, mask, list);
  }
}

}  // namespace ambrel
