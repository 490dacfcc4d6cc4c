#pragma once
// The one way the core talks to whoever shows it: the window, the command line or a test.

#include <cstddef>
#include <cstdint>
#include <iterator>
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

// What a log line, a count or a summary is about: the operation that reports it. Where it is
// shown is the face's (the window gives each its memo and its label, gui/operation_views.h; the
// command line prints every log alike). A catalogue's row names its own.
enum class OperationId : std::uint8_t {
  Batch,              // the batch, the list, the satellite tools, the sources: the program's own log
  BaseLoad,           // loading the ISBN base into memory (a count only)
  LibraryCatalogue,   // the library catalogue's look-ups; re-finding and matching share its log
  UnionCatalogue,     // the union catalogue's look-ups
  OpenLibraryLookup,  // Open Library's look-ups
  Papers,             // papers looked up in Crossref and arXiv
  LibraryCsv,         // converting a library's CSV export
  StoreXml,           // converting a store's XML feed
  OpenLibraryDump,    // converting the Open Library dumps
  Duplicates,         // finding and moving duplicates
};
inline constexpr std::size_t kOperationCount = static_cast<std::size_t>(OperationId::Duplicates) + 1;

// A name of the operation that says what it is ("library-csv"), for tests and traces.
constexpr std::string_view OperationName(OperationId operation) {
  constexpr std::string_view kNames[] = {
      "batch",  "base-load",   "library-catalogue", "union-catalogue",  "openlibrary-lookup",
      "papers", "library-csv", "store-xml",         "openlibrary-dump", "duplicates"};
  static_assert(std::size(kNames) == kOperationCount);
  return kNames[static_cast<std::size_t>(operation)];
}

class UiHooks {
 public:
  virtual ~UiHooks() = default;

  virtual void appendLog(OperationId log, std::string_view line) = 0;
  virtual void clearLog(OperationId log) = 0;
  // Panel 0 of the status bar.
  virtual void showStatus(std::string_view text) = 0;
  // How far an operation has got, in a word or a count ("3/10", "Sort...", "Загрузка завершена: ...").
  virtual void showCount(OperationId operation, std::string_view text) = 0;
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
  virtual void showSummary(OperationId log, std::string_view text) {
    appendLog(log, text);
    showStatus(text);
  }
};

// Hooks that show nothing; a base for tests and tools that care about a few of the calls.
class QuietHooks : public UiHooks {
 public:
  void appendLog(OperationId, std::string_view) override {}
  void clearLog(OperationId) override {}
  void showStatus(std::string_view) override {}
  void showCount(OperationId, std::string_view) override {}
  void beep() override {}
  bool askYesNo(std::string_view) override { return false; }
  void reportError(std::string_view) override {}
  void workListChanged() override {}
};

}  // namespace ambrel
