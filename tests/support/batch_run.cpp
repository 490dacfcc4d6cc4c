/*
 * Gathers what a batch run left behind into one RunOutcome and blanks whatever differs from run to
 * run. CollectRun draws on the book folder, the recorded hooks, the program folder and the
 * engine's results, passing log lines and the summary through BlankTimes. ChildProcesses stands
 * apart and looks in /proc for leftover children.
 */
#include "support/batch_run.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "batch/book_results.h"
#include "shell/engine.h"
#include "shell/text_files.h"

namespace ambrel::test {

namespace fs = std::filesystem;

std::string BlankTimes(const std::string& line) {
  // Static, so the patterns are compiled once. They are applied from the innermost call outwards:
  // "файла 12 сек" becomes "файла N сек", and a duration counts only at the end.
  static const std::regex kClock(R"(\d\d:\d\d:\d\d)"), kSeconds(R"(файла \d+ сек)"), kDuration(R"(время \d+:\d\d$)"),
      kFailedList(R"(\(список: [^)]*/Failed-[0-9-]+\.LFs\))");
  return std::regex_replace(
      std::regex_replace(std::regex_replace(std::regex_replace(line, kClock, "ЧЧ:ММ:СС"), kSeconds, "файла N сек"),
                         kDuration, "время М:СС"),
      kFailedList, "(список: Failed.LFs)");
}

std::string FailedListOf(const std::string& summary) {
  static const std::regex kList(R"(\(список: ([^)]*)\))");
  std::smatch m;
  return std::regex_search(summary, m, kList) ? LoadTextRetry(m[1].str()) : std::string();
}

std::vector<std::string> ChildProcesses() {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    long ppid = 0;
    // An entry that is no process, or one that ended since the listing, fails to parse and is
    // skipped. The state is not looked at, so a child that ended but was not waited for is listed
    // too, its name in brackets as /proc gives it.
    if (!(stat >> pid >> comm >> state >> ppid)) continue;
    if (ppid == getpid()) found.push_back(comm);
  }
  return found;
}

RunOutcome CollectRun(Engine& engine, const RecordingHooks& hooks, const std::string& books, const std::string& home) {
  RunOutcome out;
  // Only what the run left as files: a link or a FIFO planted by a test is none.
  for (const auto& entry : fs::directory_iterator(books))
    if (entry.is_regular_file() && !entry.is_symlink()) out.files[entry.path().filename()] = ReadFileBytes(entry.path());
  for (const std::string& line : hooks.logLines()) out.log.push_back(BlankTimes(line));
  if (!hooks.summaries.empty()) out.summary = BlankTimes(hooks.summaries.back());
  out.lastBook = LoadTextRetry(home + "NameFile.txt");
  std::ostringstream report;
  WriteReport(ListResults(engine), ReportFormat::Tsv, report);
  out.report = report.str();
  // The path must come from the raw summary, because BlankTimes has already cut the folder out of
  // out.summary. The empty check also keeps back() off an empty list.
  out.failedList = FailedListOf(out.summary.empty() ? std::string() : hooks.summaries.back());
  return out;
}

}  // namespace ambrel::test
