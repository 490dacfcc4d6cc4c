/*
 * Turns each hook call into a closure handed to keep, to be run later against the hooks that show
 * it. Texts arrive as views, so the closures hold strings of their own. askYesNo also waits: it
 * shares an Answer with its closure and sleeps until that closure or refuseQuestions fills it.
 */
#include "shell/queued_hooks.h"

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <utility>

namespace ambrel {

// One question's answer. The first give wins, so a late answer from the face does not overturn a
// refusal; shared ownership keeps it alive for a closure that runs after the asker has gone on.
struct QueuedHooks::Answer {
  void give(bool yes) {
    {
      const std::lock_guard lock(mutex);
      if (!answer) answer = yes;
    }
    given.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex);
    given.wait(lock, [this] { return answer.has_value(); });
    return *answer;
  }
  std::mutex mutex;
  std::condition_variable given;
  std::optional<bool> answer;
};

void QueuedHooks::appendLog(OperationId log, std::string_view line) {
  keep([log, line = std::string(line)](UiHooks& h) { h.appendLog(log, line); });
}

void QueuedHooks::clearLog(OperationId log) {
  keep([log](UiHooks& h) { h.clearLog(log); });
}

void QueuedHooks::showStatus(std::string_view text) {
  keep([text = std::string(text)](UiHooks& h) { h.showStatus(text); });
}

void QueuedHooks::showCount(OperationId operation, std::string_view text) {
  keep([operation, text = std::string(text)](UiHooks& h) { h.showCount(operation, text); });
}

void QueuedHooks::beep() {
  keep([](UiHooks& h) { h.beep(); });
}

bool QueuedHooks::askYesNo(std::string_view question) {
  auto answer = std::make_shared<Answer>();
  {
    const std::lock_guard lock(mutex_);
    // The check and the push_back stand under one lock: a question is either refused here or
    // already in waiting_ when refuseQuestions walks it, so none is missed.
    if (refused_) return false;
    waiting_.push_back(answer);
  }
  keep([question = std::string(question), answer](UiHooks& h) { answer->give(h.askYesNo(question)); });
  // mutex_ must be free during this wait, or refuseQuestions could not get in to end it.
  const bool yes = answer->wait();
  const std::lock_guard lock(mutex_);
  std::erase(waiting_, answer);
  return yes;
}

void QueuedHooks::refuseQuestions() {
  const std::lock_guard lock(mutex_);
  refused_ = true;
  for (const auto& answer : waiting_) answer->give(false);
}

void QueuedHooks::reportError(std::string_view message) {
  keep([message = std::string(message)](UiHooks& h) { h.reportError(message); });
}

void QueuedHooks::workListChanged() {
  keep([](UiHooks& h) { h.workListChanged(); });
}

void QueuedHooks::showProgress(const Progress& progress) {
  // The views of the progress die with the call: the call kept holds their texts.
  keep([p = progress, current = std::string(progress.current), tally = std::string(progress.tally)](UiHooks& h) {
    Progress shown = p;
    shown.current = current;
    shown.tally = tally;
    h.showProgress(shown);
  });
}

void QueuedHooks::bookFinished(const BookOutcome& outcome) {
  keep([outcome](UiHooks& h) { h.bookFinished(outcome); });
}

void QueuedHooks::endProgress() {
  keep([](UiHooks& h) { h.endProgress(); });
}

void QueuedHooks::showSummary(OperationId log, std::string_view text) {
  keep([log, text = std::string(text)](UiHooks& h) { h.showSummary(log, text); });
}

}  // namespace ambrel
