#pragma once
// Runs external tools: hidden (no terminal, standard streams on /dev/null), waited for in 200 ms
// slices while the user interface keeps working, cut short by a stop request, and killed with
// everything it started when it outlives its time limit.

#include <spawn.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "shell/book_outcome.h"
#include "shell/ui_hooks.h"

namespace ambrel {

class Engine;

// What a tool run needs of the program: the stop request it obeys, and the hooks through which
// the user interface keeps working during the wait and the work log gets its lines.
struct ToolContext {
  const std::atomic<bool>& stop;
  UiHooks& hooks;
  BookTrouble* trouble = nullptr;  // where a failure is noted for the book in work; none: nowhere

  void log(std::string_view line) const { hooks.appendLog(OperationId::Batch, line); }
  void fail(std::string_view reason) const {
    if (trouble) trouble->note(reason);
  }
};

// The engine's stop flag, hooks and book trouble.
ToolContext ToolContextOf(Engine& engine);

inline constexpr std::chrono::milliseconds kToolWaitSlice{200};

// Starts argv[0] (looked up on PATH when it has no "/") in a process group of its own, its
// standard streams on /dev/null (its error output into `errorOutput` instead when that is given,
// a file of our own work folder, written over), and waits:
// - true when it ended, when the wait was cut short by the stop request, or when it ended in the grace
//   slice after its limit. A stop throws the tool's output away, so the tool is not left to
//   write it: its whole process group is killed and reaped before RunAndWait returns;
// - false when it could not be started (nothing logged), or when it outlived the limit: then the
//   whole process group is killed, "Terminate Process " + `shown` goes to the work log and the time
//   limit is noted as the book's trouble.
// No tool outlives its call. The exit status is never looked at: callers judge by the files the
// tool leaves.
[[nodiscard]] bool RunAndWait(const ToolContext& context, const std::vector<std::string>& argv, int limitSeconds,
                              std::string_view shown, const std::string& errorOutput = {});

// Starts argv[0] (looked up on PATH when it has no "/") as the leader of a process group of its
// own, with the signals a shell would give it, its descriptors set up by `actions`; the process
// id, or -1 when it could not be started.
pid_t SpawnInOwnGroup(const std::vector<std::string>& argv, const posix_spawn_file_actions_t& actions);

// Keeps a process group in the set KillRunningTools kills while the object lives.
class RunningTool {
 public:
  explicit RunningTool(pid_t group);
  ~RunningTool();
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

 private:
  std::atomic<pid_t>* slot_ = nullptr;
};

// Kills the process group of every tool running now. Safe in a signal handler: a program that
// ends at once on a second Ctrl+C calls it so that no tool outlives the program.
void KillRunningTools();

// Runs a script with /bin/sh, as RunAndWait; a missing script gives false
// at once. The work log names the script's path in double quotes. What the script's tools write
// on their error output goes to ScriptErrorOutput(scriptPath).
[[nodiscard]] bool RunScript(const ToolContext& context, const std::string& scriptPath, int limitSeconds);
std::string ScriptErrorOutput(const std::string& scriptPath);

// The first lines a tool wrote on its error output (repeats left out), joined by "; " and cut
// to a few hundred bytes; empty when it wrote nothing or the file cannot be read.
std::string ToolMessage(const std::string& errorOutput);
// The same of error output given as text (its first 4 KB are looked at, as of a file).
std::string ToolMessageOfText(std::string_view errorText);

}  // namespace ambrel
