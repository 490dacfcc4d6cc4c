#pragma once
// Whole-file reading and writing with the program's text rules:
//  - on reading, a line ends at CR LF, CR or LF, and the content ends at the first NUL byte;
//  - on writing, every line, the last one included, is followed by CR LF;
//  - on disk the text is Windows-1251 (or UTF-8 behind a byte-order mark, see TextFileForm).
// A failed read, write or delete is retried after a pause, a bounded number of times, when the
// failure can pass (a file held or a disk that fills and empties); one that cannot (a read-only
// file system, no such folder, a name too long, not a regular file) gives up at once. A failed
// write or delete beeps. On giving up the operation leaves a line in the work log. A write never
// leaves a half-written file in place of a good one. Only regular files are opened for reading:
// a FIFO or a device named like a book or a satellite is an error, never a wait.

#include <cerrno>
#include <chrono>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/errors.h"
#include "shell/file_retry.h"
#include "shell/shared_folder.h"  // CreateTempFile, RandomNamePart, Follow
#include "shell/text_codec.h"

namespace ambrel {

class UiHooks;

// True when a regular file (or a link to one) exists at the path.
bool FileExists(const std::string& path);
// True when a regular file exists under that very name: a link, whatever it points to, is none.
// For satellites, which are never read through a link.
bool SatelliteExists(const std::string& path);

// False at once when no file of that name exists; otherwise true once it is deleted, false
// when it could not be deleted within the retries (the retries log that). Most callers go on
// either way: the next write replaces the file.
bool DeleteFileRetry(const std::string& path);
// The whole file as UTF-8, lines joined with CR LF and CR LF after the last; empty when it
// could not be read within the retries (a link is not read: see ReadLimits).
std::string LoadTextRetry(const std::string& path);
// What may be read. The text files these helpers read are satellites in book folders others may
// write (a NAS) and pages of the exchange folder, so by default no link is followed: a link named
// like a satellite is refused as not a regular file (one line in the work log) and reads as absent,
// and the file it names is never copied into the share. Files the user names himself (a list file)
// may be links (`noLinks = false`). A file larger than `maxBytes` is refused (EFBIG) instead of read.
struct ReadLimits {
  bool noLinks = true;
  std::uint64_t maxBytes = UINT64_MAX;
};
// LoadTextRetry within the limits; nothing when it could not be read (a refusal gives up at once,
// with its line in the work log).
[[nodiscard]] std::optional<std::string> LoadTextRetry(const std::string& path, const ReadLimits& limits);
// No satellite of ours comes near this; a larger one (planted in a shared folder) is not read.
inline constexpr std::uint64_t kMostSatelliteBytes = std::uint64_t{16} << 20;
// A satellite's text (never through a link, at most kMostSatelliteBytes): empty when there is no
// such regular file (without a word) or it could not be read (its line in the work log).
std::string ReadSatelliteText(const std::string& path);
// Writes the text (UTF-8) as a text file; false when it could not be written within the retries.
[[nodiscard]] bool SaveTextRetry(std::string_view text, const std::string& path,
                                 TextFileForm form = TextFileForm::Cp1251);
// Writes bytes as they are (WriteFileAtomically); false when they could not be written within the
// retries.
[[nodiscard]] bool SaveBytesRetry(std::string_view bytes, const std::string& path);
// Writes a script for /bin/sh exactly as given: its lines end with LF (a CR would become part of
// the last word of a command), and a quoted file name may itself hold CR or LF, so nothing is
// re-split. The shell takes file names as the bytes they are, which is our UTF-8.
[[nodiscard]] bool SaveTextOemRetry(std::string_view text, const std::string& path);
// Rewrites a tool's UTF-8 output file as Windows-1251; a file that is not valid UTF-8 (it is
// Windows-1251 already) is left alone. False (with the retries' log line) when the file could not
// be read or written back. A file rewritten is synced unless `sync` is false (a run's scratch file).
[[nodiscard]] bool RepairUtf8File(const std::string& path, bool sync = true);
// Replaces NUL bytes by spaces in place. False (with the retries' log line) when the file could
// not be read or written back; true otherwise (also for an empty file).
[[nodiscard]] bool NulToSpaceFile(const std::string& path, bool sync = true);

// Writes bytes whole (WriteWhole of shared_folder.h: a temporary file beside the target, synced,
// then renamed over it). Throws FileError on failure.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// The size of a file in bytes; 0 when it cannot be told.
std::uint64_t FileSize(const std::string& path);
// What a file is now: a file written to, touched or replaced since has another stamp.
struct FileStamp {
  std::uint64_t size = 0, mtimeNs = 0, inode = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the regular file the path names (through a link); nothing for anything else.
std::optional<FileStamp> StampOfFile(const std::string& path);
// The raw bytes of a file; throws FileError when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// A file open for reading from start to end, closed with the object. Throws FileError when it
// cannot be opened or read.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  // Up to `size` bytes into `buf`; 0 at the end.
  std::size_t read(char* buf, std::size_t size);
  // Up to `size` bytes from `offset` on, leaving the position of read() alone; 0 at the end.
  // Several threads may call it at once.
  std::size_t readAt(std::uint64_t offset, char* buf, std::size_t size) const;
  // The file's size now.
  std::uint64_t size() const;
  // The open file's stamp now; nothing when it cannot be told.
  std::optional<FileStamp> stamp() const;
  // The next read starts at this byte.
  void seek(std::uint64_t offset);
  // A buffer size for reading the file whole: `most`, or less for a smaller file (so a small
  // file does not pay for touching a large buffer).
  std::size_t bufferSize(std::size_t most) const;

 private:
  std::string path_;
  int fd_;
};

// Writes all of the bytes to the descriptor; false on a failure.
[[nodiscard]] bool WriteAll(int fd, std::string_view bytes);

}  // namespace ambrel
