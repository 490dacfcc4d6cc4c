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
#include "book_maker.h"
#include "extract/tool_script.h"
#include "lookup/title_sources.h"
#include "shell/engine.h"
#include "support/temp_dir.h"

using namespace ambrel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPages = 12;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The tool commands of the batch for these books (pages 1-5 and 9-12), in one shell loop.
std::string ShellLoop(const std::string& folder) {
  const std::string f = ShellQuote(folder);
  return "cd " + f +
         " && for b in *.pdf; do pdfinfo \"$b\" > \"$b.info\"; "
         "pdftotext -f 1 -l 5 \"$b\" temp.txt; pdftotext -f 9 -l 12 \"$b\" temp.txt; done"
         " && for b in *.djvu; do djvused -e n \"$b\" > \"$b.info\"; rm -f \"$b.txt\"; "
         "for p in 1 2 3 4 5 9 10 11 12; do djvutxt --page=$p \"$b\" >> \"$b.txt\"; done; done";
}

}  // namespace

int main(int argc, char** argv) {
  const int books = argc > 1 ? std::atoi(argv[1]) : 100;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  test::TempDir dir;
  auto text = [](int k) { return "Page " + std::to_string(k) + "\nISBN 978-5-17-000000-" + std::to_string(k % 10); };
  const std::string pdf = dir.file("model.pdf"), djvu = dir.file("model.djvu");
  samples::MakeTextPdf(pdf, kPages, text);
  samples::MakeTextDjvu(djvu, kPages, text);
  samples::Shell("mkdir -p " + ShellQuote(dir.file("books")));
  for (int i = 0; i < books; ++i) {
    const bool isPdf = i % 2 == 0;
    samples::Shell("cp " + ShellQuote(isPdf ? pdf : djvu) + " " +
                   ShellQuote(dir.file("books/Книга " + std::to_string(i) + (isPdf ? ".pdf" : ".djvu"))));
  }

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
    samples::Shell(ShellLoop(dir.file("books")));
    loop = std::min(loop, Seconds(start));
    for (auto& [n, best] : batch) {
      engine.settings().setNumber("SpinEditBooksAtOnce", n);
      BookPipelines stages(engine, sources);
      start = Clock::now();
      RunBatch(engine, sources, stages);
      best = std::min(best, Seconds(start));
    }
  }
  std::printf("books: %d (%d pages each, pages 5+3), %d cores\n", books, kPages, cores);
  std::printf("plain shell loop:   %.3f s (%.1f ms a book)\n", loop, loop * 1000 / books);
  for (const auto& [n, best] : batch)
    std::printf("batch, %d at once:   %.3f s (%.1f ms a book), ratio %.3f%s\n", n, best, best * 1000 / books, best / loop,
                n == cores ? " (target <= 0.6)" : "");
  return 0;
}
