/*
 * Opens a zip read-only through libzip and hands out member names and unpacked bytes. All reads of
 * one ZipArchive draw on a shared budget that starts at kReflowableReadLimit, and what went wrong
 * is kept as text in failure_.
 */
#include "extract/zip_members.h"

#include <zip.h>

#include <algorithm>

#include "extract/reflowable.h"
#include "shell/messages.h"

namespace ambrel {

ZipArchive::ZipArchive(const std::string& path) : budget_(kReflowableReadLimit) {
  int error = 0;
  zip_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!zip_) {
    // libzip gives only a code here, so a temporary zip_error_t turns it into words; its string
    // belongs to `e` and must be used before zip_error_fini.
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    failure_ = TrArgs("не архив zip (%1)", {zip_error_strerror(&e)});
    zip_error_fini(&e);
  }
}

ZipArchive::~ZipArchive() {
  if (zip_) zip_discard(zip_);
}

std::vector<std::string> ZipArchive::names() const {
  std::vector<std::string> out;
  if (!zip_) return out;
  const zip_int64_t n = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    if (const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS)) out.emplace_back(name);
  }
  return out;
}

std::optional<std::string> ZipArchive::read(const std::string& name, std::uint64_t limit) {
  if (!zip_) return std::nullopt;
  const zip_int64_t index = zip_name_locate(zip_, name.c_str(), 0);
  if (index < 0) return std::nullopt;
  zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (!file) {
    failure_ = TrArgs("член архива %1 не читается (%2)", {name, zip_strerror(zip_)});
    return std::nullopt;
  }
  // The smaller bound wins: asked for 100 MB with 40 MB of budget left, the read stops at 40, and
  // the message below names 40.
  limit = std::min(limit, budget_);
  std::string bytes;
  char block[65536];
  bool tooBig = false;
  for (;;) {
    const zip_int64_t n = zip_fread(file, block, sizeof block);
    if (n < 0) {
      failure_ = TrArgs("член архива %1 не читается (%2)", {name, zip_file_strerror(file)});
      zip_fclose(file);
      return std::nullopt;
    }
    if (n == 0) break;
    // Tested before appending, on bytes really unpacked, so `bytes` never outgrows the limit; a
    // member of exactly `limit` bytes passes.
    if (bytes.size() + static_cast<std::uint64_t>(n) > limit) {
      tooBig = true;
      break;
    }
    bytes.append(block, static_cast<std::size_t>(n));
  }
  zip_fclose(file);
  if (tooBig) {
    failure_ = TrArgs("член архива %1 больше %2 МБ в распакованном виде", {name, std::to_string(limit >> 20)});
    return std::nullopt;
  }
  // Cannot wrap below zero, as bytes.size() is at most `limit`, itself at most budget_.
  budget_ -= bytes.size();
  return bytes;
}

}  // namespace ambrel
