#include "shell/shared_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "shell/dos_attribute_word.h"
#include "shell/errors.h"
#include "shell/file_retry.h"
#include "shell/messages.h"

namespace ambrel {

// A declared folder: its path as declared (without a trailing "/") and the handle opened once.
struct SharedFolder::Handle {
  std::string path;
  int fd = -1;
  ~Handle() {
    if (fd >= 0) close(fd);
  }
};

namespace {

// The folders declared now, every thread's. Few at a time (a run's book folder, a move's target).
std::mutex g_declaredMutex;
std::vector<std::shared_ptr<SharedFolder::Handle>>& Declared() {
  static std::vector<std::shared_ptr<SharedFolder::Handle>> declared;
  return declared;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The longest declared folder `path` lies beneath (the folder itself is not beneath it), and the
// rest of the path after it; null when none.
std::shared_ptr<SharedFolder::Handle> DeclaredFolderOf(std::string_view path, std::string_view& rest) {
  const std::lock_guard lock(g_declaredMutex);
  std::shared_ptr<SharedFolder::Handle> best;
  for (const auto& h : Declared()) {
    const std::string& root = h->path;
    if (path.size() <= root.size() + 1 || !path.starts_with(root) || path[root.size()] != '/') continue;
    if (!best || root.size() > best->path.size()) best = h;
  }
  if (best) rest = path.substr(best->path.size());
  return best;
}

// The steps of a relative path ("a//b/./c" is a, b, c); false when one of them is "..".
bool SplitSteps(std::string_view rest, std::vector<std::string_view>& steps) {
  for (std::size_t start = 0; start < rest.size();) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view step = rest.substr(start, end - start);
    if (step == "..") return false;
    if (!step.empty() && step != ".") steps.push_back(step);
    start = end + 1;
  }
  return true;
}

// Whether openat2 answers here (a kernel before 5.6, or a sandbox that refuses it, does not).
std::atomic<bool> g_noOpenat2{false};

int Openat2(int dirfd, const std::string& path, std::uint64_t flags, std::uint64_t resolve) {
  open_how how{};
  how.flags = flags;
  how.resolve = resolve;
  return static_cast<int>(syscall(SYS_openat2, dirfd, path.c_str(), &how, sizeof how));
}

// The folder `name` inside the folder `fd` (which is closed here), never through a link: its handle
// (O_PATH), or -1 with errno set (kNotBeneath for a link). With `make` it is made first when missing.
int StepInto(int fd, const std::string& name, bool make) {
  if (make && mkdirat(fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  const int next = openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int err = errno;
  if (next < 0) {
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) err = kNotBeneath;
  }
  close(fd);
  errno = err;
  return next;
}

// The folder `steps` name beneath `root`, as a handle (O_PATH), passing no link; -1 with errno set.
int OpenFolderBeneath(int root, const std::vector<std::string_view>& steps) {
  if (steps.empty()) return fcntl(root, F_DUPFD_CLOEXEC, 0);
  if (!g_noOpenat2.load(std::memory_order_relaxed)) {
    std::string rel;
    for (const std::string_view step : steps) {
      if (!rel.empty()) rel += '/';
      rel += step;
    }
    const int fd = Openat2(root, rel, O_PATH | O_DIRECTORY | O_CLOEXEC,
                           RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0) return fd;
    if (errno == ELOOP || errno == EXDEV) {
      errno = kNotBeneath;
      return -1;
    }
    if (errno != ENOSYS && errno != EPERM && errno != EINVAL && errno != E2BIG) return -1;
    g_noOpenat2 = true;
  }
  // Step by step, never following a link.
  int fd = fcntl(root, F_DUPFD_CLOEXEC, 0);
  for (const std::string_view step : steps) {
    if (fd < 0) return -1;
    fd = StepInto(fd, std::string(step), false);
  }
  return fd;
}

// The folder a path's last name is in, and that name, as the *at calls take them: beneath a
// declared folder a handle reached through it and the last name alone; beneath none, the path as
// named (AT_FDCWD), whose last name every call below takes without following it.
class Parent {
 public:
  // 0, or the errno value when the folder cannot be reached.
  int resolve(std::string_view path) {
    std::string_view rest;
    const std::shared_ptr<SharedFolder::Handle> root = DeclaredFolderOf(path, rest);
    const std::size_t slash = path.find_last_of('/');
    folder_ = std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
    name_ = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (name_.empty() || name_ == "." || name_ == "..") return EISDIR;
    if (!root) {
      fd_ = AT_FDCWD;
      name_ = std::string(path);
      return 0;
    }
    std::vector<std::string_view> steps;
    if (!SplitSteps(rest, steps)) return kNotBeneath;
    steps.pop_back();  // the last name
    if (steps.empty()) {
      root_ = root;  // the declared folder's own handle, held while it is used
      fd_ = root->fd;
      return 0;
    }
    fd_ = owned_ = OpenFolderBeneath(root->fd, steps);
    return fd_ < 0 ? errno : 0;
  }
  ~Parent() {
    if (owned_ >= 0) close(owned_);
  }
  Parent() = default;
  Parent(const Parent&) = delete;
  Parent& operator=(const Parent&) = delete;
  int fd() const { return fd_; }
  const char* name() const { return name_.c_str(); }
  const std::string& nameText() const { return name_; }
  // Another name in the same folder, as fd() takes it.
  std::string sibling(std::string_view other) const {
    return fd_ == AT_FDCWD ? folder_ + std::string(other) : std::string(other);
  }
  // The path of such a name, as the caller names paths.
  std::string pathOf(const std::string& sibling) const { return fd_ == AT_FDCWD ? sibling : folder_ + sibling; }
  // Puts the folder's entries on disk.
  void syncFolder() const {
    const int fd = fd_ == AT_FDCWD ? open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                   : openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
  }

 private:
  int fd_ = -1, owned_ = -1;
  std::shared_ptr<SharedFolder::Handle> root_;
  std::string folder_, name_;
};

int NoFollow(Follow follow) { return follow == Follow::Never ? O_NOFOLLOW : 0; }

// A regular file opened at (folder, name); -1 with `err` set.
int OpenRegularAt(int dirfd, const char* name, Follow follow, int& err) {
  // O_NONBLOCK: opening a FIFO with no writer, or some devices, would otherwise wait for ever.
  const int fd = openat(dirfd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | NoFollow(follow));
  if (fd < 0) {
    // A link where no link is followed is not a file to read, whatever it points to.
    err = errno == ELOOP && follow == Follow::Never ? kNotRegularFile : errno;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    close(fd);
    return -1;
  }
  // Reads of a regular file never block anyway; clear the flag so nothing below sees it.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A new file at (folder, prefix + random + suffix), made exclusively and locked; the descriptor
// and its name, or -1 with `err` set.
int CreateExclusiveAt(int dirfd, const std::string& prefix, std::string_view suffix, mode_t mode, std::string& name,
                      int& err) {
  // A name taken by chance or planted is passed over; a folder that refuses every name (no
  // permission, full, gone) fails at the first try with its own error.
  constexpr int kTries = 16;
  for (int i = 0; i < kTries; ++i) {
    name = prefix + RandomNamePart() + std::string(suffix);
    const int fd = openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      flock(fd, LOCK_EX | LOCK_NB);  // held while the maker lives: SweepLeftovers leaves it alone
      return fd;
    }
    err = errno;
    if (err != EEXIST) return -1;
  }
  return -1;
}

// Renames without replacing, atomically: 0, or the errno value (EEXIST when `to` is taken,
// ENOTSUP where the file system has neither RENAME_NOREPLACE nor hard links).
int RenameNewAt(int fromDir, const char* from, int toDir, const char* to) {
  if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: a hard link never replaces either (the source is then
  // removed).
  if (linkat(fromDir, from, toDir, to, 0) == 0) {
    unlinkat(fromDir, from, 0);
    return 0;
  }
  if (errno == EEXIST || errno == EXDEV) return errno;
  return ENOTSUP;
}

// Renames without replacing: where nothing makes that atomic, a taken name is refused first.
int RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
  const int err = RenameNewAt(fromDir, from, toDir, to);
  if (err != ENOTSUP) return err;
  struct stat st {};
  if (fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(fromDir, from, toDir, to) == 0 ? 0 : errno;
}

// Copies the extended attributes (the DOS attribute among them) that the target can take.
void CopyXattrs(int from, int to) {
  char names[4096];
  const ssize_t len = flistxattr(from, names, sizeof names);
  for (ssize_t at = 0; at < len;) {
    const char* name = names + at;
    char value[4096];
    const ssize_t n = fgetxattr(from, name, value, sizeof value);
    if (n >= 0) fsetxattr(to, name, value, static_cast<std::size_t>(n), 0);
    at += static_cast<ssize_t>(std::strlen(name)) + 1;
  }
}

// The move across file systems: the source copied to a temporary name beside the target, synced,
// put in place without replacing anything, and only then removed.
int CopyAcross(const Parent& from, const Parent& to) {
  int err = 0;
  const int in = OpenRegularAt(from.fd(), from.name(), Follow::Never, err);
  if (in < 0) return err;
  struct stat st {};
  if (fstat(in, &st) != 0) {
    err = errno;
    close(in);
    return err;
  }
  struct stat taken {};
  if (fstatat(to.fd(), to.name(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
    close(in);
    return EEXIST;
  }
  std::string temp;
  const int out = CreateExclusiveAt(to.fd(), to.sibling(kTempPrefix), kTempSuffix, st.st_mode & 07777, temp, err);
  if (out < 0) {
    close(in);
    return err;
  }
  posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  bool ok = true;
  std::vector<char> buf(std::size_t{1} << 20);
  for (;;) {
    const ssize_t n = read(in, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (!WriteAllTo(out, std::string_view(buf.data(), static_cast<std::size_t>(n)))) {
      ok = false;
      break;
    }
  }
  if (ok) {
    CopyXattrs(in, out);
    fchmod(out, st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    ok = fsync(out) == 0;
  }
  err = ok ? 0 : errno;
  if (close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  close(in);
  if (ok) err = RenameNoReplace(to.fd(), temp.c_str(), to.fd(), to.name());
  if (err != 0) {
    unlinkat(to.fd(), temp.c_str(), 0);  // never half a copy, never a copy under the target's name unasked
    return err;
  }
  to.syncFolder();
  // The source goes only when it is still the file that was copied.
  struct stat now {};
  if (fstatat(from.fd(), from.name(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != st.st_ino ||
      now.st_dev != st.st_dev)
    return 0;
  return unlinkat(from.fd(), from.name(), 0) == 0 ? 0 : errno;
}

}  // namespace

SharedFolder::SharedFolder(const std::string& path) : handle_(std::make_shared<Handle>()) {
  handle_->path = WithoutTrailingSlashes(path);
  handle_->fd = open(handle_->path.empty() ? "." : handle_->path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (handle_->fd < 0) {
    const int err = errno;
    throw FileError(TrArgs("Не удалось открыть папку %1 (%2)", {path, FileErrorText(err)}), err);
  }
  // "/" would put every path of the machine beneath one handle: the program's own files too.
  if (handle_->path == "/" || handle_->path.empty()) return;
  const std::lock_guard lock(g_declaredMutex);
  Declared().push_back(handle_);
}

SharedFolder::~SharedFolder() {
  const std::lock_guard lock(g_declaredMutex);
  auto& declared = Declared();
  const auto at = std::find(declared.begin(), declared.end(), handle_);
  if (at != declared.end()) declared.erase(at);
}

const std::string& SharedFolder::path() const { return handle_->path; }

std::unique_ptr<SharedFolder> SharedFolder::IfThere(const std::string& path) {
  try {
    return std::make_unique<SharedFolder>(path);
  } catch (const FileError&) {
    return nullptr;
  }
}

void UseOpenat2(bool use) { g_noOpenat2 = !use; }

std::string RandomNamePart() {
  std::uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static std::atomic<std::uint64_t> counter{0};
    random = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             (static_cast<std::uint64_t>(getpid()) << 32) ^ (counter++ * 0x9E3779B97F4A7C15ull);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random));
  return hex;
}

int OpenName(const std::string& path, int flags, int& err, Follow follow) {
  Parent parent;
  if ((err = parent.resolve(path)) != 0) return -1;
  const int fd = openat(parent.fd(), parent.name(), (flags & ~O_CREAT) | O_CLOEXEC | NoFollow(follow));
  if (fd < 0) err = errno;
  return fd;
}

int AtName(const std::string& path, const std::function<void(int dirfd, const char* name)>& use) {
  Parent parent;
  if (const int err = parent.resolve(path)) return err;
  use(parent.fd(), parent.name());
  return 0;
}

int OpenFolder(const std::string& path, int& err) {
  std::string_view rest;
  const std::shared_ptr<SharedFolder::Handle> root = DeclaredFolderOf(path, rest);
  int fd = -1;
  if (root) {
    std::vector<std::string_view> steps;
    if (!SplitSteps(rest, steps)) {
      err = kNotBeneath;
      return -1;
    }
    const int at = OpenFolderBeneath(root->fd, steps);
    if (at < 0) {
      err = errno;
      return -1;
    }
    fd = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(at);
  } else {
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) err = errno;
  return fd;
}

int OpenForReading(const std::string& path, int& err, Follow follow) {
  Parent parent;
  if ((err = parent.resolve(path)) != 0) return -1;
  return OpenRegularAt(parent.fd(), parent.name(), follow, err);
}

int ReadWhole(const std::string& path, std::string& out, std::uint64_t maxBytes, Follow follow) {
  out.clear();
  int err = 0;
  const int fd = OpenForReading(path, err, follow);
  if (fd < 0) return err;
  struct stat st {};
  if (fstat(fd, &st) == 0) {
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
      close(fd);
      return EFBIG;
    }
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      close(fd);
      out.clear();
      return err;
    }
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > maxBytes) {  // grew while it was read
      close(fd);
      out.clear();
      return EFBIG;
    }
  }
  close(fd);
  return 0;
}

namespace {

// WriteWhole with what `write` puts into the new file (false with errno set when it fails).
int WriteWholeWith(const std::string& path, const std::function<bool(int fd)>& write, bool sync) {
  Parent parent;
  if (const int err = parent.resolve(path)) return err;
  std::string temp;
  int err = 0;
  const int fd = CreateExclusiveAt(parent.fd(), parent.sibling(kTempPrefix), kTempSuffix, 0666, temp, err);
  if (fd < 0) return err;
  // The rename replaces a link under the target's name, never what it points to; so is the mode
  // taken from the target itself only.
  struct stat old {};
  const bool replacing = fstatat(parent.fd(), parent.name(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  if (replacing) fchmod(fd, old.st_mode & 07777);
  bool ok = write(fd) && (!sync || fdatasync(fd) == 0);
  err = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && replacing) {
    if (const auto attr = ReadDosAttributesAt(parent.fd(), parent.name()))
      WriteDosAttributesAt(parent.fd(), temp.c_str(), *attr);
  }
  if (ok && renameat(parent.fd(), temp.c_str(), parent.fd(), parent.name()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) unlinkat(parent.fd(), temp.c_str(), 0);
  return ok ? 0 : err;
}

}  // namespace

int WriteWhole(const std::string& path, std::string_view bytes, bool sync) {
  return WriteWholeWith(path, [&](int fd) { return WriteAllTo(fd, bytes); }, sync);
}

int WriteWholeFrom(const std::string& path, int from) {
  return WriteWholeWith(
      path,
      [&](int fd) {
        std::vector<char> block(std::size_t{1} << 20);
        for (off_t at = 0;;) {
          const ssize_t n = pread(from, block.data(), block.size(), at);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return false;
          if (n == 0) return true;
          if (!WriteAllTo(fd, std::string_view(block.data(), static_cast<std::size_t>(n)))) return false;
          at += n;
        }
      },
      true);
}

int CreateNew(const std::string& path, mode_t mode, int& err, int flags) {
  Parent parent;
  if ((err = parent.resolve(path)) != 0) return -1;
  const int fd = openat(parent.fd(), parent.name(),
                        (flags & (O_WRONLY | O_RDWR | O_APPEND)) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) err = errno;
  return fd;
}

int OpenOrCreate(const std::string& path, int flags, int& err, mode_t mode) {
  Parent parent;
  if ((err = parent.resolve(path)) != 0) return -1;
  const int fd = openat(parent.fd(), parent.name(),
                        (flags & (O_WRONLY | O_RDWR | O_APPEND | O_TRUNC)) | O_CREAT | O_NOFOLLOW | O_NONBLOCK |
                            O_CLOEXEC | O_NOCTTY,
                        mode);
  if (fd < 0) {
    err = errno == ELOOP ? kNotRegularFile : errno;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = kNotRegularFile;
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int PutInPlace(const std::string& made, const std::string& target) {
  Parent from, to;
  if (const int err = from.resolve(made)) return err;
  if (const int err = to.resolve(target)) return err;
  return renameat(from.fd(), from.name(), to.fd(), to.name()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) {
  Parent parent;
  if (const int err = parent.resolve(path)) return err;
  return unlinkat(parent.fd(), parent.name(), 0) == 0 ? 0 : errno;
}

int StatName(const std::string& path, struct stat& st, Follow follow) {
  Parent parent;
  if (const int err = parent.resolve(path)) return err;
  return fstatat(parent.fd(), parent.name(), &st, follow == Follow::Never ? AT_SYMLINK_NOFOLLOW : 0) == 0 ? 0 : errno;
}

int MakeFolders(const std::string& path) {
  std::string_view rest;
  const std::shared_ptr<SharedFolder::Handle> root = DeclaredFolderOf(path, rest);
  if (!root) {
    // Beneath no declared folder (the program's own folders): made as named, as mkdir -p does.
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (i == path.size() || (path[i] == '/' && i > 0)) {
        const std::string partial = path.substr(0, i);
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return errno;
      }
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  }
  std::vector<std::string_view> steps;
  if (!SplitSteps(rest, steps)) return kNotBeneath;
  int fd = fcntl(root->fd, F_DUPFD_CLOEXEC, 0);
  for (const std::string_view step : steps) {
    if (fd < 0) return errno;
    fd = StepInto(fd, std::string(step), true);
  }
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

int MoveFile(const std::string& from, const std::string& to) {
  Parent source, target;
  if (const int err = source.resolve(from)) return err;
  if (const int err = target.resolve(to)) return err;
  const int err = RenameNoReplace(source.fd(), source.name(), target.fd(), target.name());
  if (err != EXDEV) return err;
  return CopyAcross(source, target);
}

int RenameNew(const std::string& from, const std::string& to) {
  Parent source, target;
  if (const int err = source.resolve(from)) return err;
  if (const int err = target.resolve(to)) return err;
  return RenameNewAt(source.fd(), source.name(), target.fd(), target.name());
}

NewTempFile CreateTempFile(const std::string& prefix, std::string_view suffix, mode_t mode) {
  Parent parent;
  int err = parent.resolve(prefix + "x");  // the folder the prefix's last name is in
  NewTempFile made;
  if (err == 0) {
    const std::string namePrefix = parent.nameText().substr(0, parent.nameText().size() - 1);
    std::string name;
    made.fd = CreateExclusiveAt(parent.fd(), namePrefix, suffix, mode, name, err);
    made.path = parent.pathOf(name);
  }
  if (made.fd < 0) throw FileError(FileErrorText(err), err);
  return made;
}

std::size_t SweepLeftovers(const std::string& folder, std::string_view prefix, std::string_view suffix,
                           std::chrono::seconds minAge) {
  int err = 0;
  const int fd = OpenFolder(folder, err);
  if (fd < 0) return 0;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return 0;
  }
  const auto now = std::chrono::system_clock::now();
  std::size_t removed = 0;
  while (const dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    const int file = openat(fd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0) continue;
    struct stat st {}, named{};
    const bool old =
        fstat(file, &st) == 0 && S_ISREG(st.st_mode) &&
        std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec)) + minAge <= now;
    // Removed while locked here, and only when the name still holds the file that was locked.
    if (old && flock(file, LOCK_EX | LOCK_NB) == 0 && fstatat(fd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == st.st_ino && named.st_dev == st.st_dev && unlinkat(fd, e->d_name, 0) == 0)
      ++removed;
    close(file);
  }
  closedir(dir);
  return removed;
}

}  // namespace ambrel
