#include "ocr/exchange_ocr.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/work_list.h"
#include "book_maker.h"
#include "extract/page_ranges.h"
#include "extract/tool_script.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "ocr/folder_claim.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "shell/work_folder.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using Clock = std::chrono::steady_clock;

TEST(OcrPages, TheRangesOfFirstAndLastPages) {
  auto range = [](int from, int to) {
    std::vector<int> v;
    for (int n = from; n <= to; ++n) v.push_back(n);
    return v;
  };
  auto join = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    int first, last, pages;
    std::vector<int> sent;
  };
  const Case cases[] = {
      {5, 3, 100, join(range(1, 5), range(97, 100))},
      {5, 3, 8, join(range(1, 5), range(5, 8))},  // page 5 twice
      {2, 2, 5, join(range(1, 2), range(3, 5))},  // 5 pages: the pipeline made 5/3 into 2/2
      {0, 0, 1, {1}},                             // 1 page: 0/0, and the last-pages count 0 again
      {0, 0, 40, range(1, 40)},
      {5, 0, 100, join(range(1, 5), {100})},
      {0, 3, 100, range(97, 100)},
  };
  for (const auto& c : cases) {
    int first = c.first, last = c.last;
    ClampPages(c.pages, first, last);
    EXPECT_EQ(OcrPages(first, last, c.pages), c.sent) << c.first << "/" << c.last << " of " << c.pages;
  }
}

std::string RhashTth(const std::string& book) {
  const std::string out = book + ".direct";
  samples::Shell("rhash --printf '%T' " + ShellQuote(book) + " > " + ShellQuote(out));
  return ReadFileBytes(out);
}

// Hooks that let a test act when a status is shown.
class ActingHooks : public test::RecordingHooks {
 public:
  void showStatus(std::string_view text) override {
    RecordingHooks::showStatus(text);
    if (onStatus) onStatus(std::string(text));
  }
  std::function<void(const std::string&)> onStatus;
};

class ExchangeOcrTest : public ::testing::Test {
 protected:
  ExchangeOcrTest() : engine_(home_.path(), hooks_), work_(home_.path()) {
    engine_.settings().setText("EditDirExchCuneiForm", exchange());
    std::filesystem::create_directories(exchange());
  }
  std::string exchange() const { return home_.path() + "exchange-here"; }
  std::string book(const std::string& name) const { return books_.path() + name; }
  OcrRequest request(const std::string& path, int first, int last, int pages, int wait, int naming) const {
    OcrRequest r;
    r.book = path;
    r.textPath = path + ".txt";
    r.exchangeFolder = exchange();
    r.resolution = "150";
    r.first = first;
    r.last = last;
    r.pages = pages;
    r.ocrWaitSeconds = wait;
    r.naming = naming;
    return r;
  }
  std::set<std::string> images() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(exchange())) {
      if (e.path().extension() == ".jpg") names.insert(e.path().filename().string());
    }
    return names;
  }

  test::TempDir home_, books_;
  ActingHooks hooks_;
  Engine engine_;
  WorkFolder work_;
};

TEST_F(ExchangeOcrTest, ThePagesHandedOverAreTheChosenOnesNamedByCounterOrHash) {
  const std::string pdf = book("eight.pdf");
  samples::MakeTextPdf(pdf, 8, [](int k) { return "page " + std::to_string(k); });
  std::set<std::string> handed;
  hooks_.onStatus = [&](const std::string& status) {
    if (status.starts_with("Расп. стр. ")) handed.merge(images());
  };
  ExchangeOcr ocr(engine_, work_, false);

  engine_.ResetTempNumber();
  OcrRequest all = request(pdf, 5, 3, 8, 0, 0);
  all.pagesAtOnce = 9;  // every page in hand before the first wait ends
  EXPECT_FALSE(ocr.OcrTextLayerFromPdf(all));
  ASSERT_EQ(handed.size(), 8u) << "pages 1-5 and 5-8: page 5 goes once";
  EXPECT_EQ(*handed.begin(), "temp0000001-" + work_.id() + ".jpg");
  EXPECT_TRUE(std::filesystem::is_empty(exchange())) << "pages nobody recognised are cleared away";

  handed.clear();
  all.naming = 1;
  EXPECT_FALSE(ocr.OcrTextLayerFromPdf(all));
  const std::string tth = RhashTth(pdf);
  std::set<std::string> expected;
  for (int n = 1; n <= 8; ++n) expected.insert(tth + "_000" + std::to_string(n) + ".jpg");
  EXPECT_EQ(handed, expected);
  EXPECT_EQ(LoadTextRetry(pdf + ".tth"), tth + "\r\n") << "the hash satellite";
  EXPECT_TRUE(std::filesystem::is_empty(exchange()));
}

TEST_F(ExchangeOcrTest, WithoutAWorkerThePagesInHandWaitAndTheTextSatelliteIsGone) {
  const std::string djvu = book("blank.djvu");
  samples::MakeTextDjvu(djvu, 2, [](int) { return std::string(); });
  test::WriteBytes(djvu + ".txt", "the text layer's text\r\n");
  ExchangeOcr ocr(engine_, work_, false);
  EXPECT_FALSE(ocr.OcrTextLayerFromDjvu(request(djvu, 1, 0, 2, 1, 0)));
  EXPECT_FALSE(FileExists(djvu + ".txt"));
  const auto& s = hooks_.statuses;
  // Pages 1 and 2 were in hand together, waited for from the first.
  EXPECT_NE(std::find(s.begin(), s.end(), "Расп. стр. 2 " + djvu), s.end());
  EXPECT_NE(std::find(s.begin(), s.end(), "0 сек. жду стр.1 в " + djvu), s.end());
  EXPECT_EQ(s.front(), "Распознавание страниц: " + djvu) << "what is being done, not a routine's name";
  EXPECT_EQ(s.back(), "") << "the status is cleared at the end";
  EXPECT_TRUE(std::filesystem::is_empty(exchange())) << "the pages of a time-out are cleared away";
}

// A page handed over whose text never comes (the worker busy with other books past the wait):
// the book's text is not made without it, and the book fails naming the page.
TEST_F(ExchangeOcrTest, APageWhoseTextNeverComesFailsTheBookWithItsNumber) {
  const std::string pdf = book("three.pdf");
  samples::MakeTextPdf(pdf, 3, [](int k) { return "page " + std::to_string(k); });
  const std::string tth = RhashTth(pdf);
  hooks_.onStatus = [&](const std::string& status) {
    for (const int n : {1, 3})
      if (status == "Расп. стр. " + std::to_string(n) + " " + pdf)
        test::WriteBytes(exchange() + "/" + tth + "_000" + std::to_string(n) + ".txt", "text\r\n");
  };
  engine_.bookTrouble.clear();
  ExchangeOcr ocr(engine_, work_, false);
  EXPECT_FALSE(ocr.OcrTextLayerFromPdf(request(pdf, 3, 0, 3, 1, 1)));
  EXPECT_FALSE(FileExists(pdf + ".txt")) << "no text without its second page";
  EXPECT_EQ(engine_.bookTrouble.reason, "стр. 2 не распознана за 1 с");
  const auto log = hooks_.logLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Ошибка, нет текста распознанной стр.2 через 1 с: " + pdf), log.end());
  EXPECT_TRUE(std::filesystem::is_empty(exchange()));
}

// A DjVu scan cut short: the renderer's own words name the failure, not only "no text".
TEST_F(ExchangeOcrTest, ARenderThatFailsNamesTheRenderersError) {
  const std::string whole = book("whole.djvu"), djvu = book("cut.djvu");
  samples::MakeScannedDjvu(whole, 2, [](int k) { return "scanned page " + std::to_string(k); });
  const std::string bytes = ReadFileBytes(whole);
  test::WriteBytes(djvu, bytes.substr(0, bytes.size() * 6 / 10));
  engine_.bookTrouble.clear();
  ExchangeOcr ocr(engine_, work_, false);
  EXPECT_FALSE(ocr.OcrTextLayerFromDjvu(request(djvu, 2, 0, 2, 1, 0)));
  const std::string reason = engine_.bookTrouble.text("распознавание не дало текста");
  EXPECT_NE(reason.find("(ddjvu: "), std::string::npos) << reason;
  EXPECT_NE(reason.find("End Of File"), std::string::npos) << reason;
}

TEST_F(ExchangeOcrTest, StopDuringAWaitKeepsTheTextCollectedSoFar) {
  const std::string pdf = book("three.pdf");
  samples::MakeTextPdf(pdf, 3, [](int k) { return "page " + std::to_string(k); });
  const std::string tth = RhashTth(pdf);
  hooks_.onStatus = [&](const std::string& status) {
    // The worker of this test: page 1 is recognised as soon as it is handed over.
    if (status == "Расп. стр. 1 " + pdf) test::WriteBytes(exchange() + "/" + tth + "_0001.txt", "ISBN 5-02-033164-9\r\n");
    if (status.find("сек. жду стр.2") != std::string::npos) engine_.StopFlag = true;
  };
  ExchangeOcr ocr(engine_, work_, false);
  EXPECT_TRUE(ocr.OcrTextLayerFromPdf(request(pdf, 1, 1, 3, 60, 1)));
  EXPECT_EQ(LoadTextRetry(pdf + ".txt"), "ISBN 5-02-033164-9\r\n\r\n");
  for (const auto& status : hooks_.statuses) EXPECT_EQ(status.find("жду стр.3"), std::string::npos) << status;
  EXPECT_FALSE(FileExists(exchange() + "/" + tth + "_0001.txt")) << "a text taken is deleted";
  EXPECT_TRUE(std::filesystem::is_empty(exchange())) << "the pages of a stopped book are cleared away";
}

// A worker of the tests: every page image that appears in the folder (hash names) gets its text,
// page `slow` only after `delay`; the pages in the order their texts were written.
class TestWorker {
 public:
  TestWorker(std::string folder, std::string tth, std::function<std::string(int)> text, int slow = 0,
             std::chrono::milliseconds delay = {})
      : thread_([=, this] {
          std::set<int> done;
          std::map<int, Clock::time_point> seen;
          while (!end_) {
            for (int n = 1; n <= 20; ++n) {
              const std::string base = folder + "/" + tth + "_" + (n < 10 ? "000" : "00") + std::to_string(n);
              if (done.contains(n) || !FileExists(base + ".jpg")) continue;
              seen.emplace(n, Clock::now());
              if (n == slow && Clock::now() - seen[n] < delay) continue;
              // Whole or not at all, as the worker renames its text into place.
              test::WriteBytes(base + ".part", text(n));
              std::filesystem::rename(base + ".part", base + ".txt");
              done.insert(n);
              const std::lock_guard lock(mutex_);
              order_.push_back(n);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~TestWorker() {
    end_ = true;
    thread_.join();
  }
  std::vector<int> order() {
    const std::lock_guard lock(mutex_);
    return order_;
  }

 private:
  std::atomic<bool> end_{false};
  std::mutex mutex_;
  std::vector<int> order_;
  std::thread thread_;
};

// The likeliest pages first, two at a time, until the caller is sure: ".txt" holds the pages read,
// in their own order, and no page after the sure one is rendered.
TEST_F(ExchangeOcrTest, RecognitionEndsAtThePageThatMakesTheTitleSure) {
  const std::string pdf = book("scan.pdf");
  samples::MakeTextPdf(pdf, 8, [](int k) { return "page " + std::to_string(k); });
  const std::string tth = RhashTth(pdf);
  const auto pageText = [](int n) { return n == 4 ? "ISBN 5-02-033164-9\r\n" : "page " + std::to_string(n) + "\r\n"; };
  auto worker = std::make_unique<TestWorker>(exchange(), tth, pageText);
  OcrRequest r = request(pdf, 5, 3, 8, 20, 1);
  r.order = {2, 4, 8, 3, 1, 5, 7, 6};
  r.layerPages = {{6, "the text layer's page 6\r\n"}};
  std::vector<std::string> asked;
  r.enough = [&](const std::string& text) {
    asked.push_back(text);
    return text.find("ISBN") != std::string::npos;
  };
  ExchangeOcr ocr(engine_, work_, false);
  EXPECT_TRUE(ocr.OcrTextLayerFromPdf(r));
  // The pages taken, in the range's order: page 4 and the layer's page 6, and of the others in hand
  // with them (2 and 8) those whose text had come by then.
  const std::string text = LoadTextRetry(pdf + ".txt");
  std::string expected;
  for (const std::string page : {"page 2", "ISBN 5-02-033164-9", "the text layer's page 6", "page 8"}) {
    const bool must = page.starts_with("ISBN") || page.starts_with("the");
    if (must || text.find(page + "\r\n") != std::string::npos) expected += page + "\r\n\r\n";
  }
  EXPECT_EQ(text, expected);
  std::set<std::string> rendered;
  for (const std::string& status : hooks_.statuses)
    if (status.starts_with("Расп. стр. ")) rendered.insert(status.substr(0, status.find(' ', std::strlen("Расп. стр. "))));
  // Two in hand: page 8 may have followed page 2 before page 4 came; none after.
  const std::set<std::string> two{"Расп. стр. 2", "Расп. стр. 4"}, three{"Расп. стр. 2", "Расп. стр. 4", "Расп. стр. 8"};
  EXPECT_TRUE(rendered == two || rendered == three) << rendered.size();
  EXPECT_TRUE(std::filesystem::is_empty(exchange()));

  // Never sure: every page but the layer's, the whole text in the range's order.
  std::filesystem::remove(pdf + ".txt");
  worker = std::make_unique<TestWorker>(exchange(), tth, pageText);
  r.enough = [](const std::string&) { return false; };
  EXPECT_TRUE(ocr.OcrTextLayerFromPdf(r));
  std::string whole;
  for (const int n : {1, 2, 3, 4, 5, 5, 6, 7, 8}) {
    whole += n == 6 ? std::string("the text layer's page 6") : n == 4 ? std::string("ISBN 5-02-033164-9") : "page " + std::to_string(n);
    whole += "\r\n\r\n";
  }
  EXPECT_EQ(LoadTextRetry(pdf + ".txt"), whole) << "page 5 stands in both ranges";
}

// A page that takes long holds no other: the pages after it are handed over and taken meanwhile.
TEST_F(ExchangeOcrTest, ASlowPageHoldsNoOther) {
  const std::string pdf = book("five.pdf");
  samples::MakeTextPdf(pdf, 5, [](int k) { return "page " + std::to_string(k); });
  const std::string tth = RhashTth(pdf);
  TestWorker worker(exchange(), tth, [](int n) { return "page " + std::to_string(n) + "\r\n"; }, 3,
                    std::chrono::milliseconds(4000));  // past the renders of the others, under the sanitizers too
  OcrRequest r = request(pdf, 5, 0, 5, 20, 1);
  r.order = {3, 1, 2, 4, 5};
  ExchangeOcr ocr(engine_, work_, false);
  EXPECT_TRUE(ocr.OcrTextLayerFromPdf(r));
  EXPECT_EQ(worker.order(), (std::vector<int>{1, 2, 4, 5, 3}));
  EXPECT_EQ(LoadTextRetry(pdf + ".txt"),
            "page 1\r\n\r\npage 2\r\n\r\npage 3\r\n\r\npage 4\r\n\r\npage 5\r\n\r\npage 5\r\n\r\n")
      << "in the range's order (page 5 ends both ranges)";
}

// A worker killed on a page leaves its claim: the next run clears the claims of pages that are
// gone and no living worker holds; a claim held, or on a page still there, stays.
TEST_F(ExchangeOcrTest, ClaimsOfPagesThatAreGoneAreClearedByTheNextRun) {
  test::WriteBytes(exchange() + "/temp0000007-dead.claim", "a killed worker's\n");
  const std::optional<FolderClaim> held = FolderClaim::Take(exchange() + "/temp0000008-live.claim");
  ASSERT_TRUE(held);
  test::WriteBytes(exchange() + "/temp0000009-there.claim", "");
  test::WriteBytes(exchange() + "/temp0000009-there.jpg", "a page still to be recognised");
  const std::string pdf = book("one.pdf");
  samples::MakeTextPdf(pdf, 1, [](int) { return "page"; });
  ExchangeOcr ocr(engine_, work_, false);
  EXPECT_FALSE(ocr.OcrTextLayerFromPdf(request(pdf, 1, 0, 1, 0, 0)));
  EXPECT_FALSE(FileExists(exchange() + "/temp0000007-dead.claim"));
  EXPECT_TRUE(FileExists(exchange() + "/temp0000008-live.claim")) << "a living worker's";
  EXPECT_TRUE(FileExists(exchange() + "/temp0000009-there.claim")) << "its page is there: a worker takes it over";
}

// Ctrl+C while a page is rendered: the render is killed half-written, and the book ends as
// stopped (nothing handed over, nothing left), never with an error of the picture reader.
TEST_F(ExchangeOcrTest, StopDuringARenderLeavesNoPageAndNoError) {
  const std::string pdf = book("one.pdf");
  samples::MakeTextPdf(pdf, 1, [](int) { return "page"; });
  test::TempDir tools;
  // A pdftoppm that writes the start of a page and then takes its time.
  const std::string fake = tools.file("pdftoppm");
  test::WriteBytes(fake,
                   "#!/bin/sh\nfor a; do last=$a; done\nprintf 'P6\\n600 800\\n255\\nxyz' > \"$last.ppm\"\nsleep 30\n");
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  const std::string render = work_.file("temp-000001.ppm");
  std::thread stopper([&] {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!FileExists(render) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    engine_.StopFlag = true;
  });
  OcrRequest r = request(pdf, 1, 0, 1, 60, 0);
  r.toolFolder = tools.path();
  ExchangeOcr ocr(engine_, work_, false);
  bool recognised = true;
  EXPECT_NO_THROW(recognised = ocr.OcrTextLayerFromPdf(r));
  stopper.join();
  EXPECT_FALSE(recognised);
  EXPECT_FALSE(FileExists(render)) << "the cut render is deleted";
  EXPECT_TRUE(std::filesystem::is_empty(exchange())) << "nothing handed over";
}

// Whatever is planted under the names the batch makes or reads in the exchange folder, nothing
// outside it is written or read, and a page text larger than any page gives nothing.
TEST_F(ExchangeOcrTest, LinksPlantedInTheExchangeFolderReachNothingOutside) {
  const std::string pdf = book("four.pdf");
  samples::MakeTextPdf(pdf, 4, [](int k) { return "page " + std::to_string(k); });
  const std::string tth = RhashTth(pdf);
  test::TempDir outside;
  const std::string victim = outside.file("victim"), secret = outside.file("secret.txt");
  test::WriteBytes(victim, "the user's file");
  test::WriteBytes(secret, "ISBN 978-5-17-012345-2 a file that is not the page's\r\n");
  auto plant = [&](const std::string& name, const std::string& target) {
    std::filesystem::create_symlink(target, exchange() + "/" + name);
  };
  auto page = [&](int n) { return tth + "_000" + std::to_string(n); };
  plant(page(1) + ".jpgtemp", victim);
  plant(page(2) + ".jpg", outside.file("made-through-the-image"));
  plant(tth + ".ocrbook", outside.file("made-through-the-claim"));
  plant(std::string(kWorkerLockName), outside.file("made-through-the-lock"));
  // The worker of this test answers page 2 with a link to another file and page 3 with a text
  // of two megabytes; pages 1 (its image written under a name nobody could plant) and 4 are read
  // as they should be.
  hooks_.onStatus = [&](const std::string& status) {
    const std::string folder = exchange() + "/";
    if (status == "Расп. стр. 1 " + pdf) test::WriteBytes(folder + page(1) + ".txt", "the first page\r\n");
    if (status == "Расп. стр. 2 " + pdf) plant(page(2) + ".txt", secret);
    if (status == "Расп. стр. 3 " + pdf) test::WriteBytes(folder + page(3) + ".txt", std::string(2 << 20, '7'));
    if (status == "Расп. стр. 4 " + pdf) test::WriteBytes(folder + page(4) + ".txt", "the fourth page\r\n");
  };
  ExchangeOcr ocr(engine_, work_, false);
  EXPECT_FALSE(WorkerServes(exchange())) << "a planted lock is no worker";
  EXPECT_TRUE(ocr.OcrTextLayerFromPdf(request(pdf, 4, 0, 4, 1, 1)));

  EXPECT_EQ(LoadTextRetry(pdf + ".txt"), "the first page\r\n\r\nthe fourth page\r\n\r\nthe fourth page\r\n\r\n")
      << "only the pages read as they should be (the last page is chosen twice)";
  EXPECT_EQ(ReadFileBytes(victim), "the user's file");
  for (const char* made : {"made-through-the-image", "made-through-the-claim", "made-through-the-lock"})
    EXPECT_FALSE(std::filesystem::exists(outside.file(made))) << made;
  EXPECT_EQ(ReadFileBytes(secret), "ISBN 978-5-17-012345-2 a file that is not the page's\r\n");
  const auto log = hooks_.logLines();
  auto logged = [&](const std::string& part) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(logged("Не удалось прочитать файл " + exchange() + "/" + page(2) + ".txt"));
  EXPECT_TRUE(logged("Не удалось прочитать файл " + exchange() + "/" + page(3) + ".txt"));
}

// A worker of the exchange folder for tests: answers every complete page with a text naming it,
// as the real one does (the text renamed into place, then the image deleted).
class FakeWorker {
 public:
  explicit FakeWorker(std::string folder) : folder_(std::move(folder)), thread_([this] { run(); }) {}
  ~FakeWorker() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    while (!stop_) {
      for (const auto& e : std::filesystem::directory_iterator(folder_)) {
        if (e.path().extension() != ".jpg") continue;
        const std::string base = e.path().stem().string();
        test::WriteBytes(folder_ + "/" + base + ".part", "text of " + base + "\r\n");
        std::filesystem::rename(folder_ + "/" + base + ".part", folder_ + "/" + base + ".txt");
        std::filesystem::remove(e.path());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::string folder_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Two program folders (as two machines would) OCR copies of one book with hash page names through
// one exchange folder at once: they take turns, both get the text, and nothing is left behind.
TEST_F(ExchangeOcrTest, TwoProgramFoldersOcrCopiesOfOneBookAtOnce) {
  const std::string pdf = book("scan.pdf"), copy = book("scan copy.pdf");
  samples::MakeTextPdf(pdf, 3, [](int k) { return "page " + std::to_string(k); });
  std::filesystem::copy_file(pdf, copy);
  const std::string tth = RhashTth(pdf);
  std::string expected;  // pages 1-3 and the last page again (first 3, last 0)
  for (int n : {1, 2, 3, 3}) expected += "text of " + tth + "_000" + std::to_string(n) + "\r\n\r\n";

  test::TempDir otherHome;
  test::RecordingHooks otherHooks;
  Engine other(otherHome.path(), otherHooks);
  WorkFolder otherWork(otherHome.path());
  FakeWorker worker(exchange());
  for (int round = 0; round < 3; ++round) {
    bool mine = false, theirs = false;
    std::thread second([&] {
      ExchangeOcr ocr(other, otherWork, false);
      theirs = ocr.OcrTextLayerFromPdf(request(copy, 3, 0, 3, 20, 1));
    });
    {
      ExchangeOcr ocr(engine_, work_, false);
      mine = ocr.OcrTextLayerFromPdf(request(pdf, 3, 0, 3, 20, 1));
    }
    second.join();
    EXPECT_TRUE(mine && theirs) << round;
    EXPECT_EQ(LoadTextRetry(pdf + ".txt"), expected) << round;
    EXPECT_EQ(LoadTextRetry(copy + ".txt"), expected) << round;
    EXPECT_TRUE(std::filesystem::is_empty(exchange())) << round;
  }
}

// The pages of a run that was killed (its claim no longer held) are removed by the next run that
// uses the folder; those of a run still alive stay.
TEST_F(ExchangeOcrTest, ThePagesOfARunThatDiedAreClearedAwayByTheNextRun) {
  auto leavePages = [&](const std::string& claimName, const std::string& base) {
    std::optional<FolderClaim> claim = FolderClaim::Take(exchange() + "/" + claimName);
    if (!claim) return claim;
    claim->Append(base);
    for (const char* ext : {".jpg", ".jpgtemp", ".txt"}) test::WriteBytes(exchange() + "/" + base + ext, "x");
    return claim;
  };
  const pid_t child = fork();
  if (child == 0) {
    const auto claim = leavePages("run-dead.ocrbook", "temp0000001-dead");
    _exit(claim ? 0 : 1);  // killed: nothing of it is cleared on the way out
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const auto alive = leavePages("ALIVEHASH.ocrbook", "ALIVEHASH_0001");
  ASSERT_TRUE(alive);

  const std::string pdf = book("one.pdf");
  samples::MakeTextPdf(pdf, 1, [](int) { return std::string("page"); });
  ExchangeOcr ocr(engine_, work_, false);
  EXPECT_FALSE(ocr.OcrTextLayerFromPdf(request(pdf, 1, 0, 1, 0, 0)));
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(exchange())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"ALIVEHASH.ocrbook", "ALIVEHASH_0001.jpg", "ALIVEHASH_0001.jpgtemp",
                                         "ALIVEHASH_0001.txt"}));
}

// The batch with the real worker, started by the batch for its own exchange folder, three books
// in work at once: two of them copies of one book, whose pages have the same hash names.
TEST(OcrEndToEnd, ScannedBooksGetTheirTitlesThroughTheWorker) {
  test::TempDir home, books;
  test::RecordingHooks hooks;
  Engine engine(home.path(), hooks);
  const std::string pdf = books.path() + "scan.pdf", copy = books.path() + "scan copy.pdf",
                    djvu = books.path() + "scan.djvu";
  auto text = [](int k) { return k == 2 ? std::string("Moskva, Azbuka, 2011\nISBN 978-5-389-01686-6") : "Chapter " + std::to_string(k); };
  samples::MakeScannedPdf(pdf, 3, text);
  std::filesystem::copy_file(pdf, copy);
  samples::MakeScannedDjvu(djvu, 3, text);
  test::WriteBytes(home.file("base.txt"), Utf8ToCp1251("9785389016866;Мастер и Маргарита;Булгаков М.А.;2011;480;978-5-389-01686-6\r\n"));
  Settings& s = engine.settings();
  s.setText("EditNBazaISBN", home.file("base.txt"));
  s.setText("EditDir", books.path());
  s.setNumber("SpinEditStrBegin", 1);
  s.setNumber("SpinEditStrEnd", 1);
  s.setNumber("RGroupSetFAtt", 1);
  s.setNumber("RGNameJPG", 1);
  s.setNumber("SpinEditBooksAtOnce", 3);
  TitleSources sources;
  ASSERT_TRUE(LoadBaseFromSettings(engine, sources));
  RebuildFileList(engine);
  {
    BookPipelines pipelines(engine);
    RunBatch(engine, sources, pipelines);
  }
  const std::string title = "Булгаков М.А. Мастер и Маргарита 2011г. 480с. ISBN 978-5-389-01686-6\r\n";
  for (const std::string& b : {pdf, copy, djvu}) {
    EXPECT_NE(LoadTextRetry(b + ".txt").find("978-5-389-01686-6"), std::string::npos) << b;
    EXPECT_EQ(LoadTextRetry(b + ".ISBN"), "978-5-389-01686-6\r\n") << b;
    EXPECT_EQ(LoadTextRetry(b + ".NameBook"), title) << b;
    EXPECT_EQ(LoadTextRetry(b + ".tth"), RhashTth(b) + "\r\n") << b;
  }
  const auto log = hooks.logLines();
  EXPECT_EQ(std::count(log.begin(), log.end(), " после распоз. найден ISBN "), 3);
  EXPECT_FALSE(WorkerServes(home.path() + "exchange")) << "the worker the batch started has ended";
}

// A damaged scan (skewed by 4 degrees, the scanner's dark lid along two edges, heavy impulse
// noise) through the batch and the worker: its ISBN is read only when the page is cleaned first.
TEST(OcrEndToEnd, ADamagedScanGetsItsTitleOnlyWithThePageCleaned) {
  test::TempDir home, books, scratch;
  samples::MakeTextPdf(scratch.file("clean.pdf"), 1, [](int) {
    return std::string(
        "Bulgakov M. A.\nMaster i Margarita : roman\nMoskva : Azbuka, 2011. - 480 s.\n\n"
        "ISBN 978-5-389-01686-6\n\nTirazh 5000 ekz.");
  });
  samples::Shell("pdftoppm -gray -r 300 -singlefile '" + scratch.file("clean.pdf") + "' '" + scratch.file("page") +
                 "'");
  PIX* page = pixRead(scratch.file("page.pgm").c_str());
  ASSERT_NE(page, nullptr);
  PIX* skewed = pixRotate(page, static_cast<l_float32>(4.0 * M_PI / 180), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0);
  samples::GreyImage scan{pixGetWidth(skewed), pixGetHeight(skewed), {}};
  std::mt19937 random(5);
  for (int y = 0; y < scan.height; ++y) {
    const l_uint32* line = pixGetData(skewed) + y * pixGetWpl(skewed);
    for (int x = 0; x < scan.width; ++x) {
      int v = static_cast<int>(GET_DATA_BYTE(line, x));
      if (x < 150 || y < 100) v = 30 + static_cast<int>(random() % 40);  // the lid
      const unsigned r = random() % 100;
      if (r < 2) v = 0;  // impulse noise
      if (r == 2) v = 255;
      scan.samples += static_cast<char>(v);
    }
  }
  pixDestroy(&skewed);
  pixDestroy(&page);
  const std::string pdf = books.path() + "scan.pdf";
  samples::MakeImagePdf(pdf, {scan}, 595, 842);
  test::WriteBytes(home.file("base.txt"),
                   Utf8ToCp1251("9785389016866;Мастер и Маргарита;Булгаков М.А.;2011;480;978-5-389-01686-6\r\n"));
  for (const bool clean : {false, true}) {
    for (const char* ext : {".txt", ".ISBN", ".NameBook", ".info"}) std::filesystem::remove(pdf + ext);
    test::RecordingHooks hooks;
    Engine engine(home.path(), hooks);
    Settings& s = engine.settings();
    s.setText("EditNBazaISBN", home.file("base.txt"));
    s.setText("EditDir", books.path());
    s.setNumber("RGroupSetFAtt", 1);
    s.setChecked("CBoxOcrCleanup", clean);
    s.setChecked("CBoxOcrDigitRepair", clean);
    TitleSources sources;
    ASSERT_TRUE(LoadBaseFromSettings(engine, sources));
    RebuildFileList(engine);
    {
      BookPipelines pipelines(engine);
      RunBatch(engine, sources, pipelines);
    }
    EXPECT_EQ(FileExists(pdf + ".NameBook"), clean)
        << "cleaned: " << clean << ", read: " << LoadTextRetry(pdf + ".txt");
  }
  EXPECT_EQ(LoadTextRetry(pdf + ".NameBook"),
            "Булгаков М.А. Мастер и Маргарита 2011г. 480с. ISBN 978-5-389-01686-6\r\n");
}

}  // namespace
}  // namespace ambrel
