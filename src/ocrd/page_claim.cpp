#include "ocrd/page_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace ambrel::ocrd {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The claim file at `path` is the one open as `fd` (it was not removed or replaced meanwhile).
bool SameFile(int fd, const std::string& path) {
  struct stat open {}, named {};
  return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

}  // namespace

std::optional<PageClaim> PageClaim::Take(const std::string& folder, const std::string& base, bool* takenOver) {
  static std::atomic<unsigned> counter{0};
  if (takenOver) *takenOver = false;
  const std::string text = folder + "/" + base + ".txt";
  const std::string path = folder + "/" + base + ".claim";
  if (Exists(text)) return std::nullopt;

  // A fresh claim: made and locked under a name of its own, then linked to the claim's name, so
  // that nobody ever sees the claim unlocked.
  const std::string owner = HostName() + " " + std::to_string(getpid());
  const std::string temp = path + "." + HostName() + "." + std::to_string(getpid()) + "." + std::to_string(counter++);
  int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    flock(fd, LOCK_EX);
    if (write(fd, owner.data(), owner.size()) < 0) {
      // the owner line is for people looking at the folder; the lock is what counts
    }
    const int linked = link(temp.c_str(), path.c_str());
    const int err = errno;
    unlink(temp.c_str());
    if (linked == 0) {
      if (!Exists(text)) return PageClaim(path, fd);
      unlink(path.c_str());  // done meanwhile
      close(fd);
      return std::nullopt;
    }
    close(fd);
    fd = -1;
    if (err != EEXIST) {
      // No hard links here (some SMB shares, vfat): the claim's name is taken directly.
      fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        flock(fd, LOCK_EX);
        return PageClaim(path, fd);
      }
      if (errno != EEXIST) return std::nullopt;
    }
  }

  // Somebody's claim: taken over only when its owner is gone.
  fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, path) || Exists(text)) {
    close(fd);
    return std::nullopt;
  }
  if (takenOver) *takenOver = true;
  return PageClaim(path, fd);
}

PageClaim::PageClaim(PageClaim&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }

PageClaim::~PageClaim() {
  if (fd_ < 0) return;
  if (SameFile(fd_, path_)) unlink(path_.c_str());
  close(fd_);
}

}  // namespace ambrel::ocrd
