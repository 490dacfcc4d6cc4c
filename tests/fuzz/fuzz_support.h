#pragma once
// What the fuzz targets share: a scratch folder of their own (in memory when /dev/shm is there)
// and a check that aborts, so a broken invariant is a finding like a crash.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/text_files.h"

namespace ambrel::fuzz {

// A folder for the target's files, made once per process.
inline const std::string& Scratch() {
  static const std::string folder = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/ambrel-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    // Nothing waits for a retry here: a file error is part of the input's answer.
    FileRetry().attempts = 1;
    // A sealed password needs a key: never the user's own.
    setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    return pattern + "/";
  }();
  // Removed when the run ends (libFuzzer ends by exit), so no run leaves its folder behind.
  static const bool removedAtExit = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Scratch(), ignored);
    });
    return true;
  }();
  (void)removedAtExit;
  return folder;
}

// Writes the bytes to a file of the scratch folder and returns its path.
inline std::string WriteInput(std::string_view name, std::string_view bytes) {
  const std::string path = Scratch() + std::string(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  return path;
}

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace ambrel::fuzz
