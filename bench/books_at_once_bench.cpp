// The batch over 100 small books (text stages, ISBNs, satellites; no OCR, no base) with 1, 2, 4
// and as many books at once as there are cores, against a plain shell loop that runs the same
// tool commands one book after another; prints the times and their ratios.
//   build/bin/bench_books_at_once [BOOKS=100] [ROUNDS=3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/work_list.h"
#include "model_collection.h"
#include "lookup/title_sources.h"
#include "shell/engine.h"
#include "support/temp_dir.h"

using namespace ambrel;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int books = argc > 1 ? std::atoi(argv[1]) : 100;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  test::TempDir dir;
  bench::MakeModelCollection(dir.path(), books);

  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::set<int> counts = {1, 2, 4, cores};
  QuietHooks hooks;
  Engine engine(dir.path(), hooks);
  engine.settings().setText("EditDir", dir.file("books"));
  engine.settings().setChecked("CBoxUseOCR", false);
  engine.settings().setNumber("RGroupSetFAtt", 1);
  RebuildFileList(engine);
  TitleSources sources;

  double loop = 1e9;
  std::vector<std::pair<int, double>> batch;
  for (const int n : counts) batch.emplace_back(n, 1e9);
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    samples::Shell(bench::ToolCommandsLoop(dir.file("books")));
    loop = std::min(loop, Seconds(start));
    for (auto& [n, best] : batch) {
      engine.settings().setNumber("SpinEditBooksAtOnce", n);
      BookPipelines stages(engine);
      start = Clock::now();
      RunBatch(engine, sources, stages);
      best = std::min(best, Seconds(start));
    }
  }
  std::printf("books: %d (%d pages each, pages 5+3), %d cores\n", books, bench::kModelPages, cores);
  std::printf("plain shell loop:   %.3f s (%.1f ms a book)\n", loop, loop * 1000 / books);
  for (const auto& [n, best] : batch)
    std::printf("batch, %d at once:   %.3f s (%.1f ms a book), ratio %.3f%s\n", n, best, best * 1000 / books, best / loop,
                n == cores ? " (target <= 0.6)" : "");
  return 0;
}
