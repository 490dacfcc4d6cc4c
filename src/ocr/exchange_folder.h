#pragma once
// The exchange folder between the batch and the OCR worker: page images ("<base>.jpg") go in,
// recognised texts ("<base>.txt") come out. A running worker holds a shared lock on
// "ambrel-ocrd.lock" in the folder, so the batch can tell whether anyone serves it.

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "extract/tool_runner.h"

namespace ambrel {

inline constexpr std::string_view kWorkerLockName = "ambrel-ocrd.lock";
inline constexpr std::string_view kWorkerProgramName = "ambrel-ocrd";

// The folder a request means: EditDirExchCuneiForm as typed, or, when that is empty, the
// program's own "exchange" folder (made when missing). Without a trailing "/". Throws FileError
// when the program's folder cannot be made.
std::string ExchangeFolderFor(const std::string& typed, const std::string& programFolder);

// True when a running worker holds the folder's lock.
bool WorkerServes(const std::string& folder);

// The worker's side: the folder's lock, held (shared with other workers) for the object's life.
// Throws FileError when the lock file cannot be opened.
class WorkerLock {
 public:
  explicit WorkerLock(const std::string& folder);
  ~WorkerLock();
  WorkerLock(const WorkerLock&) = delete;
  WorkerLock& operator=(const WorkerLock&) = delete;

 private:
  int fd_ = -1;
};

// ambrel-ocrd beside the running program when it is there, else the one on PATH; empty when
// there is none.
std::string WorkerProgram();

// A worker started for one folder: `program FOLDER` (a full path), its output appended to
// `logPath`. It ends
// with the object (SIGTERM, then SIGKILL when it has not ended within a few seconds), and also
// when the program that started it dies.
class StartedWorker {
 public:
  StartedWorker(const std::string& program, const std::string& folder, const std::string& logPath);
  ~StartedWorker();
  StartedWorker(const StartedWorker&) = delete;
  StartedWorker& operator=(const StartedWorker&) = delete;

  // False when the worker could not be started or has ended since.
  bool running();

 private:
  pid_t pid_ = -1;
  // The worker's process group among the running tools, so that a program ended at once (a
  // second Ctrl+C) ends it too instead of leaving it to finish its pages as an orphan.
  std::unique_ptr<RunningTool> registered_;
};

}  // namespace ambrel
