#pragma once
// A book's TTH and ED2K hashes through rhash (its script and output in the run's work folder).

#include <string>

namespace ambrel {

class Engine;
class WorkFolder;

// The 39-character TTH, or empty on any failure (tool missing, killed, no or wrong output).
std::string GetTTH(Engine& engine, const WorkFolder& work, const std::string& bookPath, int limitSeconds);
// The 32-character ED2K hash, or empty.
std::string GetED2K(Engine& engine, const WorkFolder& work, const std::string& bookPath, int limitSeconds);

}  // namespace ambrel
