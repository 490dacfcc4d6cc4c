// A collection of scanned books and born-digital documents through the batch with its defaults,
// against a careful shell loop over the same scans: the same pages rendered at the batch's
// resolution and read by `tesseract -l rus+eng` with OMP_THREAD_LIMIT=1, the likeliest pages
// first, two at a time, stopping at the first page with an ISBN. Then the same scans with every
// page of the range recognised ("always OCR"), for the titles they must get alike, and the
// born-digital documents with OCR off.
//
// The scans: PDF (grey, 150 dpi, blank versos of grey noisy paper) and DjVu (bitonal), 30 to 120
// pages, the imprint with the ISBN on page 2, on page 4 after a blank verso, the back cover's
// barcode on the last page, or no ISBN at all; the base holds every book. The born-digital
// documents: manuals of 20 pages of running text, no ISBN. Measure on two CPUs:
//   taskset -c 0,1 build/bin/bench_scanned_books [SCANS=20] [DOCUMENTS=40]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/work_list.h"
#include "book_maker.h"
#include "extract/page_ranges.h"
#include "extract/tool_script.h"
#include "lookup/title_sources.h"
#include "shell/engine.h"
#include "shell/isbn_numbers.h"
#include "shell/text_files.h"
#include "support/temp_dir.h"

using namespace ambrel;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

constexpr int kDpi = 150;
constexpr int kWidth = (595 * kDpi + 71) / 72, kHeight = (842 * kDpi + 71) / 72;  // as pdftoppm rounds

enum class Place { Page2, Page4AfterBlank, BackCover, None };
const char* const kPlaces[] = {"imprint on page 2", "imprint on page 4 after a blank verso", "barcode on the last page",
                               "no ISBN"};

struct Scan {
  std::string file, title, isbn;
  Place place;
  int pages;
};

std::string Running(int k) {
  std::string text = "Chapter " + std::to_string(k) + "\n";
  for (int line = 0; line < 30; ++line)
    text += "Line " + std::to_string(line) + " of a scanned page with its plain running text on it, page " +
            std::to_string(k) + ".\n";
  return text;
}

// What page k of the scan shows (empty: a blank page).
std::string PageOf(const Scan& s, int k) {
  if (k == 1) return "THE BOOK NUMBER " + s.title.substr(s.title.rfind(' ') + 1) + "\nA Novel\n\nMoskva Nauka 2010";
  if (s.place == Place::Page2 && k == 2)
    return "UDK 821.161\nBBK 84\nCopyright 2010 Nauka. All rights reserved.\nISBN " + s.isbn + "\nPrinted in Russia";
  if (s.place == Place::Page4AfterBlank && k == 2) return "";
  if (s.place == Place::Page4AfterBlank && k == 4)
    return "All rights reserved.\nNo part of this book may be reproduced.\nISBN " + s.isbn + "\nPrinted in Russia";
  if (s.place == Place::BackCover && k == s.pages) {
    std::string digits = OtherIsbnForm(s.isbn.substr(0, 1) + s.isbn.substr(2, 4) + s.isbn.substr(7, 4) + s.isbn.substr(12));
    return "A book about everything.\n\nISBN " + s.isbn + "\n" + digits.substr(0, 1) + " " + digits.substr(1, 6) + " " +
           digits.substr(7);
  }
  if (k == 2 || k == s.pages) return "";  // a blank verso, a blank last page
  return Running(k);
}

// A grey page of noisy paper, with specks: a blank verso as a scanner gives it.
samples::GreyImage NoisyBlank(unsigned seed) {
  std::mt19937 random(seed);
  samples::GreyImage page{kWidth, kHeight, std::string(std::size_t{kWidth} * kHeight, '\0')};
  for (char& c : page.samples) {
    int v = 200 + static_cast<int>(random() % 51) - 25;
    if (random() % 500 == 0) v = 40 + static_cast<int>(random() % 80);
    c = static_cast<char>(v);
  }
  return page;
}

// The page's text drawn as a grey scan at kDpi.
samples::GreyImage Drawn(const std::string& text, const test::TempDir& dir) {
  samples::MakeTextPdf(dir.file("one.pdf"), 1, [&](int) { return text; });
  samples::Shell("pdftoppm -gray -r " + std::to_string(kDpi) + " -singlefile " + ShellQuote(dir.file("one.pdf")) + " " +
                 ShellQuote(dir.file("one")));
  const std::string pgm = ReadFileBytes(dir.file("one.pgm"));
  std::size_t at = 0;
  std::vector<std::string> fields;  // "P5", the width, the height, 255
  while (fields.size() < 4) {
    while (at < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
    const std::size_t start = at;
    while (at < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
    fields.push_back(pgm.substr(start, at - start));
  }
  return {std::atoi(fields[1].c_str()), std::atoi(fields[2].c_str()), pgm.substr(at + 1)};
}

// The pages the batch looks at with its defaults (the first 5, the last 4).
std::vector<int> Range(int pages) {
  int first = 5, last = 3;
  ClampPages(pages, first, last);
  return OcrPages(first, last, pages);
}

void MakeScan(const Scan& s, const test::TempDir& dir) {
  const std::vector<int> range = Range(s.pages);
  if (s.file.ends_with(".pdf")) {
    // Pages outside the range are never rendered: a small blank picture each keeps the file small.
    std::vector<samples::GreyImage> pages;
    for (int k = 1; k <= s.pages; ++k) {
      if (std::find(range.begin(), range.end(), k) == range.end()) {
        pages.push_back({8, 8, std::string(64, '\xF0')});
        continue;
      }
      const std::string text = PageOf(s, k);
      pages.push_back(text.empty() ? NoisyBlank(static_cast<unsigned>(k * 7919 + s.pages)) : Drawn(text, dir));
    }
    samples::MakeImagePdf(s.file, pages, 595, 842);
    return;
  }
  // DjVu: bitonal pages, those outside the range one small white page over and over.
  std::string bundle = "djvm -c " + ShellQuote(s.file);
  samples::Shell("printf 'P4\\n8 8\\n' > " + ShellQuote(dir.file("white.pbm")) + " && head -c 8 /dev/zero >> " +
                 ShellQuote(dir.file("white.pbm")) + " && cjb2 " + ShellQuote(dir.file("white.pbm")) + " " +
                 ShellQuote(dir.file("white.djvu")));
  for (int k = 1; k <= s.pages; ++k) {
    const std::string page = dir.file("p" + std::to_string(10000 + k) + ".djvu");
    if (std::find(range.begin(), range.end(), k) == range.end()) {
      fs::copy_file(dir.file("white.djvu"), page, fs::copy_options::overwrite_existing);
    } else {
      samples::MakeTextPdf(dir.file("one.pdf"), 1, [&](int) { return PageOf(s, k); });
      samples::Shell("pdftoppm -mono -r " + std::to_string(kDpi) + " -singlefile " + ShellQuote(dir.file("one.pdf")) +
                     " " + ShellQuote(dir.file("one")) + " && cjb2 -dpi " + std::to_string(kDpi) + " " +
                     ShellQuote(dir.file("one.pbm")) + " " + ShellQuote(page));
    }
    bundle += " " + ShellQuote(page);
  }
  samples::Shell(bundle);
}

// The careful loop over one scan: its range pages the likeliest first, two at a time, rendered
// as the batch renders them, until a page's text holds an ISBN.
std::string LoopScript(const Scan& s, const std::string& work) {
  const std::vector<int> order = IsbnPagesFirst(Range(s.pages), s.pages);
  std::string script = "cd " + ShellQuote(work) + "\nrender() {\n";
  script += s.file.ends_with(".pdf")
                ? "  pdftoppm -r 300 -gray -f $1 -l $1 -singlefile " + ShellQuote(s.file) + " p$1\n"
                : "  ddjvu -format=pgm -scale=300 -page=$1 " + ShellQuote(s.file) + " p$1.pgm\n";
  script += "}\nread_page() { render $1 && OMP_THREAD_LIMIT=1 tesseract p$1.pgm p$1 -l rus+eng >/dev/null 2>&1; }\n";
  for (std::size_t i = 0; i < order.size(); i += 2) {
    const std::string a = std::to_string(order[i]);
    if (i + 1 < order.size()) {
      const std::string b = std::to_string(order[i + 1]);
      script += "read_page " + a + " & read_page " + b + "; wait\n";
      script += "grep -qi isbn p" + a + ".txt p" + b + ".txt && exit 0\n";
    } else {
      script += "read_page " + a + "\ngrep -qi isbn p" + a + ".txt && exit 0\n";
    }
  }
  return script + "exit 0\n";
}

struct RunResult {
  double seconds = 0;
  std::map<std::string, std::string> titles;  // book -> its first title line
};

RunResult RunBatchOver(const std::string& books, const std::string& base, const test::TempDir& home,
                       const std::function<void(Settings&)>& set) {
  for (const auto& e : fs::directory_iterator(books)) {
    const std::string name = e.path().filename().string();
    if (!name.ends_with(".pdf") && !name.ends_with(".djvu")) fs::remove(e.path());
  }
  QuietHooks hooks;
  Engine engine(home.path(), hooks);
  Settings& s = engine.settings();
  s.setText("EditDir", books);
  s.setText("EditNBazaISBN", base);
  s.setNumber("RGroupSetFAtt", 1);
  set(s);
  TitleSources sources;
  if (!base.empty() && !LoadBaseFromSettings(engine, sources)) std::exit(1);
  RebuildFileList(engine);
  RunResult r;
  const auto start = Clock::now();
  {
    BookPipelines pipelines(engine);
    RunBatch(engine, sources, pipelines);
  }
  r.seconds = Seconds(start);
  for (const auto& e : fs::directory_iterator(books)) {
    const std::string name = e.path().string();
    if (!name.ends_with(".NameBook")) continue;
    const std::vector<std::string> lines = SplitTextLines(LoadTextRetry(name));
    r.titles[name.substr(0, name.size() - 9)] = lines.empty() ? "" : lines.front();
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int scans = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int documents = argc > 2 ? std::max(0, std::atoi(argv[2])) : 40;
  test::TempDir dir, scratch, home;

  const std::string books = dir.file("scans"), manuals = dir.file("manuals");
  fs::create_directories(books);
  fs::create_directories(manuals);

  std::vector<Scan> collection;
  std::string base;
  for (int i = 0; i < scans; ++i) {
    Scan s;
    s.place = static_cast<Place>(i % 4);
    s.pages = i % 5 == 4 ? 120 : 30 + (i * 7) % 30;
    std::string nine = "5" + std::to_string(20000000 + 7919L * i);
    char check = 'X';
    for (char c = '0'; c <= '9'; ++c) {
      if (IsIsbn10(nine + c)) check = c;
    }
    const std::string ten = nine + check;
    s.isbn = ten.substr(0, 1) + "-" + ten.substr(1, 4) + "-" + ten.substr(5, 4) + "-" + ten.substr(9);
    s.title = "Book " + std::to_string(i);
    s.file = books + "/" + std::to_string(i) + (i % 2 == 0 ? ".pdf" : ".djvu");
    base += ten + ";" + s.title + ";Author " + std::to_string(i) + ";2010;" + std::to_string(s.pages) + ";" + s.isbn + "\r\n";
    MakeScan(s, scratch);
    collection.push_back(s);
  }
  WriteFileAtomically(dir.file("base.txt"), base);
  for (int i = 0; i < documents; ++i)
    samples::MakeTextPdf(manuals + "/manual" + std::to_string(i) + ".pdf", 20,
                         [](int k) { return k == 2 ? std::string() : Running(k); });

  if (const char* keep = std::getenv("AMBREL_BENCH_KEEP")) {
    fs::remove_all(keep);
    fs::copy(books, keep);
  }
  // The careful loop, one book after another.
  double loop = 0;
  for (const Scan& s : collection) {
    const std::string work = scratch.file("loop");
    fs::remove_all(work);
    fs::create_directories(work);
    WriteFileAtomically(work + "/loop.sh", LoopScript(s, work));
    const auto start = Clock::now();
    samples::Shell("sh " + ShellQuote(work + "/loop.sh"));
    loop += Seconds(start);
  }

  const RunResult batch = RunBatchOver(books, dir.file("base.txt"), home, [](Settings&) {});
  const RunResult full = RunBatchOver(books, dir.file("base.txt"), home, [](Settings& s) { s.setChecked("CBoxUseOCRAll", true); });
  const RunResult digital = RunBatchOver(manuals, "", home, [](Settings&) {});
  const RunResult noOcr = RunBatchOver(manuals, "", home, [](Settings& s) { s.setChecked("CBoxUseOCR", false); });

  int own = 0, lost = 0, wrong = 0;
  std::map<int, int> ownByPlace;
  for (const Scan& s : collection) {
    const auto got = batch.titles.find(s.file);
    const auto all = full.titles.find(s.file);
    const bool has = got != batch.titles.end(), had = all != full.titles.end();
    if (has && got->second.find(" " + s.title + " ") == std::string::npos) ++wrong;
    if (has && s.place != Place::None && got->second.find(" " + s.title + " ") != std::string::npos) {
      ++own;
      ++ownByPlace[static_cast<int>(s.place)];
    }
    if (had && (!has || got->second != all->second)) ++lost;
  }
  std::printf("%d scans (PDF and DjVu, 30 to 120 pages), %d born-digital documents of 20 pages\n", scans, documents);
  for (int p = 0; p < 4; ++p) {
    int count = 0;
    for (const Scan& s : collection) count += static_cast<int>(s.place) == p;
    std::printf("  %-40s %d books, titled %d\n", kPlaces[p], count, ownByPlace[p]);
  }
  std::printf("scans: batch %.1f s (%.2f s a book), careful loop %.1f s (%.2f s a book): %.2fx (target <= 1.2)\n",
              batch.seconds, batch.seconds / scans, loop, loop / scans, batch.seconds / loop);
  std::printf("scans with every page of the range recognised: %.1f s (%.2f s a book)\n", full.seconds,
              full.seconds / scans);
  std::printf("titled %d, against every page recognised: lost %d, wrong %d (target: 0 and 0)\n", own, lost, wrong);
  if (documents > 0)
    std::printf("born-digital documents: batch %.2f s, with OCR off %.2f s: %.2fx (target <= 1.2)\n", digital.seconds,
                noOcr.seconds, noOcr.seconds > 0 ? digital.seconds / noOcr.seconds : 0.0);
  return lost == 0 && wrong == 0 ? 0 : 1;
}
