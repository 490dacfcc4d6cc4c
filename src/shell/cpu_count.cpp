#include "shell/cpu_count.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>

namespace ambrel {
namespace {

// The whole CPUs a cgroup v2 quota gives ("QUOTA PERIOD" in cpu.max, rounded up); 0 when there
// is no quota or it cannot be read.
unsigned CpusOfQuota() {
  std::ifstream cgroups("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(cgroups, line)) {
    if (line.starts_with("0::")) path = line.substr(3);
  }
  if (path.empty() || path.find("..") != std::string::npos) return 0;
  std::ifstream max("/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/cpu.max");
  std::string quotaText;
  long long period = 0;
  if (!(max >> quotaText >> period) || quotaText == "max" || period <= 0) return 0;
  long long quota = 0;
  const auto [end, ec] = std::from_chars(quotaText.data(), quotaText.data() + quotaText.size(), quota);
  if (ec != std::errc() || end != quotaText.data() + quotaText.size() || quota <= 0) return 0;
  return static_cast<unsigned>(std::min<long long>((quota + period - 1) / period, 1 << 16));
}

}  // namespace

unsigned UsableCpuCount() {
  unsigned count = std::thread::hardware_concurrency();
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = static_cast<unsigned>(CPU_COUNT(&set));
  if (const unsigned quota = CpusOfQuota(); quota > 0) count = std::min(count, quota);
  return std::max(count, 1u);
}

}  // namespace ambrel
