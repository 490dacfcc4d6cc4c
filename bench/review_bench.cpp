// The review over BOOKS books whose titles their words found (default 100): scans of two pages at
// 300 dpi (A4, grey, as a scanner writes them: ten different ones, each under several names),
// reviewed one after another with Space as a user would, after looking at each book for LOOK
// milliseconds (default 300; the next book's page is drawn meanwhile). Prints the time to the
// first page and, from each key to the next book's page shown, the median, the 90th percentile and
// the worst, and the longest turn of the event loop. Needs a display or QT_QPA_PLATFORM=offscreen
// (set when neither is there).
//   build/bin/bench_review [BOOKS=100] [LOOK_MS=300]
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "book_maker.h"
#include "gui/main_window.h"
#include "gui/review_view.h"
#include "shell/book_outcome.h"
#include "shell/engine.h"
#include "support/temp_dir.h"

namespace {

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

double Ms(qint64 ns) { return static_cast<double>(ns) / 1e6; }

// A page of a scan: lines of dark strokes on grey paper, a little noise, as text looks from afar.
ambrel::samples::GreyImage ScanPage(int seed) {
  ambrel::samples::GreyImage page{2480, 3508, std::string(2480u * 3508u, '\xE8')};
  unsigned state = 12345u + static_cast<unsigned>(seed) * 7919u;
  for (int y = 300; y < 3200; y += 60) {
    for (int x = 250; x < 2230; ++x) {
      state = state * 1103515245u + 12345u;
      if ((state >> 16) % 7 == 0) continue;  // the gaps between words
      for (int dy = 0; dy < 28; ++dy)
        page.samples[static_cast<std::size_t>(y + dy) * 2480 + x] = static_cast<char>(40 + (state >> 24) % 40);
    }
  }
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  const int books = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  const int lookMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 300;
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  ambrel::test::TempDir home, dir;
  const std::string folder = dir.path() + "books";
  std::filesystem::create_directories(folder);
  const int distinct = std::min(books, 10);
  for (int i = 0; i < distinct; ++i)
    ambrel::samples::MakeImagePdf(dir.file("scan" + std::to_string(i) + ".pdf"), {ScanPage(2 * i), ScanPage(2 * i + 1)},
                                  595, 842);
  const ambrel::OutcomeFile outcomes(home.file("Outcomes.tsv"));
  for (int i = 0; i < books; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/book %04d.pdf", i);
    const std::string book = folder + name;
    if (link(dir.file("scan" + std::to_string(i % distinct) + ".pdf").c_str(), book.c_str()) != 0) return 1;
    Write(book + ".info", "Pages:          2\r\n");
    Write(book + ".txt", "Title page\fImprint\f");
    Write(book + ".NameBook", "Author A. A Title 1990.\r\n");
    if (!outcomes.Append({book, ambrel::BookState::Matched, "title, authors, year on the title page"})) return 1;
  }

  MainWindow form(home.path());
  form.show();
  form.findChild<QLineEdit*>("EditDir")->setText(QString::fromStdString(folder));
  form.GroupBoxLBFilesClick();
  form.waitForRun();
  // The longest the window waits between two turns of its event loop.
  qint64 longest = 0;
  QElapsedTimer beat;
  beat.start();
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, beat.restart()); });
  ticker.start(5);
  QElapsedTimer clock;
  clock.start();
  form.openReview();
  ReviewPage& review = *form.reviewPage();
  const auto shown = [&] {
    while (!review.pictureShown()) {
      app.processEvents(QEventLoop::AllEvents, 5);
      if (clock.elapsed() > 60000) {
        std::fprintf(stderr, "no page shown after a minute: %s\n",
                     form.findChild<QLabel*>("LabelReviewPicture")->text().toLocal8Bit().constData());
        std::exit(1);
      }
    }
    return clock.nsecsElapsed();
  };
  const double first = Ms(shown());
  std::vector<double> keys;
  for (int i = 1; i < books; ++i) {
    QElapsedTimer looking;
    looking.start();
    while (looking.elapsed() < lookMs) app.processEvents(QEventLoop::AllEvents, 5);
    clock.restart();
    review.next();
    keys.push_back(Ms(shown()));
  }
  ticker.stop();
  std::sort(keys.begin(), keys.end());
  const auto at = [&](double q) { return keys.empty() ? 0.0 : keys[static_cast<std::size_t>(q * (keys.size() - 1))]; };
  std::printf(
      "%d books, %d ms at each: first page %.1f ms; key to the next book's page: median %.2f ms, 90%% %.2f ms, "
      "worst %.2f ms; longest turn of the event loop %lld ms\n",
      books, lookMs, first, at(0.5), at(0.9), keys.empty() ? 0.0 : keys.back(), static_cast<long long>(longest));
  return 0;
}
