#pragma once
// A book's TTH and ED2K hashes through rhash (its script and output in the run's work folder).

#include <string>

namespace ambrel {

class Engine;
class WorkFolder;
struct ToolContext;

// The hash tool and its time limit.
struct HashTools {
  std::string rhash;      // the program folder's rhash when there is one (a portable install), else "rhash"
  int limitSeconds = 60;  // SditTimeWaitAndKill
};

HashTools HashToolsOf(const Engine& engine);

// The 39-character TTH, or empty on any failure (tool missing, killed, no or wrong output).
std::string GetTTH(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                   const HashTools& tools);
// The 32-character ED2K hash, or empty.
std::string GetED2K(const ToolContext& context, const WorkFolder& work, const std::string& bookPath,
                    const HashTools& tools);

}  // namespace ambrel
