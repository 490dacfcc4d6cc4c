#pragma once
// The progress of a long run, reported through the hooks at most ten times a second, with the
// time left once it can be told; and the summary texts the runs end with.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/ui_hooks.h"

namespace ambrel {

class ProgressMeter {
 public:
  ProgressMeter(UiHooks& hooks, std::uint64_t total);
  ~ProgressMeter();  // the progress ends with the run
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  void setTotal(std::uint64_t total) { total_ = total; }
  // `done` of the total so far, at `current`; `tally` what the run found so far. The last step is
  // always shown.
  void step(std::uint64_t done, std::string_view current = {}, std::string_view tally = {});
  // Seconds since the run began.
  double elapsed() const;

 private:
  using Clock = std::chrono::steady_clock;
  UiHooks& hooks_;
  std::uint64_t total_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point shown_{};
};

// "1:05" or "1:02:03".
std::string DurationText(double seconds);

// A run's closing line: into its log and to the face's summary (the status bar, standard error).
void ReportSummary(UiHooks& hooks, OperationId log, std::string_view text);

// The line a look-up run over the list ends with: "Итог: книг в списке N, названия найдены F, не
// найдены M[, ошибок загрузки K], время T"; a run ended by Stop says so ("Итог (остановлено): ").
// The downloads that failed are counted where there are any.
std::string LookupSummary(std::uint64_t listed, std::uint64_t found, std::uint64_t notFound, double seconds,
                          bool stopped = false, std::uint64_t failedDownloads = 0);

}  // namespace ambrel
