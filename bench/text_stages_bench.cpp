// The PDF and DjVu text stages over 100 small books, against a plain shell loop that runs the
// same tool commands; prints both times and their ratio.
//   build/bin/bench_text_stages [BOOKS=100] [ROUNDS=3]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "extract/djvu_text.h"
#include "extract/pdf_text.h"
#include "extract/tool_runner.h"
#include "extract/tool_script.h"
#include "model_collection.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "shell/work_folder.h"
#include "support/temp_dir.h"

using namespace ambrel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFirst = 5, kLast = 3;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// What the stages do for one book, as the pipeline calls them.
// A stage that fails would make the figures those of nothing done.
void Require(bool ok, const std::string& what) {
  if (ok) return;
  std::cerr << "failed: " << what << '\n';
  std::exit(1);
}

void Stages(Engine& engine, const WorkFolder& work, const std::string& book, bool pdf) {
  const ToolContext context = ToolContextOf(engine);
  if (pdf) {
    const PdfTools tools{"", "", 60};
    if (!InfoFromPdf(context, work, book, tools)) return;
    Require(RepairToolOutput(book + ".info"), "repair of " + book + ".info");
    const int pages = GetPagesFromInfo(book + ".info");
    Require(TextLayerFromPdf(context, work, book, book + ".txt", tools, kFirst, kLast, pages), "text of " + book);
  } else {
    const DjvuTools tools{"", 60};
    const int pages = GetPagesInOneFileDjvu(context, work, book, tools);
    Require(TextLayerFromDjvu(context, work, book, book + ".txt", tools, kFirst, kLast, pages), "text of " + book);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int books = argc > 1 ? std::atoi(argv[1]) : 100;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  test::TempDir dir;
  const auto list = bench::MakeModelCollection(dir.path(), books);
  QuietHooks hooks;
  Engine engine(dir.path(), hooks);
  WorkFolder work(dir.path());

  double ours = 1e9, loop = 1e9;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    for (const auto& [book, isPdf] : list) Stages(engine, work, book, isPdf);
    ours = std::min(ours, Seconds(start));
    start = Clock::now();
    samples::Shell(bench::ToolCommandsLoop(dir.file("books")));
    loop = std::min(loop, Seconds(start));
  }
  std::printf("books: %d (%d pages each, pages %d+%d)\n", books, bench::kModelPages, kFirst, kLast);
  std::printf("text stages:      %.3f s (%.1f ms a book)\n", ours, ours * 1000 / books);
  std::printf("plain shell loop: %.3f s (%.1f ms a book)\n", loop, loop * 1000 / books);
  std::printf("ratio: %.3f (target <= 1.10)\n", ours / loop);
  return 0;
}
