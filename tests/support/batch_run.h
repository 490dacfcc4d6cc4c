#pragma once
// What a batch run leaves, in a form two runs can be compared by: every file of the book folder,
// the log and summary with clock times and durations blanked, the last book started, the report
// of the listed books and the run's list of failed books.

#include <map>
#include <string>
#include <vector>

#include "support/recording_hooks.h"

namespace ambrel {
class Engine;
}

namespace ambrel::test {

struct RunOutcome {
  std::map<std::string, std::string> files;
  std::vector<std::string> log;
  std::string summary, lastBook;
  std::string report, failedList;
};

// The line with its clock times, durations and the failed list's folder blanked.
std::string BlankTimes(const std::string& line);

// The content of the failed list a summary names; empty when it names none.
std::string FailedListOf(const std::string& summary);

// The names of the processes still running as children of this one.
std::vector<std::string> ChildProcesses();

// What the run just ended by `engine` (its hooks `hooks`) left in `books` (no trailing "/") and in
// the program folder `home` (with a trailing "/").
RunOutcome CollectRun(Engine& engine, const RecordingHooks& hooks, const std::string& books, const std::string& home);

}  // namespace ambrel::test
