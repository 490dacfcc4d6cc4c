// Loading and searching a local ISBN base of millions of records, against `wc -l` on the same
// file; prints the times, their ratio, the peak memory as a multiple of the file size and the
// median time of one lookup (key search and the record's title text).
//   build/bin/bench_local_base [RECORDS=5000000] [FILE=/tmp/ambrel-bench-base.txt]
// The file is generated once and reused while its size matches.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "lookup/local_isbn_base.h"
#include "lookup/title_resolution.h"
#include "shell/cp1251.h"
#include "shell/ui_hooks.h"

using namespace ambrel;
using Clock = std::chrono::steady_clock;

namespace {

// The word lists are UTF-8 here and become Windows-1251 only when Generate writes a line, so the
// text in the file takes one byte for a Cyrillic letter instead of two.
const char* kWords[] = {"История", "России", "математика", "задачи", "решения", "физика", "основы", "теория",
                        "практика", "курс", "лекций", "введение", "в", "программирование", "язык", "литература",
                        "века", "сборник", "статей", "учебник", "для", "вузов", "справочник", "инженера"};
const char* kNames[] = {"Иванов И.И.", "Петров П.П.", "Сидорова А.В.", "Кузнецов Н.А.", "Смирнова Е.Г.",
                        "Толстой Л.Н.", "Достоевский Ф.М.", "Лермонтов М.Ю."};

// The key depends on n alone, so main can work out the key of a record without reading the file.
// The product is reduced before the addition: n = 1 gives 9780000007919. As 7919 shares no factor
// with 20000000000, keys do not repeat below that many records, and the result keeps 13 digits.
// The last digit is not a computed check digit.
std::string Isbn13(std::uint64_t n) { return std::to_string(9780000000000ULL + n * 7919 % 20000000000ULL); }
// Ten characters starting with 5, again from n alone. Multiples of 11 end in X, so that keys with
// a letter are in the base too: n = 11 gives 5001152019, then 500115201X.
std::string Isbn10(std::uint64_t n) {
  std::string s = std::to_string(5000000000ULL + n * 104729 % 999999999ULL);
  if (n % 11 == 0) s.back() = 'X';
  return s;
}

void Generate(const std::string& path, std::uint64_t records) {
  std::ofstream out(path, std::ios::binary);
  // A fixed seed makes a repeated run with the same count draw the same sequence of numbers.
  std::mt19937_64 rng(42);
  std::string line;
  for (std::uint64_t n = 0; n < records; ++n) {
    std::string title;
    const int words = 3 + static_cast<int>(rng() % 6);
    for (int w = 0; w < words; ++w) title += std::string(w ? " " : "") + kWords[rng() % std::size(kWords)];
    // One record in ten carries two keys, joined by a comma in the first field. The lookups in
    // main use the same n % 10 test to know which records have a ten-character key, so the two
    // places must change together.
    const std::string keys = n % 10 == 0 ? Isbn13(n) + "," + Isbn10(n) : Isbn13(n);
    line = keys + ";" + title + ";" + kNames[rng() % std::size(kNames)] + ";" + std::to_string(1950 + rng() % 75) +
           ";" + std::to_string(50 + rng() % 900) + ";" + keys.substr(0, 3) + "-5-" + keys.substr(3) + "\r\n";
    out << Utf8ToCp1251(line);
  }
}

// Reads the peak resident size of this process, which Linux reports in kB. The offset 6 skips
// "VmHWM:", and atol passes over the blanks and stops at the unit. The result is 0 when the line
// is not found.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 5000000;
  const std::string path = argc > 2 ? argv[2] : "/tmp/ambrel-bench-base.txt";
  struct stat st {};
  const std::string marker = path + ".records";
  std::ifstream in(marker);
  std::uint64_t made = 0;
  // The data file is made again when the marker is absent or unreadable, when it names another
  // record count, or when the data file itself is gone. The marker is written after Generate
  // returns, so a first run cut short leaves none behind.
  if (!(in >> made) || made != records || stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "generating %llu records into %s ...\n", static_cast<unsigned long long>(records), path.c_str());
    Generate(path, records);
    std::ofstream(marker) << records;
  }
  // Asked again because the file may have just been generated, and st would then hold nothing or
  // the size of the former file.
  stat(path.c_str(), &st);
  const double fileMiB = static_cast<double>(st.st_size) / (1 << 20);

  const std::string wc = "wc -l '" + path + "' > /dev/null";
  if (std::system(wc.c_str()) != 0) return 1;  // the file into the page cache
  // The start value is larger than any real run, so the first measurement replaces it; the best of
  // three stays.
  double wcTime = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t = Clock::now();
    if (std::system(wc.c_str()) != 0) return 1;
    wcTime = std::min(wcTime, Seconds(t));
  }

  QuietHooks hooks;
  LocalIsbnBase base;
  // Writing 5 here resets the peak counter on Linux. The temporary stream is closed at the end of
  // the statement, so the reset is done before the next line reads the counter.
  std::ofstream("/proc/self/clear_refs") << "5";  // peak memory from here on
  const long before = PeakKiB();
  const auto t = Clock::now();
  if (!base.LoadBaseISBN(path, hooks)) {
    std::cerr << "no base loaded from " << path << '\n';
    return 1;
  }
  const double loadTime = Seconds(t);
  const long peak = PeakKiB();

  // Lookups of keys drawn at random: the key search alone, and with the record's title text.
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  std::mt19937_64 rng(7);
  std::vector<double> searchTimes, lookupTimes;
  std::size_t found = 0;
  // Odd turns time the key search alone and even turns add the title text, giving 200000 samples
  // of each. Ten-character keys are drawn on odd turns only, so the times with a title all come
  // from 13-digit keys.
  for (int i = 0; i < 400000; ++i) {
    const std::uint64_t n = rng() % records;
    const std::string key = (n % 10 == 0 && i % 2) ? Isbn10(n) : Isbn13(n);
    const auto s = Clock::now();
    const auto rec = base.FindBaseRecord(key);
    if (i % 2) {
      searchTimes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - s).count());
      found += rec.has_value();
      continue;
    }
    const std::string title = rec ? GetNameBookLocal(base, *rec) : std::string();
    lookupTimes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - s).count());
    // An even turn counts as found only when the title is not empty, an odd one as soon as there
    // is a record; with every key found the total is 400000.
    found += !title.empty();
  }
  std::printf("base: %llu records, %.0f MiB, %zu keys\n", static_cast<unsigned long long>(base.recordCount()), fileMiB,
              base.keyCount());
  std::printf("wc -l:           %.3f s\n", wcTime);
  std::printf("load and index:  %.3f s (ratio %.2f, target <= 6)\n", loadTime, loadTime / wcTime);
  std::printf("peak memory:     %.0f MiB (%.2f x the file, target <= 1.5; %.0f MiB before the load)\n", peak / 1024.0,
              peak / 1024.0 / fileMiB, before / 1024.0);
  const double search = median(searchTimes), lookup = median(lookupTimes);
  std::printf("median lookup:   %.2f us with the title text (target < 2); key search alone %.2f us; %zu of %d found\n",
              lookup, search, found, 400000);
  return 0;
}
