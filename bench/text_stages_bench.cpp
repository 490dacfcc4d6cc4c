// The PDF and DjVu text stages over 100 small books, against a plain shell loop that runs the
// same tool commands; prints both times and their ratio.
//   build/bin/bench_text_stages [BOOKS=100] [ROUNDS=3]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "book_maker.h"
#include "extract/djvu_text.h"
#include "extract/pdf_text.h"
#include "extract/tool_runner.h"
#include "extract/tool_script.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "shell/work_folder.h"
#include "support/temp_dir.h"

using namespace ambrel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPages = 12, kFirst = 5, kLast = 3;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// What the stages do for one book, as the pipeline calls them.
void Stages(Engine& engine, const WorkFolder& work, const std::string& book, bool pdf) {
  const ToolContext context = ToolContextOf(engine);
  if (pdf) {
    const PdfTools tools{"", "", 60};
    if (!InfoFromPdf(context, work, book, tools)) return;
    RepairToolOutput(book + ".info");
    const int pages = GetPagesFromInfo(book + ".info");
    TextLayerFromPdf(context, work, book, book + ".txt", tools, kFirst, kLast, pages);
  } else {
    const DjvuTools tools{"", 60};
    const int pages = GetPagesInOneFileDjvu(context, work, book, tools);
    TextLayerFromDjvu(context, work, book, book + ".txt", tools, kFirst, kLast, pages);
  }
}

// The same tool commands in one shell loop, without the program around them.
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
  std::vector<std::pair<std::string, bool>> list;
  auto text = [](int k) { return "Page " + std::to_string(k) + "\nISBN 978-5-17-000000-" + std::to_string(k % 10); };
  const std::string pdf = dir.file("model.pdf"), djvu = dir.file("model.djvu");
  samples::MakeTextPdf(pdf, kPages, text);
  samples::MakeTextDjvu(djvu, kPages, text);
  for (int i = 0; i < books; ++i) {
    const bool isPdf = i % 2 == 0;
    const std::string book = dir.file("books/Книга " + std::to_string(i) + (isPdf ? ".pdf" : ".djvu"));
    samples::Shell("mkdir -p " + ShellQuote(dir.file("books")) + " && cp " + ShellQuote(isPdf ? pdf : djvu) + " " +
                ShellQuote(book));
    list.emplace_back(book, isPdf);
  }
  QuietHooks hooks;
  Engine engine(dir.path(), hooks);
  WorkFolder work(dir.path());

  double ours = 1e9, loop = 1e9;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    for (const auto& [book, isPdf] : list) Stages(engine, work, book, isPdf);
    ours = std::min(ours, Seconds(start));
    start = Clock::now();
    samples::Shell(ShellLoop(dir.file("books")));
    loop = std::min(loop, Seconds(start));
  }
  std::printf("books: %d (%d pages each, pages %d+%d)\n", books, kPages, kFirst, kLast);
  std::printf("text stages:      %.3f s (%.1f ms a book)\n", ours, ours * 1000 / books);
  std::printf("plain shell loop: %.3f s (%.1f ms a book)\n", loop, loop * 1000 / books);
  std::printf("ratio: %.3f (target <= 1.10)\n", ours / loop);
  return 0;
}
