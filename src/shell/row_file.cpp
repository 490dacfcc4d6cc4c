/*
 * Keeps a text file of rows, one a line, that several processes may use at once. AppendRow,
 * ReadRows and CompactRows each open it through LockedFile, which holds a flock until the function
 * returns: shared for reading, exclusive for changing. Compaction puts a new file under the name
 * rather than rewriting the old one, hence the check that the locked file is still the one the
 * name leads to. NextField takes a row apart at its tabs.
 */
#include "shell/row_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shell/text_files.h"

namespace ambrel {
namespace {

// The file open and locked, checked to be the one the path names now: a file that Compact
// replaced while this one waited for the lock is opened again.
class LockedFile {
 public:
  LockedFile(const std::string& path, int flags, int lock) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      int err = 0;
      fd_ = (flags & O_CREAT) ? OpenOrCreate(path, flags, err) : OpenName(path, flags | O_NONBLOCK | O_NOCTTY, err);
      if (fd_ < 0) {
        errno = err;
        return;
      }
      struct stat held {
      }, named{};
      // Device and inode together tell the file from its replacement. A lock wait broken by a
      // signal also fails here and is tried again; after 100 attempts fd_ is left at -1.
      if (flock(fd_, lock) == 0 && fstat(fd_, &held) == 0 && StatName(path, named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino && S_ISREG(held.st_mode))
        return;
      close(fd_);
      fd_ = -1;
    }
  }
  ~LockedFile() {
    if (fd_ >= 0) close(fd_);
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  int fd() const { return fd_; }

  std::optional<std::string> ReadAll() const {
    std::string text;
    char block[65536];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd_, block, sizeof block, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) return text;
      text.append(block, static_cast<std::size_t>(n));
      at += n;
    }
  }

 private:
  int fd_ = -1;
};

}  // namespace

bool AppendRow(const std::string& path, const std::string& row) {
  const LockedFile file(path, O_RDWR | O_APPEND | O_CREAT, LOCK_EX);
  if (file.fd() < 0) return false;
  struct stat st {};
  if (fstat(file.fd(), &st) != 0) return false;
  // A row that a crash cut short ends here, so the new one stands on a line of its own.
  char lastByte = '\n';
  // Reading the last byte is why the file is opened O_RDWR; an empty file has no row to end.
  const bool cut = st.st_size > 0 && pread(file.fd(), &lastByte, 1, st.st_size - 1) == 1 && lastByte != '\n';
  std::string line;
  line.reserve(row.size() + 2);
  if (cut) line.push_back('\n');
  line.append(row);
  line.push_back('\n');
  return WriteAll(file.fd(), line);
}

std::optional<std::string> ReadRows(const std::string& path) {
  const LockedFile file(path, O_RDONLY, LOCK_SH);
  if (file.fd() < 0) return std::nullopt;
  return file.ReadAll();
}

bool CompactRows(const std::string& path, const std::function<std::optional<std::string>(std::string_view)>& keyOf) {
  const LockedFile file(path, O_RDWR, LOCK_EX);
  if (file.fd() < 0) return errno == ENOENT;
  const auto text = file.ReadAll();
  if (!text) return false;
  // The rows kept: the last of each key, in the order of those last rows.
  std::vector<std::string_view> lines;
  std::unordered_map<std::string, std::size_t> lastLine;
  // Text after the last newline is not taken as a row, and rows without a key are not gathered, so
  // a rewrite leaves both out.
  for (std::size_t start = 0, nl; (nl = text->find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string_view line = std::string_view(*text).substr(start, nl - start);
    if (auto key = keyOf(line)) {
      lastLine[*key] = lines.size();
      lines.push_back(line);
    }
  }
  // With 500 keys, up to 2 * 500 + 1024 = 2024 rows are left as they are; at 2025 the file is
  // rewritten with 500.
  if (lines.size() <= 2 * lastLine.size() + 1024) return true;
  std::vector<bool> keep(lines.size(), false);
  for (const auto& [key, index] : lastLine) keep[index] = true;
  std::string kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!keep[i]) continue;
    kept += lines[i];
    kept += '\n';
  }
  NewTempFile temp;
  try {
    temp = CreateTempFile(path + ".", "", 0644);
  } catch (const FileError&) {
    return false;
  }
  // The data goes to disk before the name leads to it, or a crash could leave a short file in
  // place of the full one.
  const bool written = WriteAll(temp.fd, kept) && fsync(temp.fd) == 0;
  close(temp.fd);
  if (!written || PutInPlace(temp.path, path) != 0) {
    (void)RemoveFile(temp.path);
    return false;
  }
  return true;
}

// From "a\tb" the first call gives "a" and leaves "b"; a call with `last` then gives "b" and
// empties the row. A missing tab, or a tab still there at the last field, gives nullopt and leaves
// the row as it was, while an empty field is a valid result.
std::optional<std::string_view> NextField(std::string_view& row, bool last) {
  if (last) {
    if (row.find('\t') != std::string_view::npos) return std::nullopt;
    const std::string_view field = row;
    row = {};
    return field;
  }
  const std::size_t tab = row.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  const std::string_view field = row.substr(0, tab);
  row.remove_prefix(tab + 1);
  return field;
}

}  // namespace ambrel
