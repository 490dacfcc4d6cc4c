/*
 * Runs the batch over small PDF and DjVu books made on the spot and checks what it leaves beside
 * each one: the satellites with title, ISBN, identifiers and text, the log, and the requests sent
 * to OCR. The fixture joins an Engine, a three-row ISBN base and the pipelines with a fake OCR
 * stage that answers with a set text. Satellites, log and requests outlast a run, so a test that
 * runs the batch twice has to remove or clear what it does not want carried over. The page
 * arithmetic is tested apart, without books.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <climits>

#include <algorithm>

#include "book_maker.h"
#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/work_list.h"
#include "extract/djvu_text.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

// Stands in for the recogniser: a test sets text, runs the batch, then reads requests and kinds,
// which grow together, one entry a call.
class FakeOcr : public OcrStage {
 public:
  bool OcrTextLayer(const OcrRequest& r, const BookFormat& format) override {
    requests.push_back(r);
    kinds.emplace_back(format.name);
    // The old file goes before the empty check, so a failed call leaves no text of an earlier run
    // to be taken for its own.
    DeleteFileRetry(r.textPath);
    if (text.empty()) return false;
    return SaveTextRetry(text, r.textPath);
  }
  std::vector<OcrRequest> requests;
  std::vector<std::string> kinds;
  std::string text;
};

// The first row of the base as a title line. The author comes first here, while the row puts the
// title before the author.
const char kWarAndPeace[] = "Толстой Л.Н. Война и мир 2001г. 1200с. ISBN 5-02-033164-9";

class Pipelines : public ::testing::Test {
 protected:
  Pipelines() : engine_(home_.path(), hooks_), pipelines_(engine_, &ocr_) {
    // Each row is key, title, author, year, pages and hyphenated ISBN. The second has blank_name
    // for its author, and its title line is expected to start with the title. The file is written
    // in cp1251, hence the conversion.
    test::WriteBytes(home_.file("base.txt"),
                     Utf8ToCp1251("5020331649;Война и мир;Толстой Л.Н.;2001;1200;5-02-033164-9\r\n"
                                  "9785170000001;Сборник задач;blank_name;2010;300;978-5-17-000000-1\r\n"
                                  "9785170000005;Задачник;Иванов;2012;100;978-5-17-000000-5\r\n"));
    // The setting has to name the file before the load, which finds the base through it.
    engine_.settings().setText("EditNBazaISBN", home_.file("base.txt"));
    EXPECT_TRUE(LoadBaseFromSettings(engine_, sources_));
    engine_.settings().setText("EditDir", books_.path());
  }
  std::string book(const std::string& name) const { return books_.path() + "/" + name; }
  void run() {
    // The list is made anew each time, since tests add and delete books between runs.
    RebuildFileList(engine_);
    RunBatch(engine_, sources_, pipelines_);
  }
  // The log lines of one book, between its header and its time line.
  std::vector<std::string> bookLog(const std::string& name) const {
    // A header switches collecting on or off for the lines after it, and the time line ends it;
    // neither is kept. After two runs without clearing the log, the result holds the lines of
    // both, in order.
    const auto lines = hooks_.logLines();
    std::vector<std::string> out;
    bool in = false;
    for (const auto& line : lines) {
      if (line.find("Обработка файла - ") != std::string::npos) {
        in = line.ends_with("/" + name);
        continue;
      }
      if (line.find("время обработки файла") != std::string::npos) in = false;
      if (in) out.push_back(line);
    }
    return out;
  }

  // The order matters: members are built from top to bottom, and engine_ takes home_ and hooks_,
  // while pipelines_ takes engine_ and the address of ocr_.
  test::TempDir home_, books_;
  test::RecordingHooks hooks_;
  Engine engine_;
  TitleSources sources_;
  FakeOcr ocr_;
  BookPipelines pipelines_;
};

TEST_F(Pipelines, BooksWhoseIsbnTheBaseKnowsGetTheirTitle) {
  // The ISBN is on page 2 of 300 here and on the last of 20 in the next book, so both ends of a
  // book have to be read.
  samples::MakeTextDjvu(book("Толстой.djvu"), 300, [](int k) {
    return k == 2 ? std::string("Moskva 2001 ISBN 5-02-033164-9") : "page " + std::to_string(k);
  });
  samples::MakeTextPdf(book("Задачи.pdf"), 20, [](int k) {
    return k == 20 ? std::string("ISBN 978-5-17-000000-1") : "page " + std::to_string(k);
  });
  // The base lacks this number: it is saved to .ISBN but gives no title, which is why this book
  // goes to OCR.
  samples::MakeTextPdf(book("unknown.pdf"), 3, [](int) { return std::string("ISBN 978-0-00-000000-2"); });
  run();

  EXPECT_EQ(bookLog("Толстой.djvu"),
            (std::vector<std::string>{"Страниц 300", " найден ISBN ", " найдено название ", kWarAndPeace}));
  EXPECT_EQ(LoadTextRetry(book("Толстой.djvu.NameBook")), std::string(kWarAndPeace) + "\r\n");
  EXPECT_EQ(LoadTextRetry(book("Толстой.djvu.ISBN")), "5-02-033164-9\r\n");
  EXPECT_EQ(LoadTextRetry(book("Задачи.pdf.NameBook")), "Сборник задач 2010г. 300с. ISBN 978-5-17-000000-1\r\n");
  for (const char* ext : {".info", ".txt", ".ISBN"}) EXPECT_TRUE(FileExists(book("Задачи.pdf") + ext)) << ext;
  EXPECT_TRUE(FileExists(book("unknown.pdf.ISBN")));
  EXPECT_FALSE(FileExists(book("unknown.pdf.NameBook")));
  // OCR ran only for the book without a title, and had nothing to give.
  EXPECT_EQ(ocr_.kinds, std::vector<std::string>{"pdf"});
  EXPECT_EQ(ocr_.requests[0].book, book("unknown.pdf"));
}

TEST_F(Pipelines, AnUnreadableDescriptionOrPageCountEndsTheBook) {
  // Both files start like their format and hold nothing usable after that, so the tools fail on
  // them and not the file list.
  test::WriteBytes(book("broken.pdf"), "%PDF-1.4 nothing else");
  test::WriteBytes(book("broken.djvu"), "AT&TFORM but not a djvu");
  run();
  // The stage's line, then the book's failure with the tool's own words.
  const auto pdf = bookLog("broken.pdf"), djvu = bookLog("broken.djvu");
  // The sizes are asserted, not just expected, because the lines are then read by index.
  ASSERT_EQ(pdf.size(), 2u);
  EXPECT_EQ(pdf[0], " ошибка при обработке " + book("broken.pdf.info"));
  EXPECT_EQ(pdf[1],
            " Ошибка книги: число страниц не прочитано (pdfinfo: Syntax Error: Couldn't find trailer dictionary; "
            "Syntax Error: Couldn't read xref table)");
  ASSERT_EQ(djvu.size(), 2u);
  EXPECT_EQ(djvu[0], " ошибка при выполнении GetPagesInOneFileDjvu");
  EXPECT_TRUE(
      djvu[1].starts_with(" Ошибка книги: число страниц не прочитано (Djvuinfo: [1-12311] Failed to open document"))
      << djvu[1];
  // The tool's message is passed on without the name of its own source file.
  EXPECT_EQ(djvu[1].find("DjVuDocEditor.cpp"), std::string::npos) << djvu[1];
  EXPECT_TRUE(ocr_.requests.empty());
}

TEST_F(Pipelines, ASmallBookIsClampedAndOcrFollowsItsSwitches) {
  samples::MakeTextPdf(book("six.pdf"), 6, [](int k) { return "page " + std::to_string(k); });
  ocr_.text = "recognised: ISBN 5-02-033164-9";
  run();
  ASSERT_EQ(ocr_.requests.size(), 1u);
  // Both counts are 6 / 2 = 3, the clamped values that ClampPages gives for a book too short for
  // what was asked.
  EXPECT_EQ(ocr_.requests[0].first, 3);
  EXPECT_EQ(ocr_.requests[0].last, 3);
  EXPECT_EQ(ocr_.requests[0].pages, 6);
  EXPECT_EQ(ocr_.requests[0].resolution, "300");
  EXPECT_EQ(bookLog("six.pdf"), (std::vector<std::string>{"Страниц 6", " после распоз. найден ISBN ",
                                                           " найдено название ", kWarAndPeace}));

  // A title exists now: OCR only when asked for always, and never without "Использовать OCR".
  run();
  EXPECT_EQ(ocr_.requests.size(), 1u);
  engine_.settings().setChecked("CBoxUseOCRAll", true);
  run();
  EXPECT_EQ(ocr_.requests.size(), 2u);
  engine_.settings().setChecked("CBoxUseOCR", false);
  // Without its title the book would want OCR again, so a count that stays at 2 is due to the
  // switch just turned off.
  std::remove(book("six.pdf.NameBook").c_str());
  run();
  EXPECT_EQ(ocr_.requests.size(), 2u);
}

TEST_F(Pipelines, OcrDigitsAreRepairedOnlyInRecognisedTextAndOnlyWhenAsked) {
  // The same number with OCR's letters for digits in the text layer and in the recognised text.
  const char* confused = "ISBN 978-5-l7-OOOOOO-5";
  samples::MakeTextPdf(book("scan.pdf"), 3, [&](int) { return std::string(confused); });
  ocr_.text = confused;
  run();
  EXPECT_FALSE(FileExists(book("scan.pdf.ISBN"))) << "off: the plain detection";
  EXPECT_EQ(ocr_.requests.size(), 1u);

  engine_.settings().setChecked("CBoxOcrDigitRepair", true);
  // bookLog would otherwise return the lines of the first run as well, and the exact comparison
  // would fail.
  hooks_.logs.clear();
  run();
  EXPECT_EQ(bookLog("scan.pdf"),
            (std::vector<std::string>{"Страниц 3", " после распоз. найден ISBN ", " найдено название ",
                                      "Иванов Задачник 2012г. 100с. ISBN 978-5-17-000000-5"}))
      << "the text layer is not repaired, the recognised text is";
  EXPECT_EQ(LoadTextRetry(book("scan.pdf.ISBN")), "978-5-17-000000-5\r\n");
}

// Papers: with CBoxFindDoi the DOI of the first page, the arXiv identifier of the last and those
// OCR read go into ".DOI", the first page's first; without it the batch is as ever.
TEST_F(Pipelines, PaperIdentifiersGoIntoTheirSatelliteOnlyWhenAsked) {
  // The DOI stands on page 1 and the arXiv number on page 8, the last, so the order in the
  // satellite shows which end was read first.
  samples::MakeTextPdf(book("paper.pdf"), 8, [](int k) {
    return k == 1   ? std::string("Phys. Rev. 47, 777 (1935)\nDOI: 10.1103/PhysRev.47.777")
           : k == 8 ? std::string("[3] see arXiv:quant-ph/0101012.")
                    : "page " + std::to_string(k);
  });
  ocr_.text = "recognised: doi:10.1038/171737a0\r\n";
  run();
  const std::vector<std::string> off = bookLog("paper.pdf");
  EXPECT_FALSE(FileExists(book("paper.pdf.DOI")));
  // With the text and the log lines of the first run gone, the two logs can be compared line for
  // line.
  std::filesystem::remove(book("paper.pdf.txt"));
  hooks_.logs.clear();
  engine_.settings().setChecked("CBoxFindDoi", true);
  run();
  EXPECT_EQ(LoadTextRetry(book("paper.pdf.DOI")),
            "10.1103/PhysRev.47.777\r\narXiv:quant-ph/0101012\r\n10.1038/171737a0\r\n");
  std::vector<std::string> on = bookLog("paper.pdf");
  // std::erase returns how many lines it took out: exactly one, and what is left has to equal the
  // log without the option.
  EXPECT_EQ(std::erase(on, " найдены DOI/arXiv "), 1);
  EXPECT_EQ(on, off) << "the option adds one line and the satellite";
}

// Pages whose text layer holds print are not recognised; a book with print on most of its pages
// is not handed to OCR at all; the others are asked for the likeliest first, until a title from
// the book's own ISBN is sure. "Always OCR" recognises every page of the range, to its end.
TEST_F(Pipelines, OcrReadsOnlyPagesWithoutPrintTheLikeliestFirst) {
  const std::string print = "A page of print, with more than forty characters of text on it, page ";
  // Each manual has print on all pages but the second; each scan has it on pages 1 and 12 alone.
  samples::MakeTextPdf(book("manual.pdf"), 12, [&](int k) { return k == 2 ? std::string() : print + std::to_string(k); });
  samples::MakeTextPdf(book("scan.pdf"), 12, [&](int k) { return k == 1 || k == 12 ? print + std::to_string(k) : ""; });
  samples::MakeTextDjvu(book("scan.djvu"), 12, [&](int k) { return k == 1 || k == 12 ? print + std::to_string(k) : ""; });
  samples::MakeTextDjvu(book("manual.djvu"), 12, [&](int k) { return k == 2 ? std::string() : print + std::to_string(k); });
  // The helper's text layer and the tools' alike.
  engine_.settings().setChecked("CBoxTextInProcess", true);
  run();
  ASSERT_EQ(ocr_.requests.size(), 2u) << "neither manual is recognised";
  // The requests are copied by book before the list is cleared, to be compared with those of the
  // run without the in-process option.
  std::map<std::string, OcrRequest> inProcess;
  for (const OcrRequest& q : ocr_.requests) inProcess.emplace(q.book, q);
  ocr_.requests.clear();
  // With the DjVu books gone, the next run has two PDFs, of which the scan alone should be
  // requested.
  std::filesystem::remove(book("scan.djvu"));
  std::filesystem::remove(book("manual.djvu"));
  // Titles, numbers and texts of the first run would change what the second does, so they are
  // deleted too.
  for (const char* ext : {".txt", ".info", ".ISBN", ".NameBook"}) {
    std::filesystem::remove(book("manual.pdf") + ext);
    std::filesystem::remove(book("scan.pdf") + ext);
    std::filesystem::remove(book("scan.djvu") + ext);
  }
  engine_.settings().setChecked("CBoxTextInProcess", false);
  run();
  ASSERT_EQ(ocr_.requests.size(), 1u) << "the manual, print on all but a blank verso, is not recognised";
  // The log still holds the first run, so back() is the last line of the second.
  EXPECT_EQ(bookLog("manual.pdf").back(), " у страниц есть текстовый слой: распознавание не нужно ");
  // A reference into the vector: it has to be used before the next run adds requests, which may
  // move the elements.
  const OcrRequest& r = ocr_.requests[0];
  EXPECT_EQ(r.book, book("scan.pdf"));
  // The range is pages 1 to 5 and 9 to 12. Pages 1 and 12 have print and drop out, which leaves
  // these seven.
  EXPECT_EQ(r.order, (std::vector<int>{2, 4, 3, 5, 11, 10, 9})) << "the back of the title page first";
  // The printed pages 1 and 12 are handed over as text, under their page numbers.
  EXPECT_EQ(r.layerPages.size(), 2u);
  EXPECT_NE(r.layerPages.at(12).find(print + "12"), std::string::npos);
  ASSERT_TRUE(r.enough);
  EXPECT_TRUE(r.enough("Nauka 2001\r\nAll rights reserved.\r\nISBN 5-02-033164-9\r\n")) << "an imprint: sure";
  EXPECT_FALSE(r.enough("ISBN 5-02-033164-9\r\n")) << "a bare ISBN may yet be a cited one";
  EXPECT_FALSE(r.enough("All rights reserved. ISBN 978-0-00-000000-2\r\n")) << "no title for it";
  // The base knows this number, but it stands in a list of references, so it does not settle the
  // title.
  EXPECT_FALSE(r.enough("References\r\n[1] Tolstoy. 2001. ISBN 5-02-033164-9\r\n"));
  ASSERT_TRUE(inProcess.contains(book("scan.pdf")));
  EXPECT_EQ(inProcess.at(book("scan.pdf")).order, r.order) << "in-process, as with the tools";
  EXPECT_EQ(inProcess.at(book("scan.pdf")).layerPages.size(), 2u);
  // djvutxt gives nothing for a page without text: the pages cannot be told apart, and the scan
  // is recognised whole.
  ASSERT_TRUE(inProcess.contains(book("scan.djvu")));
  // All nine pages of the range are here, 1 and 12 included, still in order of likelihood.
  EXPECT_EQ(inProcess.at(book("scan.djvu")).order, (std::vector<int>{2, 4, 12, 3, 1, 5, 11, 10, 9}));
  EXPECT_TRUE(inProcess.at(book("scan.djvu")).layerPages.empty());

  engine_.settings().setChecked("CBoxUseOCRAll", true);
  for (const char* ext : {".txt", ".info", ".ISBN", ".NameBook"}) {
    std::filesystem::remove(book("manual.pdf") + ext);
    std::filesystem::remove(book("scan.pdf") + ext);
  }
  run();
  ASSERT_EQ(ocr_.requests.size(), 3u);
  // Request 0 is from the run before; the two new ones are the manual and the scan, both whole, in
  // page order and with no test for stopping early.
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(ocr_.requests[i].order, (std::vector<int>{1, 2, 3, 4, 5, 9, 10, 11, 12}));
    EXPECT_TRUE(ocr_.requests[i].layerPages.empty());
    EXPECT_FALSE(ocr_.requests[i].enough);
  }
}

// An ISBN its user typed into ".ISBN" is looked up with the others, but no pass says it found it.
TEST_F(Pipelines, ATypedIsbnIsNoFinding) {
  samples::MakeTextPdf(book("typed.pdf"), 3, [](int) { return std::string("page"); });
  // The base lacks this number, so the book stays untitled and still goes to OCR.
  test::WriteBytes(book("typed.pdf.ISBN"), "978-0-00-000000-2\r\n");
  ocr_.text = "recognised, without a number";
  run();
  ASSERT_EQ(ocr_.requests.size(), 1u);
  const std::vector<std::string> log = bookLog("typed.pdf");
  EXPECT_EQ(std::count(log.begin(), log.end(), " после распоз. найден ISBN "), 0) << log.size();
  EXPECT_EQ(std::count(log.begin(), log.end(), " найден ISBN "), 0);
  EXPECT_EQ(LoadTextRetry(book("typed.pdf.ISBN")), "978-0-00-000000-2\r\n") << "kept as typed";
}

TEST(ClampPages, BothBecomeHalfThePagesWhenTheyDoNotFit) {
  struct Case {
    int pages, first, last, clampedFirst, clampedLast;
  };
  // 5 + 3 fits 8 pages and stays; for 7 it does not, and both become 7 / 2 = 3. One page gives 0
  // and 0. The INT_MAX rows have sums too large for an int, and still have to give 400 / 2 = 200.
  const Case cases[] = {{8, 5, 3, 5, 3},        {7, 5, 3, 3, 3},        {6, 5, 3, 3, 3},
                        {1, 5, 3, 0, 0},        {200, 0, 0, 0, 0},      {400, INT_MAX, 3, 200, 200},
                        {400, INT_MAX, INT_MAX, 200, 200}, {400, 5, INT_MAX, 200, 200}};
  for (const auto& c : cases) {
    // ClampPages changes its arguments in place, so it works on copies and the case keeps the
    // values for the message.
    int first = c.first, last = c.last;
    ClampPages(c.pages, first, last);
    EXPECT_EQ(first, c.clampedFirst) << c.pages << "/" << c.first << "/" << c.last;
    EXPECT_EQ(last, c.clampedLast) << c.pages << "/" << c.first << "/" << c.last;
  }
  // Unclamped counts past the book still give pages of the book only.
  EXPECT_EQ(SplitTextLines(DjvuTextScript("/b.djvu", "/b.djvu.txt", "", INT_MAX, INT_MAX, 4)).size(), 4u + 5u);
}

}  // namespace
}  // namespace ambrel
