/*
 * Starts external programs in process groups of their own, waits for them in short slices and
 * clears the group away afterwards. RunAndWait sets up the streams, spawns, registers the group
 * through RunningTool, waits for an end, the limit or a stop, and then kills and reaps in all
 * three cases. The registered groups sit in a fixed array of atomics shared by all threads, which
 * KillRunningTools walks without a lock. The message functions at the end boil a tool's error
 * output down to one short line.
 */
#include "extract/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/text_files.h"

extern char** environ;

namespace ambrel {
namespace {

// Gives -1 on a kernel without this call, and WaitSlice then takes its slower path.
int OpenPidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Waits up to `slice` for the child to end; true when it has ended.
bool WaitSlice(int pidfd, pid_t pid, std::chrono::milliseconds slice) {
  if (pidfd >= 0) {
    // A pidfd becomes readable when its process ends, so the poll wakes at once and not at the end
    // of the slice.
    pollfd p{pidfd, POLLIN, 0};
    for (;;) {
      const int rc = poll(&p, 1, static_cast<int>(slice.count()));
      if (rc >= 0) return rc > 0;
      if (errno != EINTR) return true;  // the wait itself failed: stop waiting, as on an end
    }
  }
  // Without pidfd (old kernels): check in short steps so an early end is still seen quickly.
  const auto until = std::chrono::steady_clock::now() + slice;
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped, because RunAndWait still has to signal its group and
    // needs the id to stay taken until Reap. While the child runs, the call succeeds with si_pid
    // at 0.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
    if (info.si_pid == pid) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Reap(pid_t pid) {
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The process groups of the tools running now, for KillRunningTools; 0 is a free slot.
std::atomic<pid_t> g_running[64];

}  // namespace

RunningTool::RunningTool(pid_t group) {
  for (auto& slot : g_running) {
    pid_t expected = 0;
    // The exchange claims a slot in one step, so two threads cannot take the same one. slot_ stays
    // null when no slot is free, which the destructor allows for.
    if (slot.compare_exchange_strong(expected, group)) {
      slot_ = &slot;
      return;
    }
  }
}

RunningTool::~RunningTool() {
  if (slot_) slot_->store(0);
}

pid_t SpawnInOwnGroup(const std::vector<std::string>& argv, const posix_spawn_file_actions_t& actions) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  // These pointers borrow the strings of argv, which must stay unchanged until the spawn returns.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals stay that way across an exec, so without the mask and the defaults
  // set below a tool would inherit this program's own settings.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // 0 makes the child's own id the number of its group; every kill of a negative pid relies on
  // that.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

void KillRunningTools() {
  for (auto& slot : g_running) {
    // The test for a positive number matters: kill with 0 would hit this program's own group.
    if (const pid_t group = slot.load(); group > 0) kill(-group, SIGKILL);
  }
}

ToolContext ToolContextOf(Engine& engine) { return {engine.StopFlag, engine.hooks(), &engine.bookTrouble}; }

bool RunAndWait(const ToolContext& context, const std::vector<std::string>& argv, int limitSeconds,
                std::string_view shown, const std::string& errorOutput) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fd == 2 && !errorOutput.empty()) {
      // O_NOFOLLOW refuses a symbolic link at this path, so the file it points to is not emptied.
      // If the open fails, the spawn fails and the call returns false.
      posix_spawn_file_actions_addopen(&actions, fd, errorOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW,
                                       0600);
    } else {
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  const pid_t pid = SpawnInOwnGroup(argv, actions);
  posix_spawn_file_actions_destroy(&actions);
  if (pid < 0) return false;

  RunningTool registered(pid);
  const int pidfd = OpenPidFd(pid);
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t limitMs = static_cast<std::int64_t>(limitSeconds) * 1000;
  auto elapsedMs = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  bool ended = false;
  for (;;) {
    if (WaitSlice(pidfd, pid, kToolWaitSlice)) {
      ended = true;
      break;
    }
    if (elapsedMs() >= limitMs) break;
    if (context.stop) break;
  }
  bool result = true;
  // With a limit of 10 s the loop breaks at the first check at or past 10000 ms, and the tool then
  // gets up to 200 ms more. Ending within them counts as success and logs nothing. A stop before
  // the limit skips this step and leaves the result true.
  if (!ended && elapsedMs() >= limitMs && !WaitSlice(pidfd, pid, kToolWaitSlice)) {
    context.log("Terminate Process " + std::string(shown));
    context.fail(TrArgs("не уложился в %1 с: %2", {std::to_string(limitSeconds), shown}));
    result = false;
  }
  // Whether it outlived its limit, was stopped (whatever it would still write is thrown away)
  // or ended: the whole group goes, so neither the script nor anything it started outlives it.
  // The leader is not reaped yet, so the group's number cannot have passed to anyone else.
  kill(-pid, SIGKILL);
  if (pidfd >= 0) close(pidfd);
  Reap(pid);
  return result;
}

bool RunScript(const ToolContext& context, const std::string& scriptPath, int limitSeconds) {
  if (!FileExists(scriptPath)) return false;
  // The script is an argument of /bin/sh, so it needs to be readable but not marked executable.
  return RunAndWait(context, {"/bin/sh", scriptPath}, limitSeconds, "\"" + scriptPath + "\"",
                    ScriptErrorOutput(scriptPath));
}

std::string ScriptErrorOutput(const std::string& scriptPath) { return scriptPath + ".err"; }

namespace {
constexpr std::size_t kMessageRead = 4096;
}

std::string ToolMessage(const std::string& errorOutput) {
  int err = 0;
  const int fd = OpenForReading(errorOutput, err);
  if (fd < 0) return {};
  std::string text(kMessageRead, '\0');
  const ssize_t n = read(fd, text.data(), text.size());
  close(fd);
  // A failed read gives -1 and is treated as empty output.
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return ToolMessageOfText(text);
}

std::string ToolMessageOfText(std::string_view errorText) {
  constexpr std::size_t kKept = 300;
  // Cuts given text at the size ToolMessage reads from a file, so the two agree on how much is
  // looked at.
  const std::string_view text = errorText.substr(0, kMessageRead);
  std::string message;
  std::vector<std::string> seen;
  std::size_t start = 0;
  // No further line is taken once 300 bytes are reached, but the last one may overshoot: 290 bytes
  // plus "; " and a 50-byte line make 342, which is trimmed after the loop.
  while (start < text.size() && message.size() < kKept) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // djvulibre follows its message with where in its source it was raised: not for users.
    if (line.starts_with("*** (") || line.starts_with("*** '")) continue;
    if (line.starts_with("*** ")) line.erase(0, 4);
    // Compared after the cleaning above, so lines that differ only in trailing blanks or a leading
    // "*** " count as repeats.
    if (line.empty() || std::find(seen.begin(), seen.end(), line) != seen.end()) continue;
    message += (message.empty() ? "" : "; ") + line;
    seen.push_back(std::move(line));
  }
  if (message.size() > kKept) {
    // A byte of the form 10xxxxxx continues a UTF-8 character. If a two-byte character sits at 299
    // and 300, the cut moves back to 299 and drops it whole.
    std::size_t cut = kKept;
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    message.resize(cut);
  }
  return message;
}

}  // namespace ambrel
