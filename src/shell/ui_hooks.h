#pragma once
// The one way the core talks to whoever shows it: the window, the command line or a test.

#include <cstdint>
#include <string_view>

#include "shell/book_state.h"

namespace ambrel {

// How far a long run has got: `done` of `total` (books, lines or bytes), what it is at now, and
// the seconds left (-1 until they can be told).
struct Progress {
  std::uint64_t done = 0, total = 0;
  std::string_view current;
  int secondsLeft = -1;
  double seconds = 0;    // since the run began
  std::string_view tally;  // what the run has found so far ("titles 12, failed 1"), may be empty
};

// A log that long operations append their lines to, named as the window's memo that shows it
// (the command line prints every log alike). A new log is only a new name: a catalogue's row
// names its own.
class LogId {
 public:
  constexpr explicit LogId(std::string_view memo) : memo_(memo) {}
  constexpr std::string_view memo() const { return memo_; }
  friend constexpr bool operator==(LogId a, LogId b) { return a.memo_ == b.memo_; }

  static const LogId MLog, MemoScriptLog, MemoLogSigla, MemoRGBLog, MemoOzonLog, MemoOpenLibraryLog,
      MemoOpenLibraryLookupLog, MemoDoiLog, MemoDuplicatesLog;

 private:
  std::string_view memo_;
};
inline constexpr LogId LogId::MLog{"MLog"};
inline constexpr LogId LogId::MemoScriptLog{"MemoScriptLog"};
inline constexpr LogId LogId::MemoLogSigla{"MemoLogSigla"};
inline constexpr LogId LogId::MemoRGBLog{"MemoRGBLog"};
inline constexpr LogId LogId::MemoOzonLog{"MemoOzonLog"};
inline constexpr LogId LogId::MemoOpenLibraryLog{"MemoOpenLibraryLog"};
inline constexpr LogId LogId::MemoOpenLibraryLookupLog{"MemoOpenLibraryLookupLog"};
inline constexpr LogId LogId::MemoDoiLog{"MemoDoiLog"};
inline constexpr LogId LogId::MemoDuplicatesLog{"MemoDuplicatesLog"};

class UiHooks {
 public:
  virtual ~UiHooks() = default;

  virtual void appendLog(LogId log, std::string_view line) = 0;
  virtual void clearLog(LogId log) = 0;
  // Panel 0 of the status bar.
  virtual void showStatus(std::string_view text) = 0;
  // Caption of a label or button, by its control name (progress shown on a button, LabelLog, ...).
  virtual void setCaption(std::string_view control, std::string_view text) = 0;
  virtual void beep() = 0;
  virtual bool askYesNo(std::string_view question) = 0;
  virtual void reportError(std::string_view message) = 0;
  virtual void workListChanged() = 0;
  // A long run's progress, and its end. Faces that show none need not implement them.
  virtual void showProgress(const Progress& progress) { (void)progress; }
  // A book of the batch is done (skipped, gone, failed, stopped or worked), in list order.
  virtual void bookFinished(const BookOutcome& outcome) { (void)outcome; }
  virtual void endProgress() {}
  // The line a run ends with (its summary): into the run's log, and where the face shows how the
  // last run ended (here the status bar).
  virtual void showSummary(LogId log, std::string_view text) {
    appendLog(log, text);
    showStatus(text);
  }
};

// Hooks that show nothing; a base for tests and tools that care about a few of the calls.
class QuietHooks : public UiHooks {
 public:
  void appendLog(LogId, std::string_view) override {}
  void clearLog(LogId) override {}
  void showStatus(std::string_view) override {}
  void setCaption(std::string_view, std::string_view) override {}
  void beep() override {}
  bool askYesNo(std::string_view) override { return false; }
  void reportError(std::string_view) override {}
  void workListChanged() override {}
};

}  // namespace ambrel
