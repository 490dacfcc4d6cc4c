#include "ocr/folder_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "shell/text_files.h"

namespace ambrel {
namespace {

std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The claim at `path` is the regular file open as `fd` (not removed or replaced meanwhile).
bool SameFile(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return fstat(fd, &open) == 0 && StatName(path, named) == 0 && S_ISREG(named.st_mode) &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

constexpr int kCreate = O_RDWR | O_APPEND;  // made exclusively, never through a link (CreateNew)

void LockOrWait(int fd) {
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

}  // namespace

std::optional<FolderClaim> FolderClaim::Take(const std::string& path, bool* takenOver) {
  static std::atomic<unsigned> counter{0};
  if (takenOver) *takenOver = false;

  // A fresh claim: made and locked under a name of its own, then linked to the claim's name, so
  // that nobody ever sees the claim unlocked.
  const std::string owner = HostName() + " " + std::to_string(getpid()) + "\n";
  // A name of its own that nobody can guess and plant beforehand.
  const std::string temp = path + "." + HostName() + "." + std::to_string(getpid()) + "." + std::to_string(counter++) +
                           "." + RandomNamePart();
  int err = 0;
  int fd = CreateNew(temp, 0644, err, kCreate);
  if (fd >= 0) {
    LockOrWait(fd);
    if (write(fd, owner.data(), owner.size()) < 0) {
      // the owner line is for people looking at the folder; the lock is what counts
    }
    // Under the claim's name at once and whole, never over another's claim.
    err = RenameNew(temp, path);
    if (err == 0) return FolderClaim(path, fd);
    (void)RemoveFile(temp);
    close(fd);
    fd = -1;
    if (err != EEXIST) {
      // Neither an exclusive rename nor hard links here (some SMB shares, vfat): the claim's name
      // is taken directly.
      fd = CreateNew(path, 0644, err, kCreate);
      if (fd >= 0) {
        LockOrWait(fd);
        if (write(fd, owner.data(), owner.size()) < 0) {
        }
        return FolderClaim(path, fd);
      }
      if (err != EEXIST) return std::nullopt;
    }
  }

  // Somebody's claim: taken over only when its owner is gone, and only a regular file. Read-only:
  // a dead owner may have been another user, and a lock and its record need no more.
  fd = OpenForReading(path, err);
  if (fd < 0) return std::nullopt;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, path)) {
    close(fd);
    return std::nullopt;
  }
  if (takenOver) *takenOver = true;
  return FolderClaim(path, fd);
}

FolderClaim::FolderClaim(FolderClaim&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

FolderClaim::~FolderClaim() { Remove(); }

bool FolderClaim::Remove() {
  if (fd_ < 0) return true;
  const bool removed = !SameFile(fd_, path_) || RemoveFile(path_) == 0;
  close(fd_);
  fd_ = -1;
  return removed;
}

bool FolderClaim::Append(std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::string FolderClaim::Record(std::size_t maxBytes) const {
  std::string bytes(maxBytes, '\0');
  const ssize_t n = pread(fd_, bytes.data(), bytes.size(), 0);
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  const auto ownerEnd = bytes.find('\n');
  return ownerEnd == std::string::npos ? std::string() : bytes.substr(ownerEnd + 1);
}

}  // namespace ambrel
