// The batch over 100 small books (text stages, ISBNs, satellites; no OCR, no base) with 1, 2, 4
// and as many books at once as there are cores, with the tools and with the text layers read
// in-process (CBoxTextInProcess), against a plain shell loop that runs the same tool commands one
// book after another; prints the times and their ratios.
//   build/bin/bench_books_at_once [BOOKS=100] [ROUNDS=3] [PAGES=12]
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
  const int pages = argc > 3 ? std::max(9, std::atoi(argv[3])) : bench::kModelPages;
  test::TempDir dir;
  bench::MakeModelCollection(dir.path(), books, pages);

  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::set<int> counts = {1, 2, 4, cores};
  QuietHooks hooks;
  Engine engine(dir.path(), hooks);
  engine.settings().setText("EditDir", dir.file("books"));
  engine.settings().setChecked("CBoxUseOCR", false);
  engine.settings().setNumber("RGroupSetFAtt", 1);
  RebuildFileList(engine);
  TitleSources sources;

  struct Batch {
    int atOnce;
    bool inProcess;
    double best = 1e9;
  };
  double loop = 1e9;
  std::vector<Batch> batch;
  for (const bool inProcess : {false, true})
    for (const int n : counts) batch.push_back({n, inProcess});
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    samples::Shell(bench::ToolCommandsLoop(dir.file("books"), pages));
    loop = std::min(loop, Seconds(start));
    for (Batch& b : batch) {
      engine.settings().setNumber("SpinEditBooksAtOnce", b.atOnce);
      engine.settings().setChecked("CBoxTextInProcess", b.inProcess);
      BookPipelines stages(engine);
      start = Clock::now();
      RunBatch(engine, sources, stages);
      b.best = std::min(b.best, Seconds(start));
    }
  }
  std::printf("books: %d (%d pages each, pages 5+3), %d cores\n", books, pages, cores);
  std::printf("plain shell loop:   %.3f s (%.1f ms a book)\n", loop, loop * 1000 / books);
  for (const Batch& b : batch)
    std::printf("batch, %s, %d at once:   %.3f s (%.1f ms a book), ratio %.3f%s\n",
                b.inProcess ? "in-process" : "tools", b.atOnce, b.best, b.best * 1000 / books, b.best / loop,
                b.atOnce != cores ? ""
                : b.inProcess     ? " (target <= 0.25)"
                                  : " (target <= 0.6)");
  return 0;
}
