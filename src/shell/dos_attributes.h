#pragma once
// The DOS attribute word of a file on Linux: the real attribute on vfat, the NTFS attribute
// on NTFS mounts, and elsewhere the Samba-compatible "user.DOSATTRIB" extended attribute.

#include <cstdint>
#include <optional>
#include <string>

namespace ambrel {

inline constexpr std::uint32_t kDosReadOnly = 0x01;
inline constexpr std::uint32_t kDosHidden = 0x02;
inline constexpr std::uint32_t kDosSystem = 0x04;
inline constexpr std::uint32_t kDosArchive = 0x20;
inline constexpr std::uint32_t kDosNormal = 0x80;

// The attribute word, or nothing when the file has none we can read.
std::optional<std::uint32_t> ReadDosAttributes(const std::string& path);

// Sets the attribute word; false where the file system keeps none.
bool WriteDosAttributes(const std::string& path, std::uint32_t attributes);

// The attribute word set to hidden alone (read-only, archive and the rest cleared).
bool SetDosHidden(const std::string& path);
// No attribute left (a normal file); nothing is written where the file carries none.
bool SetDosNormal(const std::string& path);

// Hidden or system, by the DOS attribute alone (a leading "." is the caller's business).
bool HasHiddenOrSystemAttribute(const std::string& path);

// Gives `to` the DOS attributes that `from` has, if any; used when a file is replaced by a
// freshly written one so that a hidden satellite stays hidden.
void CopyDosAttributes(const std::string& from, const std::string& to);

}  // namespace ambrel
