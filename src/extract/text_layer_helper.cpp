/*
 * Keeps one text-layer helper process per calling thread and trades one request for one answer
 * with it over a socket pair. Ask starts a process if none is held, sends the encoded request,
 * then polls in slices, gathering bytes until they make a whole frame, while it watches the stop
 * flag and the time limit. A wait that ends without an answer goes through End, which kills and
 * reaps the process, so the next request begins with a new process and an empty buffer.
 */
#include "extract/text_layer_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "extract/tool_check.h"
#include "extract/tool_runner.h"
#include "shell/errors.h"
#include "shell/messages.h"

namespace ambrel {
namespace {

class Helper {
 public:
  Helper() = default;
  // A copy would hold the same process id and descriptor, and both destructors would then kill and
  // close them.
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  ~Helper() { End(); }

  HelperRun Ask(const ToolContext& context, const LayerRequest& request, int limitSeconds, std::string_view shown,
                LayerAnswer& answer);

 private:
  bool Start();
  // Kills the helper's process group and reaps it.
  void End();
  bool Send(const std::string& payload);
  // A whole answer frame once `buffer_` holds one.
  std::optional<std::string> TakeFrame();

  // Negative means no helper is held, which is what makes Ask start one. A helper that died
  // unnoticed keeps its id here until a send or a read fails.
  pid_t pid_ = -1;
  int fd_ = -1;  // our end of the socket pair: requests out, answers in
  std::string buffer_;
};

bool Helper::Start() {
  const std::string program = CompanionProgram(kTextHelperName);
  if (program.empty()) return false;
  int pair[2];
  // Close-on-exec keeps a program started meanwhile from another thread from inheriting either
  // end. The dup2 actions below give the child its copies as 0 and 1, which stay open across the
  // exec.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_ = SpawnInOwnGroup({program}, actions);
  posix_spawn_file_actions_destroy(&actions);
  // With our copy of the child's end closed, the helper's death shows as an end of stream in Ask
  // instead of a wait up to the limit.
  close(pair[1]);
  if (pid_ < 0) {
    close(pair[0]);
    return false;
  }
  fd_ = pair[0];
  buffer_.clear();
  return true;
}

void Helper::End() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid_ > 0) {
    // The minus sign addresses the whole group. The kill has to come before waitpid, which would
    // otherwise block for as long as the helper chose to live.
    kill(-pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  buffer_.clear();
}

bool Helper::Send(const std::string& payload) {
  const std::string frame = FrameOf(payload);
  std::size_t at = 0;
  while (at < frame.size()) {
    // MSG_NOSIGNAL turns a write to a dead helper into an error return, where SIGPIPE would by
    // default end the whole program. A send may take only part of the frame, hence the running
    // offset.
    const ssize_t n = send(fd_, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> Helper::TakeFrame() {
  if (buffer_.size() < 4) return std::nullopt;
  const std::uint32_t n = FrameLength(buffer_);
  // A 10-byte payload needs 14 bytes in the buffer: with 9 there, 5 < 10 and the caller reads on.
  if (buffer_.size() - 4 < n) return std::nullopt;
  std::string frame = buffer_.substr(4, n);
  buffer_.erase(0, 4 + std::size_t{n});
  return frame;
}

HelperRun Helper::Ask(const ToolContext& context, const LayerRequest& request, int limitSeconds, std::string_view shown,
                      LayerAnswer& answer) {
  // A helper that died since its last answer (or was never started) is started afresh; a send to
  // a dead one fails and is tried once more with a new one.
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (pid_ < 0 && !Start()) return HelperRun::Failed;
    sent = Send(EncodeRequest(request));
    if (!sent) End();
  }
  if (!sent) return HelperRun::Failed;

  // Registered only after the send has succeeded, because the retry above may have replaced the
  // process and its id.
  RunningTool registered(pid_);
  const auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::seconds(limitSeconds);
  bool grace = false;  // the one slice past the limit a tool also gets
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int rc = poll(&p, 1, static_cast<int>(kToolWaitSlice.count()));
    if (rc < 0 && errno != EINTR) {
      End();
      return HelperRun::Failed;
    }
    if (rc > 0) {
      char chunk[65536];
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {  // it ended without a whole answer
        End();
        return HelperRun::Failed;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
      // Judged by the length alone, before the payload has arrived, so the buffer is not left to
      // grow towards an absurd size.
      if (buffer_.size() >= 4 && FrameLength(buffer_) > kMaxLayerFrame) {
        End();
        return HelperRun::Failed;
      }
      if (std::optional<std::string> frame = TakeFrame()) {
        std::optional<LayerAnswer> decoded = DecodeAnswer(*frame);
        if (!decoded) {
          End();
          return HelperRun::Failed;
        }
        answer = std::move(*decoded);
        return HelperRun::Answered;
      }
      continue;  // more of the answer is on its way
    }
    if (context.stop) {
      End();
      return HelperRun::Stopped;
    }
    if (std::chrono::steady_clock::now() - start >= limit) {
      if (grace) {
        End();
        context.log("Terminate Process " + std::string(shown));
        context.fail(TrArgs("не уложился в %1 с: %2", {std::to_string(limitSeconds), shown}));
        return HelperRun::TimedOut;
      }
      grace = true;
    }
  }
}

// Destroyed when its thread ends, so a thread that finishes without EndTextHelper still has its
// helper killed.
thread_local std::unique_ptr<Helper> t_helper;

}  // namespace

void RequireTextHelper() {
  if (!CompanionProgram(kTextHelperName).empty()) return;
  throw FileError(
      TrArgs("Не найдена программа \"%1\" ни рядом с программой, ни в PATH (чтение текстового слоя без запуска "
             "программ, CBoxTextInProcess): работа не начата",
             {kTextHelperName}));
}

void EndTextHelper() { t_helper.reset(); }

HelperRun AskTextHelper(const ToolContext& context, const LayerRequest& request, int limitSeconds,
                        std::string_view shown, LayerAnswer& answer) {
  if (!t_helper) t_helper = std::make_unique<Helper>();
  return t_helper->Ask(context, request, limitSeconds, shown, answer);
}

}  // namespace ambrel
