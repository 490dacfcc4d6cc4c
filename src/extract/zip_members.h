#pragma once
// Reading members of a zip archive (EPUB, ".fb2.zip") with libzip, bounded: a member is read only
// up to a limit, whatever its header says, so a zip bomb costs no more than the limit.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace ambrel {

class ZipArchive {
 public:
  // Opens the archive; check ok() and failure().
  explicit ZipArchive(const std::string& path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  bool ok() const { return zip_ != nullptr; }
  const std::string& failure() const { return failure_; }
  // The member names, in the archive's order.
  std::vector<std::string> names() const;
  // A member's bytes, at most `limit` of them; nothing when it is missing, cannot be read, or holds
  // more than `limit` bytes (then failure() says so). Every read counts against `budget`, the
  // bytes all reads of this archive may still take.
  std::optional<std::string> read(const std::string& name, std::uint64_t limit);

 private:
  ::zip* zip_ = nullptr;
  std::string failure_;
  std::uint64_t budget_;
};

}  // namespace ambrel
