/*
 * Makes the run's folder in a fixed order: the root, the order lock, a sweep of abandoned folders,
 * then a uniquely named folder whose own lock file is locked. The order lock is a local of the
 * constructor, so it is released on return and on a throw alike, after the folder's lock is held
 * or the folder has been removed again. Every removal passes over its errors, so neither a sweep
 * nor the destructor can fail a run.
 */
#include "shell/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "shell/messages.h"
#include "shell/program_folder.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

constexpr std::string_view kWorkFolder = "work/";
constexpr std::string_view kLockName = "lock";

// The lock that orders making and sweeping; released with the object.
class FolderLock {
 public:
  explicit FolderLock(const std::string& path)
      : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666)) {
    if (fd_ < 0) {
      const int err = errno;
      throw FileError(TrArgs("Не удалось создать рабочую папку %1 (%2)", {path, FileErrorText(err)}), err);
    }
    // Waits for another run to finish its making; a signal that interrupts the wait starts it
    // again.
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() { close(fd_); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// Sweeps with the order lock held.
int SweepLocked(const std::string& root) {
  int removed = 0;
  DIR* dir = opendir(root.c_str());
  if (!dir) return 0;
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) {
    // The leading dot keeps ".", ".." and the order lock itself out of the sweep.
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  closedir(dir);
  // The names are collected first, so nothing is removed while the directory is being read.
  for (const std::string& name : names) {
    const std::string folder = root + name;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder is passed over.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    const int fd = open((folder + "/" + std::string(kLockName)).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      // A lock that can be had at once means that no live run holds it.
      const bool ownerGone = flock(fd, LOCK_EX | LOCK_NB) == 0;
      close(fd);
      if (!ownerGone) continue;
    } else if (errno != ENOENT) {
      continue;  // cannot tell: leave it
    }
    // No lock file: a folder made by hand or cut short while being made; under the order lock
    // nobody is making it now.
    RemoveTree(folder);
    ++removed;
  }
  return removed;
}

}  // namespace

WorkFolder::WorkFolder(const std::string& programFolder) {
  const std::string root = WithTrailingSlash(programFolder) + std::string(kWorkFolder);
  if (MakeFolders(root) != 0) {
    const int err = errno;
    throw FileError(TrArgs("Не удалось создать рабочую папку %1 (%2)", {root, FileErrorText(err)}), err);
  }
  FolderLock order(root + ".lock");
  SweepLocked(root);
  std::string pattern = root + "run-" + std::to_string(getpid()) + "-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    const int err = errno;
    throw FileError(TrArgs("Не удалось создать рабочую папку %1 (%2)", {root, FileErrorText(err)}), err);
  }
  path_ = pattern + "/";
  id_ = pattern.substr(root.size());
  // Close-on-exec matters here: a started tool that inherited the descriptor would keep the lock
  // after this run ends.
  lockFd_ = open(file(kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (lockFd_ < 0 || flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    // errno is kept before close and the removal can change it.
    const int err = errno;
    if (lockFd_ >= 0) close(lockFd_);
    RemoveTree(pattern);
    throw FileError(TrArgs("Не удалось создать рабочую папку %1 (%2)", {path_, FileErrorText(err)}), err);
  }
}

WorkFolder::~WorkFolder() {
  RemoveTree(path_);
  close(lockFd_);
}

}  // namespace ambrel
