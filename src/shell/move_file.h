#pragma once
// Moving a file the way the program moves its files: never over an existing one.

#include <string>

namespace ambrel {

// Moves a file without ever replacing an existing one; across file systems it copies (with the
// permission bits, times and DOS attributes) and deletes the original only after a complete copy.
// False, with errno set, when it did not move.
[[nodiscard]] bool MoveFileNoReplace(const std::string& from, const std::string& to);

}  // namespace ambrel
