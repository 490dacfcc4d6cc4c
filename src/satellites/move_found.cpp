#include "satellites/move_found.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/satellites.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

// Copies the extended attributes (the DOS attribute among them) that the target can take.
void CopyXattrs(int from, int to) {
  char names[4096];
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
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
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
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    ok = fsync(out) == 0;
  }
  const int err = errno;
  ok = close(out) == 0 && ok;
  close(in);
  if (!ok) {
    unlink(to.c_str());  // never leave half a copy behind
    errno = err;
    return false;
  }
  return unlink(from.c_str()) == 0;
}

std::string FileNamePart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EXDEV) return CopyThenDelete(from, to);
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without RENAME_NOREPLACE: refuse an existing target ourselves.
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) {
      errno = EEXIST;
      return false;
    }
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno == EXDEV) return CopyThenDelete(from, to);
  }
  return false;
}

bool MoveBookWithSatellites(const std::string& oldPath, const std::string& newPath) {
  bool ok = MoveFileNoReplace(oldPath, newPath);
  for (std::string_view ext : kAllSatellites) {
    const std::string from = oldPath + std::string(ext);
    if (FileExists(from)) ok = MoveFileNoReplace(from, newPath + std::string(ext)) && ok;
  }
  return ok;
}

bool MoveFoundBooks(Engine& engine, const std::string& targetFolder) {
  struct stat st {};
  if (stat(targetFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    engine.Log("Папка не существует - " + targetFolder);
    engine.hooks().beep();
    return false;
  }
  bool result = true;
  const std::size_t count = engine.workList().size();
  // Anything thrown on the way ends the loop with a false result, its text in the log.
  try {
    for (std::size_t n = 1; n <= count && n <= engine.workList().size(); ++n) {
      const std::string oldPath = engine.bookPath(engine.workList()[n - 1]);
      const std::string newPath = targetFolder + "/" + FileNamePart(oldPath);
      if (Utf8Length(newPath) > kMaxMovedPathLength) {
        engine.Log("Длина нового полного имени файла слишком большая  - " + newPath);
        engine.hooks().beep();
        result = false;
        continue;
      }
      if (MoveBookWithSatellites(oldPath, newPath)) {
        // "перенeс": the sixth letter is a Latin e, as the users know the line.
        engine.ShowStatus("перен" "e" "с " + std::to_string(n) + "/" + std::to_string(count) + " " + oldPath);
      } else {
        engine.Log("ошибка переноса файла или его сателитов- " + oldPath);
        result = false;
      }
    }
  } catch (const std::exception& e) {
    engine.Log(e.what());
    result = false;
  }
  return result;
}

}  // namespace ambrel
