#pragma once
// The retry rule of the file helpers: a failed read, write or delete is tried again after a
// pause, a bounded number of times, when the failure can pass (a file held, a disk that fills and
// empties); one that cannot (a read-only file system, no such folder, a name too long, not a
// regular file) gives up at once. A failed write or delete beeps; giving up leaves a line in the
// work log.

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace ambrel {

class UiHooks;

struct FileRetryPolicy {
  std::chrono::milliseconds pause{1500};
  int attempts = 10;         // tries in all, the first included
  UiHooks* hooks = nullptr;  // where beeps and the give-up lines go; none: silent
};

// The policy every helper below uses. The engine points `hooks` at its user interface.
FileRetryPolicy& FileRetry();

// While it lives, the beeps and give-up lines of the helpers called on this thread go to `hooks`
// instead of the policy's: work on another thread reports where its own lines are collected.
class ThreadRetryHooks {
 public:
  explicit ThreadRetryHooks(UiHooks* hooks);
  ~ThreadRetryHooks();
  ThreadRetryHooks(const ThreadRetryHooks&) = delete;
  ThreadRetryHooks& operator=(const ThreadRetryHooks&) = delete;

 private:
  UiHooks* previous_;
};

// The errno value that stands for "not a regular file" (a FIFO, a device, a folder where a file
// was expected): Linux has none of its own, and file operations never give this one.
inline constexpr int kNotRegularFile = EBADFD;
// The errno value that stands for "the path passes a link, or steps out of its folder by ..",
// which the door to shared folders refuses (shared_folder.h); file operations never give it.
inline constexpr int kNotBeneath = EBADSLT;
// The text of an errno value, kNotRegularFile included; safe on any thread.
std::string FileErrorText(int code);

// Runs `attempt` (0 on success, else the errno value) until it succeeds, fails for good, or the
// policy's attempts are used up; on giving up, `giveUpLine` (a text of the message table) goes to
// the log with the path as %1 and the reason as %2.
bool WithRetries(const std::function<int()>& attempt, bool beepOnFailure, std::string_view giveUpLine,
                 const std::string& path);

}  // namespace ambrel
