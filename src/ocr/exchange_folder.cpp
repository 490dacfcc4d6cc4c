#include "ocr/exchange_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "extract/tool_check.h"
#include "shell/messages.h"
#include "shell/program_folder.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

std::string LockPath(const std::string& folder) { return folder + "/" + std::string(kWorkerLockName); }

int OpenLock(const std::string& folder) {
  // A link planted under the lock's name is not followed (nothing is created or locked through it).
  int err = 0;
  const int fd = OpenOrCreate(LockPath(folder), O_RDWR, err, 0666);  // every user's workers lock it
  if (fd < 0) errno = err;
  return fd;
}

// True when the child has ended (and is reaped).
bool Ended(pid_t pid) {
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  return r == pid || (r < 0 && errno == ECHILD);
}

}  // namespace

std::string ExchangeFolderFor(const std::string& typed, const std::string& programFolder) {
  if (!typed.empty()) return typed;
  const std::string own = WithTrailingSlash(programFolder) + "exchange";
  if (MakeFolders(own) != 0) {
    const int err = errno;
    throw FileError(TrArgs("Не удалось создать папку обмена %1 (%2)", {own, FileErrorText(err)}), err);
  }
  return own;
}

bool WorkerServes(const std::string& folder) {
  const int fd = OpenLock(folder);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // releases the probe's own lock when it got one
  return held;
}

WorkerLock::WorkerLock(const std::string& folder) : fd_(OpenLock(folder)) {
  if (fd_ < 0) {
    const int err = errno;
    throw FileError(TrArgs("Не удалось открыть %1 (%2)", {LockPath(folder), FileErrorText(err)}), err);
  }
  while (flock(fd_, LOCK_SH) != 0 && errno == EINTR) {
  }
}

WorkerLock::~WorkerLock() { close(fd_); }

std::string WorkerProgram() { return CompanionProgram(kWorkerProgramName); }

StartedWorker::StartedWorker(const std::string& program, const std::string& folder, const std::string& logPath) {
  // Everything the child needs is made before the fork: after it, only calls that are safe in
  // a child of a threaded program.
  if (program.empty() || access(program.c_str(), X_OK) != 0) return;
  std::vector<std::string> args = {program, folder};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    setpgid(0, 0);  // Ctrl+C in a terminal is the batch's to handle, not the worker's
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(0);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  setpgid(pid, pid);  // as the child does, so that the group exists before it is registered
  pid_ = pid;
  registered_ = std::make_unique<RunningTool>(pid);
  // Until the worker holds the folder: the next book must not start another one.
  for (int i = 0; i < 200 && !WorkerServes(folder); ++i) {
    if (Ended(pid_)) {
      pid_ = -1;
      registered_.reset();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

bool StartedWorker::running() {
  if (pid_ > 0 && Ended(pid_)) {
    pid_ = -1;
    registered_.reset();
  }
  return pid_ > 0;
}

StartedWorker::~StartedWorker() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);  // it finishes the pages in hand
  for (int i = 0; i < 200; ++i) {
    if (Ended(pid_)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  kill(-pid_, SIGKILL);  // the group: whatever it started goes with it
  waitpid(pid_, nullptr, 0);
}

}  // namespace ambrel
