#pragma once
// Programs started by a test: ambrel-cli, the window, the worker, helpers. One way to start them,
// wait for them and capture what they write, instead of a posix_spawn in every test file.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ambrel::test {

// Where the child's standard output and error go, and its environment. A file is made (or
// emptied); a descriptor is the child's from then on: the test's copy is closed once it started.
struct ChildIo {
  std::string stdoutFile, stderrFile;                   // empty: as the test's own
  int stdoutFd = -1, stderrFd = -1;                     // used instead of the file when set
  std::optional<std::vector<std::string>> environment;  // the whole environment; none: the test's
};

// Starts argv[0] (a path, or a name looked up on PATH: "pandoc") with argv; -1 when it cannot be
// started.
pid_t StartChild(const std::vector<std::string>& argv, const ChildIo& io = {});
// Its wait status once it has ended; -1 when it cannot be waited for.
int WaitChild(pid_t pid);
// Its wait status when it ends within `limit`; otherwise it is killed and reaped, and nothing.
std::optional<int> WaitChildFor(pid_t pid, std::chrono::milliseconds limit);

struct ChildRun {
  int status = -1;  // the wait status; -1 when it could not be started
  std::string out;  // all it wrote to its standard output
};
// Runs the program to its end with its standard output captured. `during` runs once, with the
// child's pid, as soon as the output holds `when` (the output is then read on to the end).
ChildRun RunChild(const std::vector<std::string>& argv, const ChildIo& io = {}, const std::string& when = {},
                  const std::function<void(pid_t)>& during = {});

}  // namespace ambrel::test
