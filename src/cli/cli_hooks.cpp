/*
 * Turns the engine's log, status and progress into text on two streams or in a log file, without
 * one running into another. Status takes one of two forms, by a flag fixed at construction: a
 * terminal line left without its newline, or plain lines of which the newest may be held back.
 * Code that writes other text to a stream first calls endStatusLine and flushHeldBack to finish
 * whichever is pending.
 */
#include "cli/cli_hooks.h"

#include <cstdio>

#include "shell/engine.h"
#include "shell/row_file.h"
#include "shell/messages.h"
#include "shell/progress.h"

namespace ambrel {

CliHooks::~CliHooks() {
  endStatusLine();
  flushHeldBack();
}

void CliHooks::appendLog(OperationId, std::string_view line) {
  // On a terminal the log goes to its file, and the live line stays where it is.
  if (!logFile.empty() && AppendRow(logFile, std::string(line))) return;
  endStatusLine();
  flushHeldBack();
  std::ostream& to = logToStandardError ? err_ : out_;
  to << line << '\n';
  to.flush();
}

void CliHooks::showStatus(std::string_view text) {
  if (quiet) return;
  if (terminal_) {
    err_ << "\r\033[K" << text;
    statusOpen_ = true;
  } else {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLine_ < std::chrono::seconds(1)) {
      // A newer text replaces the one waiting, so of several updates within a second only the last
      // can still be printed.
      heldBack_ = text;
      return;
    }
    lastLine_ = now;
    heldBack_.clear();
    err_ << text << '\n';
  }
  err_.flush();
}

void CliHooks::showCount(OperationId, std::string_view text) {
  if (!text.empty() && text.find_first_not_of("0123456789/") == std::string_view::npos) return;
  showStatus(text);
}

void CliHooks::showProgress(const Progress& p) {
  std::string line = std::to_string(p.done) + "/" + std::to_string(p.total);
  // A zero total would divide by zero. The percentage rounds down: 2 of 3 gives 66%.
  if (p.total > 0) line += " (" + std::to_string(p.done * 100 / p.total) + "%)";
  if (!p.tally.empty()) line += ", " + std::string(p.tally);
  // 30 done in 600 seconds is 30 * 60 / 600, shown as 3.0.
  if (p.seconds >= 10 && p.done > 0) {
    const double perMinute = static_cast<double>(p.done) * 60.0 / p.seconds;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", perMinute);
    line += TrArgs(", %1 в минуту", {rate});
  }
  if (p.secondsLeft >= 0) line += TrArgs(", осталось %1", {DurationText(p.secondsLeft)});
  // The book in hand last: a terminal's width cuts it, not the counts.
  if (!p.current.empty()) line += " " + std::string(p.current);
  showStatus(line);
}

void CliHooks::endProgress() {
  flushHeldBack();
  endStatusLine();
}

void CliHooks::showSummary(OperationId log, std::string_view text) {
  appendLog(log, text);
  // Without this return, a summary that appendLog put on standard error would appear there twice.
  if (quiet || logToStandardError) return;
  // Below the live line, which stays as the run left it.
  flushHeldBack();
  endStatusLine();
  err_ << text << '\n';
  err_.flush();
}

void CliHooks::reportError(std::string_view message) {
  endStatusLine();
  flushHeldBack();
  err_ << message << '\n';
}

void CliHooks::endStatusLine() {
  if (statusOpen_) err_ << '\n';
  statusOpen_ = false;
}

void CliHooks::flushHeldBack() {
  if (heldBack_.empty()) return;
  err_ << heldBack_ << '\n';
  heldBack_.clear();
  // The one-second wait starts again here, as after a line printed directly.
  lastLine_ = std::chrono::steady_clock::now();
}

}  // namespace ambrel
