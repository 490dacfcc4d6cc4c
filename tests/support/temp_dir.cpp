/*
 * Makes uniquely named test folders and reads and writes whole files as raw bytes. A TempDir owns
 * its folder from construction until its destructor deletes the tree. Failures to create, write or
 * read throw, while a failed removal is ignored.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ambrel::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ambrel-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
}

TempDir::TempDir(const std::string& parent) {
  // Joined as plain text: a parent "/a/b" without its slash would give "/a/bambrel-test-…", beside
  // the folder rather than in it.
  std::string pattern = parent + "ambrel-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + parent);
  path_ = pattern + "/";
}

std::string OtherFileSystemThan(const std::string& path) {
  struct stat here {}, there{};
  if (stat(path.c_str(), &here) != 0) return {};
  for (const char* folder : {"/dev/shm", "/run/shm"}) {
    // Differing device numbers mean different file systems.
    if (stat(folder, &there) == 0 && S_ISDIR(there.st_mode) && there.st_dev != here.st_dev &&
        access(folder, W_OK) == 0)
      return std::string(folder) + "/";
  }
  return {};
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace ambrel::test
