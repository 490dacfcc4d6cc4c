#pragma once
// The DOS attribute word of a file by its path (see dos_attribute_word.h), through the door of
// shared_folder.h: the name itself, never what a link there points to, reached beneath its
// declared folder.

#include <cstdint>
#include <optional>
#include <string>

#include "shell/dos_attribute_word.h"

namespace ambrel {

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

}  // namespace ambrel
