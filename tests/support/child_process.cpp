/*
 * Spawns programs with their output routed to files, descriptors or a pipe, and reaps them by pid.
 * StartChild and RunChild both go through Start, but only RunChild hands it a pipe, which it reads
 * to end of file before waiting. A pid can be reaped once, so each started child needs exactly one
 * successful wait.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace ambrel::test {
namespace {

// The pointers reach into the strings of `words`, so that vector must stay alive and unchanged
// until the spawn; the null ends the list.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (auto& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

pid_t Start(const std::vector<std::string>& args, const ChildIo& io, int stdoutPipe) {
  if (args.empty()) return -1;
  std::vector<std::string> words = args;
  std::vector<char*> argv = Pointers(words);
  std::vector<std::string> env = io.environment.value_or(std::vector<std::string>{});
  std::vector<char*> envp = Pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A descriptor wins over a file name; with neither, the child inherits the test's stream.
  auto route = [&](int target, int fd, const std::string& file) {
    if (fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, fd, target);
    } else if (!file.empty()) {
      posix_spawn_file_actions_addopen(&actions, target, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
  };
  route(STDOUT_FILENO, stdoutPipe >= 0 ? stdoutPipe : io.stdoutFd, io.stdoutFile);
  route(STDERR_FILENO, io.stderrFd, io.stderrFile);
  pid_t pid = 0;
  // An environment that is set but empty gives the child no variables at all.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), io.environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (io.stdoutFd >= 0) close(io.stdoutFd);
  if (io.stderrFd >= 0) close(io.stderrFd);
  return rc == 0 ? pid : -1;
}

}  // namespace

pid_t StartChild(const std::vector<std::string>& argv, const ChildIo& io) { return Start(argv, io, -1); }

int WaitChild(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return -1;
  }
}

std::optional<int> WaitChildFor(pid_t pid, std::chrono::milliseconds limit) {
  if (pid <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A limit of zero skips the loop and comes straight here. The blocking wait after the kill
  // leaves no zombie.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

ChildRun RunChild(const std::vector<std::string>& argv, const ChildIo& io, const std::string& when,
                  const std::function<void(pid_t)>& during) {
  ChildRun run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  const pid_t pid = Start(argv, io, out[1]);
  // With this write end still open, the read loop would never see end of file.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return run;
  }
  char buf[4096];
  bool acted = when.empty();
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    run.out.append(buf, static_cast<std::size_t>(n));
    // The whole output is searched, so a text split between two reads, "rea" then "dy", is still
    // found.
    if (!acted && run.out.find(when) != std::string::npos) {
      acted = true;
      if (during) during(pid);
    }
  }
  close(out[0]);
  run.status = WaitChild(pid);
  return run;
}

}  // namespace ambrel::test
