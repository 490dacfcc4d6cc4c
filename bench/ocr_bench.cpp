// The OCR path: ConvertPpmToJpg of a 2480 x 3508 page against `cjpeg -quality 80` of the same
// pixmap, and the OCR of a scanned 8-page book through the batch and the worker against
// `OMP_THREAD_LIMIT=1 tesseract` run page by page on the same page images.
//   build/bin/bench_ocr [ROUNDS=3] [PAGES=8]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/work_list.h"
#include "book_maker.h"
#include "extract/tool_script.h"
#include "lookup/title_sources.h"
#include "ocr/page_image.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/temp_dir.h"

using namespace ambrel;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string PageText(int k) {
  std::string text = "Chapter " + std::to_string(k) + "\n";
  for (int line = 0; line < 40; ++line)
    text += "Line " + std::to_string(line) + " of a page that has a good deal of plain running text on it.\n";
  if (k == 2) text += "ISBN 978-5-389-01686-6\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  const int pageCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
  test::TempDir dir;
  QuietHooks hooks;
  Engine engine(dir.path(), hooks);

  // 1. One page: our conversion against cjpeg.
  samples::MakeTextPdf(dir.file("page.pdf"), 1, PageText);
  samples::Shell("pdftoppm -r 300 -singlefile " + ShellQuote(dir.file("page.pdf")) + " " + ShellQuote(dir.file("page")));
  const std::string ppm = dir.file("page.ppm");
  double ours = 1e9, cjpeg = 1e9;
  for (int r = 0; r < rounds; ++r) {
    std::filesystem::remove(dir.file("ours.jpg"));
    auto start = Clock::now();
    if (!ConvertPpmToJpg(engine, ppm, dir.file("ours.jpg"))) {
      std::cerr << "the page was not converted\n";
      std::exit(1);
    }
    ours = std::min(ours, Seconds(start));
    start = Clock::now();
    samples::Shell("cjpeg -quality 80 -outfile " + ShellQuote(dir.file("cjpeg.jpg")) + " " + ShellQuote(ppm));
    cjpeg = std::min(cjpeg, Seconds(start));
  }
  std::printf("page 2480 x 3508: ConvertPpmToJpg %.3f s, cjpeg -quality 80 %.3f s: ratio %.2f (target <= 1.2)\n", ours,
              cjpeg, ours / cjpeg);

  // 2. A scanned book (8 pages): the batch with its worker, against tesseract page by page.
  const std::string books = dir.file("books");
  samples::MakeScannedPdf(books + "/scan.pdf", pageCount, PageText);
  Settings& s = engine.settings();
  s.setText("EditDir", books);
  s.setNumber("SpinEditStrBegin", 0);
  s.setNumber("SpinEditStrEnd", 0);
  s.setNumber("RGroupSetFAtt", 1);
  TitleSources sources;
  double batch = 1e9;
  for (int r = 0; r < rounds; ++r) {
    RebuildFileList(engine);
    const auto start = Clock::now();
    {
      BookPipelines pipelines(engine);
      RunBatch(engine, sources, pipelines);
    }
    batch = std::min(batch, Seconds(start));
  }
  // The same page images, made as the batch makes them (pdftoppm, then ConvertPpmToJpg): the
  // batch removes its own once they are read.
  const std::string images = dir.file("images");
  std::filesystem::create_directories(images);
  for (int n = 1; n <= pageCount; ++n) {
    const std::string root = dir.file("render-" + std::to_string(n));
    samples::Shell("pdftoppm -r 300 -f " + std::to_string(n) + " -l " + std::to_string(n) + " -singlefile " +
                   ShellQuote(books + "/scan.pdf") + " " + ShellQuote(root));
    if (!ConvertPpmToJpg(engine, root + ".ppm", images + "/page-" + std::to_string(n) + ".jpg")) {
      std::cerr << "page " << n << " of the scan was not converted\n";
      return 1;
    }
  }
  double cli = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    samples::Shell("cd " + ShellQuote(images) + " && for f in *.jpg; do OMP_THREAD_LIMIT=1 tesseract \"$f\" \"${f%.jpg}\" " +
                   "-l rus+eng >/dev/null 2>&1; done");
    cli = std::min(cli, Seconds(start));
  }
  std::printf("scanned book of %d pages: batch with ambrel-ocrd %.2f s, tesseract page by page %.2f s: ratio %.2f "
              "(target <= 0.6)\n",
              pageCount, batch, cli, batch / cli);
  return 0;
}
