#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <string>
#include <string_view>

namespace ambrel::test {

class TempDir {
 public:
  TempDir();
  // A fresh folder inside `parent` (ending with "/").
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, with a trailing "/".
  const std::string& path() const { return path_; }
  // path() + name
  std::string file(std::string_view name) const { return path_ + std::string(name); }

 private:
  std::string path_;
};

// A folder on another file system than `path` where the test may make its own folders (/dev/shm,
// a tmpfs on Debian), with a trailing "/"; empty when there is none (the caller skips, saying so).
std::string OtherFileSystemThan(const std::string& path);

// Writes bytes exactly as given; creates missing folders.
void WriteBytes(const std::string& path, std::string_view bytes);
std::string ReadBytes(const std::string& path);

}  // namespace ambrel::test
