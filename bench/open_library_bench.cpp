// convert-openlibrary over a generated editions dump (EDITIONS records in the dump's real form:
// gzip -6, five tab-separated columns, JSON of about a kilobyte with the fields real editions
// carry and notes of random words, 1.6 ISBNs an edition, a tenth without any) and a matching authors dump, against
// `zcat DUMP | wc -l` on the same file; then the load of the base it wrote. Best of the rounds.
//   build/bin/bench_open_library [EDITIONS=2000000] [ROUNDS=2]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "basebuild/open_library.h"
#include "book_maker.h"
#include "extract/tool_script.h"
#include "lookup/local_isbn_base.h"
#include "shell/engine.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

using namespace ambrel;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Builds a 13-digit ISBN with a valid check digit, distinct for n below 900000000. The twelve
// digits are weighted 1, 3, 1, 3 and so on: for n = 0, 978100000000 sums to 41 and the last digit
// is 9, giving 9781000000009. The outer % 10 turns a 10 into 0 when the sum already ends in 0.
std::string Isbn13(std::uint64_t n) {
  std::string s = "978" + std::to_string(100000000 + n % 900000000);
  int t = 0;
  for (std::size_t i = 0; i < 12; ++i) t += (s[i] - '0') * (i % 2 ? 3 : 1);
  return s + std::to_string((10 - t % 10) % 10);
}

// Returns the record key, a tab and the JSON, which main splits again at the first tab to put its
// own columns between them. Everything is derived from i, so each run makes the same dump. The
// remainders set how often values recur: two neighbouring editions share a work, and authors cycle
// through 200000 keys.
std::string EditionJson(std::uint64_t i) {
  static const char* const kTitles[] = {"The history of the decline and fall of the Roman empire",
                                        "Война и мир",
                                        "Les misérables",
                                        "Introduction to algorithms",
                                        "红楼梦",
                                        "Die Blechtrommel",
                                        "A brief history of time"};
  const std::string key = "/books/OL" + std::to_string(i + 1) + "M";
  std::string j = "{\"publishers\": [\"Publisher " + std::to_string(i % 5000) +
                  "\"], \"number_of_pages\": " + std::to_string(100 + i % 900) + ", \"covers\": [" +
                  std::to_string(1000000 + i) + "], \"physical_format\": \"Paperback\", \"key\": \"" + key +
                  "\", \"authors\": [{\"key\": \"/authors/OL" + std::to_string(i % 200000 + 1) +
                  "A\"}], \"source_records\": [\"bwb:" + Isbn13(i) + "\", \"amazon:" + std::to_string(1000000000 + i) +
                  "\"], \"title\": \"" + kTitles[i % 7] + " " + std::to_string(i) +
                  "\", \"subtitle\": \"a novel\", \"languages\": [{\"key\": \"/languages/eng\"}], "
                  "\"publish_date\": \"March " +
                  std::to_string(1 + i % 28) + ", " + std::to_string(1900 + i % 120) +
                  "\", \"works\": [{\"key\": \"/works/OL" + std::to_string(i / 2 + 1) +
                  "W\"}], \"type\": {\"key\": \"/type/edition\"}, \"identifiers\": {\"goodreads\": [\"" +
                  std::to_string(2000000 + i) + "\"]}, \"classifications\": {}, \"lc_classifications\": [\"PR" +
                  std::to_string(i % 9000) +
                  ".A1\"], \"latest_revision\": 4, \"revision\": 4, \"created\": "
                  "{\"type\": \"/type/datetime\", \"value\": \"2009-12-11T01:57:19.964652\"}, \"last_modified\": "
                  "{\"type\": \"/type/datetime\", \"value\": \"2023-03-02T17:44:08.713211\"}";
  // Notes of words drawn at random: real records compress about five times, not twenty.
  std::uint64_t x = i * 6364136223846793005ull + 1442695040888963407ull;
  j += ", \"notes\": \"";
  for (int w = 0; w < 40; ++w) {
    // A linear congruential step; the unsigned product wraps at 64 bits by design. The state is
    // seeded from i, so every edition has its own words that do not depend on the others.
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    // The top four bits give 0 to 15, and % 7 brings that to 0 to 6, so a word has 2 to 8 letters.
    // Each letter takes the state shifted five bits further; the largest shift is 43, well within
    // the 64 bits.
    for (int c = 0, n = 2 + static_cast<int>((x >> 60) % 7); c < n; ++c)
      j += static_cast<char>('a' + (x >> (8 + 5 * c)) % 26);
    j += ' ';
  }
  j += "\"";
  // Of ten editions in a row, nine get an ISBN-13 and the first six of them an ISBN-10 as well,
  // fifteen numbers in all; the tenth has neither field.
  if (i % 10 != 9) {
    j += ", \"isbn_13\": [\"" + Isbn13(i) + "\"]";
    // The nine digits after 978 are reused with a fixed X at the end: edition 0 has 9781000000009
    // and 100000000X. The X is not computed from the digits.
    if (i % 10 < 6) j += ", \"isbn_10\": [\"" + Isbn13(i).substr(3, 9) + "X\"]";
  }
  return key + "\t" + j + "}";
}

// The peak resident size of this process so far; Linux gives it in KiB. It never falls, so the
// moment of the call decides which work it covers, and the shell commands run as children are not
// included.
long PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t editions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2000000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
  test::TempDir dir;
  const std::string dump = dir.file("ol_dump_editions.txt.gz"), authors = dir.file("ol_dump_authors.txt.gz");
  {
    // The inner block closes both streams, so their buffers are on disk before gzip reads the
    // files.
    std::ofstream plain(dir.file("editions.txt"), std::ios::binary);
    for (std::uint64_t i = 0; i < editions; ++i) {
      const std::string line = EditionJson(i);
      const std::size_t tab = line.find('\t');
      // Puts the columns in the dump's order: type, key, revision, time, JSON.
      plain << "/type/edition\t" << line.substr(0, tab) << "\t4\t2023-03-02T17:44:08.713211\t" << line.substr(tab + 1)
            << '\n';
    }
    std::ofstream people(dir.file("authors.txt"), std::ios::binary);
    // The count must match the i % 200000 + 1 in EditionJson, so that each author key an edition
    // names exists in this dump.
    for (std::uint64_t a = 1; a <= 200000; ++a)
      people << "/type/author\t/authors/OL" << a << "A\t2\t2021-01-01T00:00:00\t{\"name\": \"Author " << a
             << "\", \"key\": \"/authors/OL" << a << "A\", \"type\": {\"key\": \"/type/author\"}}\n";
  }
  // The plain text is removed only when gzip succeeded, which frees the space before the measured
  // part.
  samples::Shell("gzip -6 -c " + ShellQuote(dir.file("editions.txt")) + " > " + ShellQuote(dump) + " && rm " +
                 ShellQuote(dir.file("editions.txt")));
  samples::Shell("gzip -6 -c " + ShellQuote(dir.file("authors.txt")) + " > " + ShellQuote(authors) + " && rm " +
                 ShellQuote(dir.file("authors.txt")));

  // Both start above any real time, so the first round replaces them.
  double zcat = 1e9, convert = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    samples::Shell("zcat " + ShellQuote(dump) + " | wc -l > /dev/null");
    zcat = std::min(zcat, Seconds(t0));
  }
  test::TempDir home;
  test::RecordingHooks hooks;
  Engine engine(home.path(), hooks);
  const std::string base = dir.file("ol.txt");
  // Each round writes to the same base path, and the file left by the last one is what gets loaded
  // below.
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    if (!ConvertOpenLibrary(engine, dump, authors, base)) {
      std::fprintf(stderr, "the conversion failed\n");
      return 1;
    }
    convert = std::min(convert, Seconds(t0));
  }
  // Read before the base is loaded; afterwards the figure could include the memory of the index.
  const long convertRss = PeakRssMb();
  LocalIsbnBase loaded;
  // The load is timed once, unlike the two figures above, which are the best of the rounds.
  const auto t0 = Clock::now();
  if (!loaded.LoadBaseISBN(base, hooks)) return 1;
  const double load = Seconds(t0);
  std::printf("editions %llu, dump %.0f MB gzip\n", static_cast<unsigned long long>(editions),
              static_cast<double>(std::filesystem::file_size(dump)) / 1e6);
  std::printf("zcat | wc -l          %7.2f s\n", zcat);
  std::printf("convert-openlibrary   %7.2f s  (%.2fx of zcat), peak RSS %ld MB\n", convert, convert / zcat, convertRss);
  std::printf("load the base         %7.2f s  (%zu keys, %.0f MB)\n", load, loaded.keyCount(),
              static_cast<double>(std::filesystem::file_size(base)) / 1e6);
  return 0;
}
