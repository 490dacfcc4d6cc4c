#pragma once
// The DOS attribute word of a name in an open folder, on Linux: the real attribute on vfat, the
// NTFS attribute on NTFS mounts, and elsewhere the Samba-compatible "user.DOSATTRIB" extended
// attribute. The name is the entry itself: a link there is never followed (it has no attribute
// and takes none), and the folder is the handle given, so nothing here reaches beyond it.
// dos_attributes.h has the same by path, through the door of shared_folder.h.

#include <cstdint>
#include <optional>

namespace ambrel {

inline constexpr std::uint32_t kDosReadOnly = 0x01;
inline constexpr std::uint32_t kDosHidden = 0x02;
inline constexpr std::uint32_t kDosSystem = 0x04;
inline constexpr std::uint32_t kDosArchive = 0x20;
inline constexpr std::uint32_t kDosNormal = 0x80;

// The attribute word of `name` in the folder `dirfd` (AT_FDCWD: `name` is a path), or nothing when
// it has none we can read.
std::optional<std::uint32_t> ReadDosAttributesAt(int dirfd, const char* name);
// Sets the attribute word; false where the file system keeps none.
bool WriteDosAttributesAt(int dirfd, const char* name, std::uint32_t attributes);
// No attribute left (a normal file); nothing is written where the file carries none.
bool SetDosNormalAt(int dirfd, const char* name);

}  // namespace ambrel
