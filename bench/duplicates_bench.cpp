// Duplicate files: `ambrel-cli duplicates` against `jdupes -r` on the same generated tree of books
// with copies (warm cache), the same groups of identical files required of both.
//   build/bin/bench_duplicates [FILES=10000] [ROUNDS=3] [FOLDER=/tmp/ambrel-bench-dups]
// The tree is generated once into the folder and reused while its file count matches: books of
// 50 KB to 1 MB (about 5 GB for 10,000), one in ten a copy of another under another name in
// another folder, one in fifty of the same size as another but other bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/text_files.h"
#include "support/child_process.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Groups = std::set<std::set<std::string>>;

namespace {

// jdupes: groups of paths, a blank line between.
Groups JdupesGroups(const std::string& text) {
  Groups groups;
  std::set<std::string> group;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) {
      if (group.size() > 1) groups.insert(group);
      group.clear();
    } else {
      group.insert(line);
    }
  }
  if (group.size() > 1) groups.insert(group);
  return groups;
}

// Ours: the "file" groups of the TSV.
Groups OurGroups(const std::string& tsv) {
  std::map<std::string, std::set<std::string>> byGroup;
  std::istringstream in(tsv);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
    if (f.size() >= 3 && f[1] == "file") byGroup[f[0]].insert(f[2]);
  }
  Groups groups;
  for (auto& [id, g] : byGroup) groups.insert(g);
  return groups;
}

void Fill(std::mt19937_64& rng, std::string& bytes) {
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(bytes.data() + i, &v, 8);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::stoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::max(1, std::stoi(argv[2])) : 3;
  const std::string folder = argc > 3 ? argv[3] : "/tmp/ambrel-bench-dups";
  const std::string books = folder + "/books", marker = folder + "/files";
  const std::string cli = (fs::path(argv[0]).parent_path() / "ambrel-cli").string();
  int made = 0;
  std::ifstream(marker) >> made;
  if (made != files) {
    fs::remove_all(folder);
    fs::create_directories(books);
    std::mt19937_64 rng(20270102);
    std::vector<std::pair<std::string, std::uint64_t>> written;  // path, seed of its bytes
    std::uint64_t total = 0;
    for (int i = 0; i < files; ++i) {
      const std::string dir = books + "/shelf" + std::to_string(i % 100);
      fs::create_directories(dir);
      const std::string path = dir + "/book" + std::to_string(i) + (i % 3 ? ".pdf" : ".djvu");
      std::uint64_t seed = rng();
      std::size_t size = 50000 + rng() % 950000;
      if (i % 10 == 9 && !written.empty()) {  // a copy of an earlier book
        const auto& original = written[rng() % written.size()];
        fs::copy_file(original.first, path);
        total += fs::file_size(path);
        continue;
      }
      if (i % 50 == 25 && !written.empty()) size = fs::file_size(written.back().first);  // same size, other bytes
      std::string bytes(size, '\0');
      std::mt19937_64 content(seed);
      Fill(content, bytes);
      ambrel::WriteFileAtomically(path, bytes);
      written.emplace_back(path, seed);
      total += size;
    }
    std::ofstream(marker) << files;
    std::printf("generated %d files, %.2f GB\n", files, static_cast<double>(total) / 1e9);
  }
  // A warm cache: every byte read once before the timed runs.
  std::uint64_t bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(books))
    if (e.is_regular_file()) bytes += ambrel::ReadFileBytes(e.path().string()).size();

  const std::vector<std::string> ours = {cli, "--home", folder, "--quiet", "--set", "CheckBoxSubDir.Checked=1",
                                         "duplicates", books};
  const std::vector<std::string> theirs = {"jdupes", "-r", "-q", books};
  ambrel::test::ChildIo quiet;
  quiet.stderrFile = "/dev/null";
  double bestOurs = 1e9, bestTheirs = 1e9;
  Groups ourGroups, theirGroups;
  for (int r = 0; r < rounds; ++r) {
    auto t = Clock::now();
    ourGroups = OurGroups(ambrel::test::RunChild(ours, quiet).out);
    bestOurs = std::min(bestOurs, std::chrono::duration<double>(Clock::now() - t).count());
    t = Clock::now();
    theirGroups = JdupesGroups(ambrel::test::RunChild(theirs, quiet).out);
    bestTheirs = std::min(bestTheirs, std::chrono::duration<double>(Clock::now() - t).count());
  }
  std::printf("%d files, %.2f GB: duplicates %.2f s, jdupes -r %.2f s (%.2fx); groups %zu and %zu, %s\n", files,
              static_cast<double>(bytes) / 1e9, bestOurs, bestTheirs, bestOurs / bestTheirs, ourGroups.size(),
              theirGroups.size(), ourGroups == theirGroups ? "the same" : "DIFFERENT");
  return ourGroups == theirGroups ? 0 : 1;
}
