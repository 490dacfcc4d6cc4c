#pragma once
// Hooks for work on a thread other than the face's: every call becomes a `HookCall`, kept by the
// subclass (`keep`) to be made in order on the thread that shows them. A question waits for the
// answer made there, or for `refuseQuestions`, which answers no to every question asked or still
// to come (the face is going away).

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/ui_hooks.h"

namespace ambrel {

using HookCall = std::function<void(UiHooks&)>;

class QueuedHooks : public UiHooks {
 public:
  void appendLog(OperationId log, std::string_view line) override;
  void clearLog(OperationId log) override;
  void showStatus(std::string_view text) override;
  void showCount(OperationId operation, std::string_view text) override;
  void beep() override;
  bool askYesNo(std::string_view question) override;
  void reportError(std::string_view message) override;
  void workListChanged() override;
  void showProgress(const Progress& progress) override;
  void bookFinished(const BookOutcome& outcome) override;
  void endProgress() override;
  void showSummary(OperationId log, std::string_view text) override;

  // From any thread: every question waiting is answered no, and so is every later one.
  void refuseQuestions();

 protected:
  // Keeps a call to be made on the face's thread; called on the working thread.
  virtual void keep(HookCall call) = 0;

 private:
  struct Answer;
  std::mutex mutex_;  // guards what follows
  bool refused_ = false;
  std::vector<std::shared_ptr<Answer>> waiting_;
};

}  // namespace ambrel
