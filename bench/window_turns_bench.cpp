// How long the window's event loop waits at worst while a long run goes on its own thread: a
// batch of BOOKS text PDFs (default 1,000; OCR off, the books at once the machine's default), a
// load of a generated base of RECORDS records (default 5,000,000) and the title index built over
// it. A timer of 5 ms is the window's pulse: printed for each run are its time, the longest gap
// between two ticks (the longest turn of the event loop, 5 ms when nothing held it), the gaps
// over 100 ms, and how many calls of the run were shown. Needs a display or QT_QPA_PLATFORM=offscreen
// (set when neither is there).
//   build/bin/bench_window_turns [BOOKS=1000] [RECORDS=5000000] [FOLDER]
// FOLDER keeps the generated books and base between runs (default: a temporary folder).
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "book_maker.h"
#include "gui/main_window.h"
#include "lookup/title_index.h"
#include "shell/engine.h"
#include "support/temp_dir.h"

namespace {

// A base of `records` lines, "ISBN;title;authors;year;pages;", titles of three to six words of a
// generated vocabulary, written once.
void WriteBase(const std::string& path, long records) {
  if (std::filesystem::exists(path)) return;
  const char* syllables[] = {"ka", "ro", "mi", "te", "lu", "sa", "no", "vi", "de", "po", "ra", "gu"};
  unsigned state = 2027;
  auto next = [&] { return (state = state * 1103515245u + 12345u) >> 8; };
  auto word = [&] {
    std::string w;
    for (unsigned n = 2 + next() % 3; n > 0; --n) w += syllables[next() % 12];
    return w;
  };
  std::ofstream out(path + ".part", std::ios::binary);
  std::string line;
  for (long i = 0; i < records; ++i) {
    line = std::to_string(9780000000000LL + i) + ";";
    for (unsigned n = 3 + next() % 4; n > 0; --n) line += word() + (n > 1 ? " " : "");
    line += ";" + word() + " " + word().substr(0, 1) + ".;" + std::to_string(1950 + next() % 70) + ";" +
            std::to_string(100 + next() % 600) + ";\r\n";
    out << line;
  }
  out.close();
  std::filesystem::rename(path + ".part", path);
}

// The window's pulse while `start` runs, until the run ends.
void Measure(const char* what, MainWindow& form, const std::function<void()>& start) {
  QElapsedTimer clock, sinceTick;
  qint64 longest = 0;
  int over = 0;
  QTimer pulse;
  QObject::connect(&pulse, &QTimer::timeout, [&] {
    const qint64 gap = sinceTick.restart();
    longest = std::max(longest, gap);
    over += gap > 100;
  });
  const int logLines = form.findChild<QPlainTextEdit*>("MLog")->blockCount();
  clock.start();
  sinceTick.start();
  pulse.start(5);
  start();
  form.waitForRun(-1);
  pulse.stop();
  std::printf("%-22s %8.2f s   longest turn %4lld ms   turns over 100 ms: %d   log lines %d\n", what,
              static_cast<double>(clock.elapsed()) / 1000.0, static_cast<long long>(longest), over,
              form.findChild<QPlainTextEdit*>("MLog")->blockCount() - logLines);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int books = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const long records = argc > 2 ? std::max(1L, std::atol(argv[2])) : 5000000L;
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ambrel::test::TempDir home, temp;
  const std::string folder = argc > 3 ? std::string(argv[3]) : temp.path();
  const std::string shelf = folder + "/books-" + std::to_string(books);
  if (!std::filesystem::exists(shelf)) {
    std::filesystem::create_directories(shelf + ".part");
    for (int i = 0; i < books; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/book %05d.pdf", i);
      ambrel::samples::MakeTextPdf(shelf + ".part" + name, 2, [i](int page) {
        return page == 1 ? "ISBN 978-5-17-" + std::to_string(100000 + i % 900000) + "-0" : std::string("text");
      });
    }
    std::filesystem::rename(shelf + ".part", shelf);
  }
  const std::string base = folder + "/base-" + std::to_string(records) + ".txt";
  WriteBase(base, records);
  std::filesystem::remove(ambrel::TitleIndexPath(base));  // the index is built anew each run

  MainWindow form(home.path());
  form.show();
  form.findChild<QCheckBox*>("CBoxUseOCR")->setChecked(false);
  form.findChild<QLineEdit*>("EditDir")->setText(QString::fromStdString(shelf));
  form.findChild<QLineEdit*>("EditNBazaISBN")->setText(QString::fromStdString(base));
  std::printf("%d books, %ld records, %d books at once\n", books, records,
              form.findChild<QSpinBox*>("SpinEditBooksAtOnce")->value());
  Measure("list", form, [&] { form.GroupBoxLBFilesClick(); });
  Measure("batch", form, [&] { form.ButtonStartClick(); });
  Measure("base load", form, [&] { form.ButtonLoadInMemISBNClick(); });
  Measure("title index", form, [&] { form.ButtonIndexTitlesClick(); });
  return 0;
}
