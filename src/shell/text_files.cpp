#include "shell/text_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "shell/cp1251.h"
#include "shell/dos_attributes.h"
#include "shell/file_retry.h"
#include "shell/messages.h"
#include "shell/text_codec.h"
#include "shell/text_helpers.h"
#include "shell/ui_hooks.h"

namespace ambrel {
namespace {

// Opens a regular file for reading, never blocking on a FIFO or a device; the descriptor, or -1
// with errno set (kNotRegularFile for anything but a regular file).
int OpenRegularFileForReading(const std::string& path, bool noLinks = false) {
  // O_NONBLOCK: opening a FIFO with no writer, or some devices, would otherwise wait for ever.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (noLinks ? O_NOFOLLOW : 0));
  if (fd < 0) {
    // A link where no link is followed is not a file to read, whatever it points to.
    if (errno == ELOOP && noLinks) errno = kNotRegularFile;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    close(fd);
    errno = err;
    return -1;
  }
  // Reads of a regular file never block anyway; clear the flag so nothing below sees it.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string ParentFolder(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Reads the file; on failure returns the errno value, else 0.
int TryReadFile(const std::string& path, std::string& out, const ReadLimits& limits = {}) {
  const int fd = OpenRegularFileForReading(path, limits.noLinks);
  if (fd < 0) return errno;
  out.clear();
  struct stat st {};
  if (fstat(fd, &st) == 0) {
    if (static_cast<std::uint64_t>(st.st_size) > limits.maxBytes) {
      close(fd);
      return EFBIG;
    }
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buf[65536];
  while (true) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      close(fd);
      return err;
    }
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > limits.maxBytes) {  // grew while it was read
      close(fd);
      out.clear();
      return EFBIG;
    }
  }
  close(fd);
  return 0;
}

// Reads the raw bytes with the retry rule; false when it gave up.
bool ReadBytesRetry(const std::string& path, std::string& bytes, const ReadLimits& limits = {}) {
  return WithRetries([&] { return TryReadFile(path, bytes, limits); }, false,
                     TrLater("Не удалось прочитать файл %1 (%2)"), path);
}

bool WriteBytesRetry(const std::string& path, std::string_view bytes) {
  return WithRetries(
      [&] {
        try {
          WriteFileAtomically(path, bytes);
          return 0;
        } catch (const FileError& e) {
          return e.code() != 0 ? e.code() : EIO;
        }
      },
      true, TrLater("Не удалось записать файл %1 (%2)"), path);
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SatelliteExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  if (const int err = TryReadFile(path, bytes))
    throw FileError(TrArgs("Не удалось прочитать файл %1 (%2)", {path, FileErrorText(err)}), err);
  return bytes;
}

std::uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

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

NewTempFile CreateTempFile(const std::string& prefix, std::string_view suffix, mode_t mode) {
  // A name taken by chance or planted is passed over; a folder that refuses every name (no
  // permission, full, gone) fails at the first try with its own error.
  constexpr int kTries = 16;
  for (int i = 0;; ++i) {
    std::string path = prefix + RandomNamePart() + std::string(suffix);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return {fd, std::move(path)};
    const int err = errno;
    if (err != EEXIST || i + 1 >= kTries) throw FileError(FileErrorText(err), err);
  }
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const std::string folder = ParentFolder(path);
  const auto [fd, temp] = CreateTempFile(folder + "/.~ambrel-" + std::to_string(getpid()) + "-", ".tmp");
  // The rename replaces a link under the target's name, never what it points to; so is the mode
  // taken from the target itself only.
  struct stat old {};
  const bool replacing = lstat(path.c_str(), &old) == 0;
  if (replacing && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
  if (!WriteAll(fd, bytes)) {
    const int err = errno;
    close(fd);
    unlink(temp.c_str());
    throw FileError(FileErrorText(err), err);
  }
  if (close(fd) != 0) {
    const int err = errno;
    unlink(temp.c_str());
    throw FileError(FileErrorText(err), err);
  }
  if (replacing && S_ISREG(old.st_mode)) CopyDosAttributes(path, temp);
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    unlink(temp.c_str());
    throw FileError(FileErrorText(err), err);
  }
}

bool DeleteFileRetry(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return WithRetries([&] { return unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno; }, true,
                     TrLater("Не удалось удалить файл %1 (%2)"), path);
}

std::string LoadTextRetry(const std::string& path) {
  std::string bytes;
  if (!ReadBytesRetry(path, bytes)) return {};
  return DecodeTextFile(bytes);
}

std::optional<std::string> LoadTextRetry(const std::string& path, const ReadLimits& limits) {
  std::string bytes;
  if (!ReadBytesRetry(path, bytes, limits)) return std::nullopt;
  return DecodeTextFile(bytes);
}

std::string ReadSatelliteText(const std::string& path) {
  if (!SatelliteExists(path)) return {};
  return LoadTextRetry(path, ReadLimits{true, kMostSatelliteBytes}).value_or(std::string());
}

bool SaveTextRetry(std::string_view text, const std::string& path, TextFileForm form) {
  return WriteBytesRetry(path, EncodeTextFile(text, form));
}

bool SaveBytesRetry(std::string_view bytes, const std::string& path) { return WriteBytesRetry(path, bytes); }

bool SaveTextOemRetry(std::string_view text, const std::string& path) { return WriteBytesRetry(path, ToOemText(text)); }

bool RepairUtf8File(const std::string& path) {
  std::string bytes;
  if (!ReadBytesRetry(path, bytes)) return false;
  std::string_view text = CutAtNul(bytes);
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  if (text.empty() || !IsValidUtf8(text)) return true;
  return WriteBytesRetry(path, EncodeTextFile(text, TextFileForm::Cp1251));
}

bool NulToSpaceFile(const std::string& path) {
  std::string bytes;
  if (!ReadBytesRetry(path, bytes)) return false;
  if (bytes.find('\0') == std::string::npos) return true;  // nothing to repair
  for (char& c : bytes) {
    if (c == '\0') c = ' ';
  }
  return WriteBytesRetry(path, bytes);
}

bool WriteAll(int fd, std::string_view bytes) {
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

InputFile::InputFile(const std::string& path) : path_(path), fd_(OpenRegularFileForReading(path)) {
  if (fd_ < 0) {
    const int err = errno;
    throw FileError(TrArgs("Не удалось открыть файл %1 (%2)", {path, FileErrorText(err)}), err);
  }
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() { close(fd_); }

std::size_t InputFile::bufferSize(std::size_t most) const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return most;
  return std::min(most, std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 4096));
}

std::uint64_t InputFile::size() const {
  struct stat st {};
  return fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

namespace {
FileStamp StampOf(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ULL +
                       static_cast<std::uint64_t>(st.st_mtim.tv_nsec),
                   static_cast<std::uint64_t>(st.st_ino)};
}
}  // namespace

std::optional<FileStamp> StampOfFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return StampOf(st);
}

std::optional<FileStamp> InputFile::stamp() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return std::nullopt;
  return StampOf(st);
}

void InputFile::seek(std::uint64_t offset) {
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    const int err = errno;
    throw FileError(TrArgs("Не удалось прочитать файл %1 (%2)", {path_, FileErrorText(err)}), err);
  }
}

std::size_t InputFile::readAt(std::uint64_t offset, char* buf, std::size_t size) const {
  for (;;) {
    const ssize_t got = ::pread(fd_, buf, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) {
      const int err = errno;
      throw FileError(TrArgs("Не удалось прочитать файл %1 (%2)", {path_, FileErrorText(err)}), err);
    }
  }
}

std::size_t InputFile::read(char* buf, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, buf, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) {
      const int err = errno;
      throw FileError(TrArgs("Не удалось прочитать файл %1 (%2)", {path_, FileErrorText(err)}), err);
    }
  }
}

}  // namespace ambrel
