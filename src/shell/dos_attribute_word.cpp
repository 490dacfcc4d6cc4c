#include "shell/dos_attribute_word.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace ambrel {
namespace {

constexpr const char* kSambaAttr = "user.DOSATTRIB";
constexpr const char* kNtfsAttrBe = "system.ntfs_attrib_be";  // ntfs-3g and ntfs3, big-endian
constexpr long kMsdosMagic = 0x4d44;

// The name as a path the l*xattr calls take: the folder through its descriptor (the kernel's
// link to exactly that folder), then the name, whose own link is not followed by them; with
// AT_FDCWD the name is a path already.
std::string NameInFolder(int dirfd, const char* name) {
  if (dirfd == AT_FDCWD) return name;
  return "/proc/self/fd/" + std::to_string(dirfd) + "/" + name;
}

bool IsFat(int dirfd, const char* name) {
  struct statfs fs {};
  if (dirfd == AT_FDCWD) {
    const std::string path = name;
    const std::size_t slash = path.find_last_of('/');
    return statfs(slash == std::string::npos ? "." : path.substr(0, slash + 1).c_str(), &fs) == 0 &&
           fs.f_type == kMsdosMagic;
  }
  return fstatfs(dirfd, &fs) == 0 && fs.f_type == kMsdosMagic;
}

// vfat keeps the attribute in the entry, read and set through a descriptor of the file itself
// (vfat has no links, FIFOs or devices to open by mistake; O_NOFOLLOW and O_NONBLOCK anyway).
template <class Use>
bool WithFatFile(int dirfd, const char* name, Use use) {
  const int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && use(fd);
  close(fd);
  return ok;
}

std::optional<std::uint32_t> ReadFat(int dirfd, const char* name) {
  std::uint32_t attr = 0;
  if (!WithFatFile(dirfd, name, [&](int fd) { return ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attr) == 0; }))
    return std::nullopt;
  return attr;
}

bool WriteFat(int dirfd, const char* name, std::uint32_t attributes) {
  return WithFatFile(dirfd, name, [&](int fd) { return ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) == 0; });
}

std::optional<std::uint32_t> ReadNtfs(const std::string& path) {
  unsigned char be[4];
  if (lgetxattr(path.c_str(), kNtfsAttrBe, be, sizeof be) != sizeof be) return std::nullopt;
  return (std::uint32_t{be[0]} << 24) | (std::uint32_t{be[1]} << 16) | (std::uint32_t{be[2]} << 8) | be[3];
}

// Samba stores either the legacy text "0x<hex>" or an NDR blob: uint16 version, uint16 union
// level, then (aligned to 4) the fields of that version. Version 1 starts with the attribute
// word; versions 2 to 5 start with a flags word followed by the attribute word.
std::optional<std::uint32_t> ReadSamba(const std::string& path) {
  unsigned char buf[256];
  const ssize_t n = lgetxattr(path.c_str(), kSambaAttr, buf, sizeof buf);
  if (n <= 0) return std::nullopt;
  if (n > 2 && buf[0] == '0' && buf[1] == 'x') {
    std::string text(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    unsigned int value = 0;
    if (std::sscanf(text.c_str(), "0x%x", &value) == 1) return value;
    return std::nullopt;
  }
  auto le32 = [&](std::size_t at) -> std::optional<std::uint32_t> {
    if (static_cast<std::size_t>(n) < at + 4) return std::nullopt;
    return std::uint32_t{buf[at]} | (std::uint32_t{buf[at + 1]} << 8) | (std::uint32_t{buf[at + 2]} << 16) |
           (std::uint32_t{buf[at + 3]} << 24);
  };
  if (n < 4) return std::nullopt;
  const unsigned version = buf[0] | (buf[1] << 8);
  if (version == 1) return le32(4);
  if (version >= 2 && version <= 5) return le32(8);
  return std::nullopt;
}

bool WriteSamba(const std::string& path, std::uint32_t attributes) {
  char text[16];
  const int len = std::snprintf(text, sizeof text, "0x%x", attributes);
  return lsetxattr(path.c_str(), kSambaAttr, text, static_cast<std::size_t>(len) + 1, 0) == 0;
}

bool WriteNtfs(const std::string& path, std::uint32_t attributes) {
  const unsigned char be[4] = {static_cast<unsigned char>(attributes >> 24), static_cast<unsigned char>(attributes >> 16),
                               static_cast<unsigned char>(attributes >> 8), static_cast<unsigned char>(attributes)};
  return lsetxattr(path.c_str(), kNtfsAttrBe, be, sizeof be, 0) == 0;
}

}  // namespace

std::optional<std::uint32_t> ReadDosAttributesAt(int dirfd, const char* name) {
  const std::string path = NameInFolder(dirfd, name);
  if (auto samba = ReadSamba(path)) return samba;
  if (auto ntfs = ReadNtfs(path)) return ntfs;
  if (IsFat(dirfd, name)) return ReadFat(dirfd, name);
  return std::nullopt;
}

bool WriteDosAttributesAt(int dirfd, const char* name, std::uint32_t attributes) {
  if (IsFat(dirfd, name)) return WriteFat(dirfd, name, attributes);
  const std::string path = NameInFolder(dirfd, name);
  if (ReadNtfs(path) && WriteNtfs(path, attributes)) return true;
  return WriteSamba(path, attributes);
}

bool SetDosNormalAt(int dirfd, const char* name) {
  if (IsFat(dirfd, name)) return WriteFat(dirfd, name, 0);
  const std::string path = NameInFolder(dirfd, name);
  if (ReadNtfs(path)) return WriteNtfs(path, kDosNormal);
  // Samba reads a missing attribute as a normal file, so removing ours is the cleanest "normal".
  return lremovexattr(path.c_str(), kSambaAttr) == 0 || errno == ENODATA;
}

}  // namespace ambrel
