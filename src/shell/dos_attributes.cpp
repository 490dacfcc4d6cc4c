/*
 * Each call by path hands AtName a callback that takes a folder descriptor and a name, and carries
 * the result out through a captured local. AtName's own result is dropped: if the callback never
 * runs, the local keeps its starting value, so the caller sees no attribute or a failed write.
 */
#include "shell/dos_attributes.h"

#include "shell/shared_folder.h"

namespace ambrel {

std::optional<std::uint32_t> ReadDosAttributes(const std::string& path) {
  std::optional<std::uint32_t> attributes;
  (void)AtName(path, [&](int dirfd, const char* name) { attributes = ReadDosAttributesAt(dirfd, name); });
  return attributes;
}

bool WriteDosAttributes(const std::string& path, std::uint32_t attributes) {
  bool written = false;
  (void)AtName(path, [&](int dirfd, const char* name) { written = WriteDosAttributesAt(dirfd, name, attributes); });
  return written;
}

bool SetDosHidden(const std::string& path) { return WriteDosAttributes(path, kDosHidden); }

bool SetDosNormal(const std::string& path) {
  bool done = false;
  (void)AtName(path, [&](int dirfd, const char* name) { done = SetDosNormalAt(dirfd, name); });
  return done;
}

// A word of 0x22 (hidden and archive) gives true, 0x21 false, and so does no word at all.
bool HasHiddenOrSystemAttribute(const std::string& path) {
  const auto attr = ReadDosAttributes(path);
  return attr && (*attr & (kDosHidden | kDosSystem)) != 0;
}

}  // namespace ambrel
