/*
 * Moves whole files between disk and memory. One group of functions retries and reports failure by
 * its result; the other tries once and throws FileError. The retrying group wraps an attempt that
 * returns an errno value, 0 for success, in WithRetries, and for text DecodeTextFile or
 * EncodeTextFile converts between the raw bytes and the caller's UTF-8. InputFile is for reading
 * in pieces: it owns one descriptor from constructor to destructor, and read and seek share that
 * descriptor's position.
 */
#include "shell/text_files.h"

#include <fcntl.h>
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
#include "shell/file_retry.h"
#include "shell/messages.h"
#include "shell/shared_folder.h"
#include "shell/text_codec.h"
#include "shell/text_helpers.h"
#include "shell/ui_hooks.h"

namespace ambrel {
namespace {

// Reads the file; on failure returns the errno value, else 0.
int TryReadFile(const std::string& path, std::string& out, const ReadLimits& limits = {}) {
  // Default limits forbid links, so ReadFileBytes and the one-argument LoadTextRetry refuse a link
  // that FileExists accepts.
  return ReadWhole(path, out, limits.maxBytes, limits.noLinks ? Follow::Never : Follow::UserNamed);
}

// Reads the raw bytes with the retry rule; false when it gave up.
bool ReadBytesRetry(const std::string& path, std::string& bytes, const ReadLimits& limits = {}) {
  return WithRetries([&] { return TryReadFile(path, bytes, limits); }, false,
                     TrLater("Не удалось прочитать файл %1 (%2)"), path);
}

bool WriteBytesRetry(const std::string& path, std::string_view bytes, bool sync = true) {
  return WithRetries([&] { return WriteWhole(path, bytes, sync); }, true, TrLater("Не удалось записать файл %1 (%2)"), path);
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  return StatName(path, st, Follow::UserNamed) == 0 && S_ISREG(st.st_mode);
}

bool SatelliteExists(const std::string& path) {
  struct stat st {};
  return StatName(path, st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  if (const int err = TryReadFile(path, bytes))
    throw FileError(TrArgs("Не удалось прочитать файл %1 (%2)", {path, FileErrorText(err)}), err);
  return bytes;
}

std::uint64_t FileSize(const std::string& path) {
  struct stat st {};
  // 0 stands for an empty file as well as for a failed lookup.
  return StatName(path, st, Follow::UserNamed) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  // The message carries the error text without the path, unlike the one from ReadFileBytes.
  if (const int err = WriteWhole(path, bytes)) throw FileError(FileErrorText(err), err);
}

bool DeleteFileRetry(const std::string& path) {
  struct stat st {};
  if (StatName(path, st) != 0 || S_ISDIR(st.st_mode)) return false;
  return WithRetries(
      [&] {
        const int err = RemoveFile(path);
        // Someone else may remove the file after the check above; it is gone either way, so that
        // counts as success and is not retried.
        return err == ENOENT ? 0 : err;
      },
      true, TrLater("Не удалось удалить файл %1 (%2)"), path);
}

std::string LoadTextRetry(const std::string& path) {
  std::string bytes;
  // An unreadable file and an empty one look the same here; the overload with limits tells them
  // apart.
  if (!ReadBytesRetry(path, bytes)) return {};
  return DecodeTextFile(bytes);
}

std::optional<std::string> LoadTextRetry(const std::string& path, const ReadLimits& limits) {
  std::string bytes;
  if (!ReadBytesRetry(path, bytes, limits)) return std::nullopt;
  return DecodeTextFile(bytes);
}

std::string ReadSatelliteText(const std::string& path) {
  // Checking first keeps an ordinary missing satellite from going through the retries and leaving
  // a log line.
  if (!SatelliteExists(path)) return {};
  return LoadTextRetry(path, ReadLimits{true, kMostSatelliteBytes}).value_or(std::string());
}

bool SaveTextRetry(std::string_view text, const std::string& path, TextFileForm form) {
  return WriteBytesRetry(path, EncodeTextFile(text, form));
}

bool SaveBytesRetry(std::string_view bytes, const std::string& path) { return WriteBytesRetry(path, bytes); }

// Scripts are the run's own scratch files in its work folder: not synced.
bool SaveTextOemRetry(std::string_view text, const std::string& path) {
  return WriteBytesRetry(path, ToOemText(text), false);
}

bool RepairUtf8File(const std::string& path, bool sync) {
  std::string bytes;
  if (!ReadBytesRetry(path, bytes)) return false;
  std::string_view text = CutAtNul(bytes);
  // The mark is dropped because EncodeTextFile decides anew whether the result needs one.
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  if (text.empty() || !IsValidUtf8(text)) return true;
  const std::string encoded = EncodeTextFile(text, TextFileForm::Cp1251);
  // The comparison is with the raw bytes, so line ends count too: "a\n" encodes to "a\r\n" and is
  // rewritten, while "a\r\n" is left untouched.
  if (encoded == bytes) return true;  // plain ASCII with CR LF: nothing to rewrite
  return WriteBytesRetry(path, encoded, sync);
}

bool NulToSpaceFile(const std::string& path, bool sync) {
  std::string bytes;
  if (!ReadBytesRetry(path, bytes)) return false;
  // Works on raw bytes, since decoding would drop everything after the first NUL.
  if (bytes.find('\0') == std::string::npos) return true;  // nothing to repair
  for (char& c : bytes) {
    if (c == '\0') c = ' ';
  }
  return WriteBytesRetry(path, bytes, sync);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take only part: if 4 of 10 bytes went out, the next round sends the other 6. After
    // a failure some bytes may already be written.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

InputFile::InputFile(const std::string& path) : path_(path), fd_(-1) {
  int err = 0;
  fd_ = OpenForReading(path, err, Follow::UserNamed);
  if (fd_ < 0) {
    throw FileError(TrArgs("Не удалось открыть файл %1 (%2)", {path, FileErrorText(err)}), err);
  }
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() { close(fd_); }

std::size_t InputFile::bufferSize(std::size_t most) const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return most;
  // One byte more than the file, at least 4096, but never above `most`: with `most` at 65536, a
  // 100-byte file gets 4096, a 10000-byte file 10001 and a 1 MB file 65536.
  return std::min(most, std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 4096));
}

std::uint64_t InputFile::size() const {
  struct stat st {};
  return fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

namespace {
// Seconds and nanoseconds merge into one number: 5 s and 20 ns give 5000000020.
FileStamp StampOf(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ULL +
                       static_cast<std::uint64_t>(st.st_mtim.tv_nsec),
                   static_cast<std::uint64_t>(st.st_ino)};
}
}  // namespace

std::optional<FileStamp> StampOfFile(const std::string& path) {
  struct stat st {};
  if (StatName(path, st, Follow::UserNamed) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return StampOf(st);
}

// Describes the open descriptor, not the name. Comparing it with StampOfFile for the same path
// shows whether the path still leads to this unchanged file.
std::optional<FileStamp> InputFile::stamp() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return std::nullopt;
  return StampOf(st);
}

void InputFile::seek(std::uint64_t offset) {
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    // errno is copied first because building the message may overwrite it.
    const int err = errno;
    throw FileError(TrArgs("Не удалось прочитать файл %1 (%2)", {path_, FileErrorText(err)}), err);
  }
}

std::size_t InputFile::readAt(std::uint64_t offset, char* buf, std::size_t size) const {
  for (;;) {
    const ssize_t got = ::pread(fd_, buf, size, static_cast<off_t>(offset));
    // pread may return fewer bytes than asked before the end, so a caller that needs an exact
    // count has to loop.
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
    // A short count is not the end of the file; only 0 is, for a nonzero `size`.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) {
      const int err = errno;
      throw FileError(TrArgs("Не удалось прочитать файл %1 (%2)", {path_, FileErrorText(err)}), err);
    }
  }
}

}  // namespace ambrel
