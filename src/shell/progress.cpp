/*
 * Limits and words what a long run reports. A ProgressMeter counts time from its construction;
 * step hands the hooks a snapshot with an estimate of the time left, and the destructor ends the
 * progress, so the hooks must outlive the meter. LookupSummary joins a closing line from
 * translated pieces, and ReportSummary passes such a line on.
 */
#include "shell/progress.h"

#include <cmath>
#include <cstdio>

#include "shell/messages.h"

namespace ambrel {

ProgressMeter::ProgressMeter(UiHooks& hooks, std::uint64_t total) : hooks_(hooks), total_(total) {}

ProgressMeter::~ProgressMeter() { hooks_.endProgress(); }

double ProgressMeter::elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

void ProgressMeter::step(std::uint64_t done, std::string_view current, std::string_view tally) {
  const auto now = Clock::now();
  // A step dropped here leaves shown_ alone, so the 100 ms run from the last step shown.
  if (done < total_ && now - shown_ < std::chrono::milliseconds(100)) return;
  shown_ = now;
  Progress p;
  p.done = done;
  p.total = total_;
  p.current = current;
  p.tally = tally;
  const double seconds = elapsed();
  p.seconds = seconds;
  // At 30 of 120 after 10 s the estimate is 10 / 30 * 90 = 30 s. A done above total_ is kept out
  // because the unsigned difference would wrap.
  if (done > 0 && done <= total_ && seconds >= 1.0)
    p.secondsLeft = static_cast<int>(std::lround(seconds / static_cast<double>(done) * static_cast<double>(total_ - done)));
  hooks_.showProgress(p);
}

std::string DurationText(double seconds) {
  // Rounding comes before the split, so 59.6 gives "1:00".
  const long total = seconds < 0 ? 0 : std::lround(seconds);
  char buf[32];
  if (total >= 3600) {
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ld:%02ld", total / 60, total % 60);
  }
  return buf;
}

void ReportSummary(UiHooks& hooks, OperationId log, std::string_view text) { hooks.showSummary(log, text); }

std::string LookupSummary(std::uint64_t listed, std::uint64_t found, std::uint64_t notFound, double seconds,
                          bool stopped, std::uint64_t failedDownloads) {
  std::string text(stopped ? Tr("Итог (остановлено)") : Tr("Итог"));
  text += TrArgs(": книг в списке %1, названия найдены %2, не найдены %3",
                 {std::to_string(listed), std::to_string(found), std::to_string(notFound)});
  if (failedDownloads) text += TrArgs(", ошибок загрузки %1", {std::to_string(failedDownloads)});
  return text + TrArgs(", время %1", {DurationText(seconds)});
}

}  // namespace ambrel
