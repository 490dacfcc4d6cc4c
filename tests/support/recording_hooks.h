#pragma once
// Hooks that remember what the core reported.

#include <string>
#include <utility>
#include <vector>

#include "shell/book_state.h"
#include "shell/ui_hooks.h"

namespace ambrel::test {

class RecordingHooks : public QuietHooks {
 public:
  void appendLog(OperationId log, std::string_view line) override { logs.emplace_back(log, std::string(line)); }
  void showStatus(std::string_view text) override { statuses.emplace_back(text); }
  void beep() override { ++beeps; }
  void reportError(std::string_view message) override { errors.emplace_back(message); }
  // Summaries are kept apart from the logs and the statuses that the runs' own lines go to.
  void showSummary(OperationId, std::string_view text) override { summaries.emplace_back(text); }
  void bookFinished(const BookOutcome& outcome) override { finished.push_back(outcome); }

  std::vector<std::string> logLines(OperationId log = OperationId::Batch) const {
    std::vector<std::string> out;
    for (const auto& [id, line] : logs) {
      if (id == log) out.push_back(line);
    }
    return out;
  }

  std::vector<std::pair<OperationId, std::string>> logs;
  std::vector<std::string> statuses;
  std::vector<std::string> errors;
  std::vector<std::string> summaries;
  std::vector<BookOutcome> finished;
  int beeps = 0;
};

}  // namespace ambrel::test
