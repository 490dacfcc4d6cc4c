/*
 * Moves a file by a rename that refuses an existing target, and falls back to copying and deleting
 * when the two paths lie on different file systems. The original is removed last, once the copy
 * has been flushed and closed.
 */
#include "shell/move_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ambrel {
namespace {

// Copies the extended attributes (the DOS attribute among them) that the target can take.
void CopyXattrs(int from, int to) {
  char names[4096];
  // The names come back to back, each ended by a NUL. An error gives -1, so the loop doesn't run;
  // a value over 4096 bytes is skipped.
  const ssize_t len = flistxattr(from, names, sizeof names);
  for (ssize_t at = 0; at < len;) {
    const char* name = names + at;
    char value[4096];
    const ssize_t n = fgetxattr(from, name, value, sizeof value);
    if (n >= 0) fsetxattr(to, name, value, static_cast<std::size_t>(n), 0);
    at += static_cast<ssize_t>(std::char_traits<char>::length(name)) + 1;
  }
}

bool CopyThenDelete(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    errno = EINVAL;
    return false;
  }
  // O_EXCL makes an existing target fail here with EEXIST, so the copy keeps the no-replace rule
  // too.
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    // close may change errno, so the reason open failed is kept across it.
    const int err = errno;
    close(in);
    errno = err;
    return false;
  }
  bool ok = true;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      // write may take fewer bytes than asked, so the loop goes on from what was done.
      const ssize_t w = write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok) {
    CopyXattrs(in, out);
    // Set after the last write, which would otherwise move the modification time again.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    ok = fsync(out) == 0;
  }
  const int err = errno;
  // close comes first in the condition so that it runs even after a failure; its own error also
  // fails the copy.
  ok = close(out) == 0 && ok;
  close(in);
  if (!ok) {
    unlink(to.c_str());  // never leave half a copy behind
    errno = err;
    return false;
  }
  return unlink(from.c_str()) == 0;
}

}  // namespace

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EXDEV) return CopyThenDelete(from, to);
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without RENAME_NOREPLACE: refuse an existing target ourselves.
    struct stat st {};
    // lstat also finds a dangling link, which stat would report as missing.
    if (lstat(to.c_str(), &st) == 0) {
      errno = EEXIST;
      return false;
    }
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno == EXDEV) return CopyThenDelete(from, to);
  }
  return false;
}

}  // namespace ambrel
