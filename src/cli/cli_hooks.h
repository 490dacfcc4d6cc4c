#pragma once
// The command line's side of the engine's hooks: log lines on standard output, status and
// progress on standard error (one line rewritten in place on a terminal, else plain lines no more
// than once a second), nobody to ask.

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "shell/ui_hooks.h"

namespace ambrel {

class Engine;

class CliHooks : public UiHooks {
 public:
  CliHooks(std::ostream& out, std::ostream& err, bool terminal) : out_(out), err_(err), terminal_(terminal) {}
  ~CliHooks() override;

  // No status or progress (--quiet); errors still.
  bool quiet = false;
  // The answer to every question: --yes on the command.
  bool assumeYes = false;
  // Log lines on standard error too: the command writes a table on standard output.
  bool logToStandardError = false;
  // The file the log goes to instead of standard output (--log FILE, or a batch on a terminal:
  // the program folder's log); empty: standard output. A line it cannot take goes there.
  std::string logFile;

  void appendLog(OperationId, std::string_view line) override;
  void clearLog(OperationId) override {}
  // A line held back is printed before anything else is, so the last word of a step is never lost.
  void showStatus(std::string_view text) override;
  void showProgress(const Progress& p) override;
  void endProgress() override;
  // In the log on standard output, and on standard error.
  void showSummary(OperationId log, std::string_view text) override;
  // An operation's count is status here, but for a bare count ("1000", "3/10"): beside its label
  // in the window it means something, alone it does not, and the progress line says the same in
  // words.
  void showCount(OperationId, std::string_view text) override;
  void beep() override {}
  bool askYesNo(std::string_view) override { return assumeYes; }
  void reportError(std::string_view message) override;
  void workListChanged() override {}

 private:
  void endStatusLine();
  void flushHeldBack();

  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  bool statusOpen_ = false;
  std::chrono::steady_clock::time_point lastLine_{};
  std::string heldBack_;
};

}  // namespace ambrel
