// The two base builders on large generated inputs, against `wc -l` on each input: a library CSV
// export of 3 million lines (about a tenth malformed or without ISBN) and a store feed of one
// million offers. Also the CSV conversion's peak memory at a third of the lines and at all of
// them, which must stay flat.
//   build/bin/bench_base_builders [CSV_LINES=3000000] [OFFERS=1000000] [FOLDER=/tmp]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "basebuild/library_csv.h"
#include "basebuild/store_xml.h"
#include "shell/cp1251.h"
#include "shell/engine.h"

using namespace ambrel;
using Clock = std::chrono::steady_clock;

namespace {

const char* kWords[] = {"История", "России", "математика", "задачи", "решения", "физика", "основы", "теория",
                        "практика", "курс", "лекций", "введение", "программирование", "язык", "литература"};
const char* kNames[] = {"Иванов И.И.", "Петров П.П.", "Сидорова А.В.", "Кузнецов Н.А.", "Толстой Л.Н."};

std::string Words(std::mt19937_64& rng, int min, int spread) {
  std::string s;
  const int n = min + static_cast<int>(rng() % spread);
  for (int i = 0; i < n; ++i) s += std::string(i ? " " : "") + kWords[rng() % std::size(kWords)];
  return s;
}

std::string Isbn(std::mt19937_64& rng) {
  const std::uint64_t n = rng() % 1000000000;
  return "978-5-" + std::to_string(n % 100000) + "-" + std::to_string(n / 100000 % 10000) + "-" + std::to_string(n % 10);
}

void MakeCsv(const std::string& path, std::uint64_t lines) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 rng(1);
  for (std::uint64_t i = 0; i < lines; ++i) {
    const int kind = static_cast<int>(rng() % 20);
    if (kind == 0) {  // malformed
      out << "\"" << Words(rng, 2, 3) << "\",\"" << kNames[rng() % std::size(kNames)] << "\"\n";
      continue;
    }
    std::string isbn = kind == 1 ? "" : Isbn(rng);
    if (kind == 2) isbn += "\";\"" + Isbn(rng);
    if (kind == 3) isbn += " (в пер.)";
    out << "\"" << Words(rng, 2, 5) << "\",\"" << Words(rng, 0, 3) << "\",\"" << kNames[rng() % std::size(kNames)]
        << "\",\"" << 1950 + rng() % 75 << "\",\"" << 50 + rng() % 900 << " с.\",\"" << isbn << "\"\n";
  }
}

void MakeFeed(const std::string& path, std::uint64_t offers) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 rng(2);
  out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<yml_catalog><shop><offers>\r\n";
  for (std::uint64_t i = 0; i < offers; ++i) {
    std::string offer = "<offer id=\"" + std::to_string(i) + "\" type=\"book\" available=\"true\">\r\n";
    offer += "<url>http://store.example/context/detail/id/" + std::to_string(i) + "/</url>\r\n";
    offer += "<price>" + std::to_string(100 + rng() % 900) + "</price>\r\n";
    offer += "<author>" + std::string(kNames[rng() % std::size(kNames)]) + "</author>\r\n";
    offer += "<name>" + Words(rng, 2, 6) + "</name>\r\n";
    offer += "<publisher>Наука</publisher>\r\n<year>" + std::to_string(1950 + rng() % 75) + "</year>\r\n";
    if (rng() % 10) offer += "<ISBN>" + Isbn(rng) + "</ISBN>\r\n";
    offer += "<page_extent>" + std::to_string(50 + rng() % 900) + "</page_extent>\r\n</offer>\r\n";
    out << Utf8ToCp1251(offer);
  }
  out << "</offers></shop></yml_catalog>\r\n";
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double WcTime(const std::string& path) {
  const std::string wc = "wc -l '" + path + "' > /dev/null";
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t = Clock::now();
    if (std::system(wc.c_str()) != 0) std::exit(1);
    best = std::min(best, Seconds(t));
  }
  return best;
}

// Runs a conversion in a child process, best of three like `wc -l` (the output removed before
// each, outside the time); its time and peak memory (MiB, the largest of the three).
template <class Run>
std::pair<double, double> Measure(const std::string& out, Run run) {
  double best = 1e9, peak = 0;
  for (int i = 0; i < 3; ++i) {
    std::remove(out.c_str());
    sync();  // the writing of the earlier output must not fall into this run
    const auto t = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      QuietHooks hooks;
      Engine engine("/tmp/", hooks);
      run(engine);
      _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    best = std::min(best, Seconds(t));
    peak = std::max(peak, usage.ru_maxrss / 1024.0);
  }
  std::remove(out.c_str());
  return {best, peak};
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t csvLines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 3000000;
  const std::uint64_t offers = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
  const std::string folder = argc > 3 ? argv[3] : "/tmp";
  const std::string csv = folder + "/ambrel-bench-rgb.csv", small = folder + "/ambrel-bench-rgb-small.csv";
  const std::string feed = folder + "/ambrel-bench-books.xml", out = folder + "/ambrel-bench-out.txt";
  std::fprintf(stderr, "generating the inputs ...\n");
  MakeCsv(csv, csvLines);
  MakeCsv(small, csvLines / 3);
  MakeFeed(feed, offers);

  sync();  // the inputs on disk: their writing must not fall into the times
  const double wcCsv = WcTime(csv), wcFeed = WcTime(feed);
  const auto [csvTime, csvPeak] = Measure(out, [&](Engine& e) { ConvertLibraryCsv(e, csv, out); });
  const auto [smallTime, smallPeak] = Measure(out, [&](Engine& e) { ConvertLibraryCsv(e, small, out); });
  const auto [feedTime, feedPeak] = Measure(out, [&](Engine& e) { ConvertStoreXml(e, feed, out); });

  std::printf("CSV export: %llu lines; wc -l %.3f s, conversion %.3f s: ratio %.2f (target <= 2)\n",
              static_cast<unsigned long long>(csvLines), wcCsv, csvTime, csvTime / wcCsv);
  std::printf("  peak memory %.1f MiB at %llu lines, %.1f MiB at %llu lines (%.2f s)\n", smallPeak,
              static_cast<unsigned long long>(csvLines / 3), csvPeak, static_cast<unsigned long long>(csvLines),
              smallTime);
  std::printf("store feed: %llu offers; wc -l %.3f s, conversion %.3f s: ratio %.2f (target <= 2); peak %.1f MiB\n",
              static_cast<unsigned long long>(offers), wcFeed, feedTime, feedTime / wcFeed, feedPeak);
  return 0;
}
