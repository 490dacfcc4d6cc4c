#include "shell/file_retry.h"

#include <cstring>
#include <thread>

#include "shell/messages.h"
#include "shell/ui_hooks.h"

namespace ambrel {
namespace {

// Whether an errno value can pass if the same operation is tried again a little later.
bool IsPassingFileError(int code) {
  switch (code) {
    case EROFS:         // read-only file system
    case EPERM:         // an immutable or append-only file or folder
    case EACCES:        // no permission: a read-only folder or file
    case ENAMETOOLONG:  // the name itself
    case ENOENT:        // no such folder (or file, when reading)
    case ENOTDIR:       // a file where a folder was expected
    case EISDIR:        // a folder where a file was expected
    case ELOOP:
    case EINVAL:
    case EFBIG:
    case kNotRegularFile:
    case kNotBeneath:
      return false;
    default:  // EBUSY, ETXTBSY, EAGAIN, ENOSPC, EDQUOT, EIO, ESTALE, EMFILE, ...: may pass
      return true;
  }
}

thread_local UiHooks* g_threadRetryHooks = nullptr;

}  // namespace

// Runs `attempt` until it succeeds, fails for good, or the policy's attempts are used up.
// `attempt` returns 0 on success and the errno value otherwise.
bool WithRetries(const std::function<int()>& attempt, bool beepOnFailure, std::string_view giveUpLine,
                 const std::string& path) {
  FileRetryPolicy& policy = FileRetry();
  UiHooks* const hooks = g_threadRetryHooks ? g_threadRetryHooks : policy.hooks;
  const int attempts = policy.attempts < 1 ? 1 : policy.attempts;
  for (int i = 1;; ++i) {
    const int error = attempt();
    if (error == 0) return true;
    if (beepOnFailure && hooks) hooks->beep();
    if (i >= attempts || !IsPassingFileError(error)) {
      if (hooks) {
        hooks->appendLog(OperationId::Batch, TrArgs(giveUpLine, {path, FileErrorText(error)}));
      }
      return false;
    }
    std::this_thread::sleep_for(policy.pause);
  }
}

std::string FileErrorText(int code) {
  if (code == kNotRegularFile) return std::string(Tr("не обычный файл"));
  if (code == kNotBeneath) return std::string(Tr("на пути ссылка или выход из папки"));
  // strerror may share one buffer between threads (books side by side); the GNU strerror_r
  // gives the text of the code, in `buf` or a constant string.
  char buf[256];
  return strerror_r(code, buf, sizeof buf);
}

FileRetryPolicy& FileRetry() {
  static FileRetryPolicy policy;
  return policy;
}

ThreadRetryHooks::ThreadRetryHooks(UiHooks* hooks) : previous_(g_threadRetryHooks) { g_threadRetryHooks = hooks; }

ThreadRetryHooks::~ThreadRetryHooks() { g_threadRetryHooks = previous_; }

}  // namespace ambrel
