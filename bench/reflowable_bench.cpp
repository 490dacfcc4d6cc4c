// The batch over BOOKS generated reflowable books (half EPUB, half ".fb2.zip", 12 chapters of
// about two pages each, an ISBN in the metadata and on the last page; no base, no OCR) with 1 and
// 2 books at once, against a shell loop that only inflates every member of the same archives with
// `unzip -p`; prints the times and their ratios; best of the rounds.
//   build/bin/bench_reflowable [BOOKS=1000] [ROUNDS=3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int books = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  test::TempDir dir;
  const std::string folder = dir.file("books");
  std::filesystem::create_directories(folder);
  samples::ReflowableSpec spec;
  spec.isbns = {"978-5-17-000000-1"};
  std::string chapter;
  for (int k = 0; k < 60; ++k)
    chapter += "Строка текста главы, в которой слова идут одно за другим, номер " + std::to_string(k) + ".\n";
  spec.chapters.assign(12, chapter);
  spec.chapters.back() += "ISBN 978-5-17-000000-1";
  for (int i = 0; i < books; ++i) {
    const std::string name = folder + "/Книга " + std::to_string(i);
    if (i % 2 == 0) {
      samples::MakeEpub(name + ".epub", spec, 3);
    } else {
      samples::MakeFb2Zip(name + ".fb2.zip", "book.fb2", samples::Fb2Document(spec, true));
    }
  }
  const std::string loop =
      "cd " + ShellQuote(folder) + " && for f in *.epub *.fb2.zip; do unzip -p \"$f\" >/dev/null || exit 1; done";
  auto clean = [&] {
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename();
      if (!name.ends_with(".epub") && !name.ends_with(".fb2.zip")) std::filesystem::remove(e.path());
    }
  };
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    if (std::system(loop.c_str()) != 0) {
      std::fprintf(stderr, "the unzip loop failed\n");
      return 1;
    }
    best = std::min(best, Seconds(start));
  }
  std::printf("%d books (%d EPUB, %d .fb2.zip): unzip -p loop %.2f s\n", books, (books + 1) / 2, books / 2, best);
  for (const int atOnce : {1, 2}) {
    double batch = 1e9;
    for (int r = 0; r < rounds; ++r) {
      clean();
      QuietHooks hooks;
      Engine engine(dir.path(), hooks);
      Settings& s = engine.settings();
      s.setText("EditDir", folder);
      s.setText("EditExt", "*.epub;*.fb2.zip;");
      s.setChecked("CBoxUseOCR", false);
      s.setNumber("RGroupSetFAtt", 1);
      s.setNumber("SpinEditBooksAtOnce", atOnce);
      RebuildFileList(engine);
      TitleSources sources;
      BookPipelines stages(engine);
      const auto start = Clock::now();
      RunBatch(engine, sources, stages);
      batch = std::min(batch, Seconds(start));
    }
    std::printf("batch with %d at once: %.2f s, %.2f ms a book, %.2fx the loop\n", atOnce, batch, batch * 1000 / books,
                batch / best);
  }
  return 0;
}
