#pragma once
// A book's TTH and ED2K hashes through rhash.

#include <string>

namespace ambrel {

class Engine;

// The 39-character TTH, or empty on any failure (tool missing, killed, no or wrong output).
std::string GetTTH(Engine& engine, const std::string& bookPath, int limitSeconds);
// The 32-character ED2K hash, or empty.
std::string GetED2K(Engine& engine, const std::string& bookPath, int limitSeconds);

}  // namespace ambrel
