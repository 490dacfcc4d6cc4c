// The text layers read by the helper (CBoxTextInProcess) against the tools, over a collection made
// here: books made by Qt's PDF writer (embedded TrueType fonts, Cyrillic and Latin, several
// faces, a description with dates), plain Type 1 PDFs, a font whose glyphs map to no text, a scan,
// a book with a password, broken and fake files, DjVu books with and without a text layer, a
// single-page DjVu and a cut one. Every satellite, the log, the summary, the report and the
// failed list must be those of the tools, serially and with books side by side.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/work_list.h"
#include "book_maker.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/batch_run.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;

// One run of text on a page, in a face of its own.
struct TextRun {
  QString family;
  bool bold = false, italic = false;
  int size = 11;
  QString text;
};

// A PDF as Qt writes one: each page the runs of pageRuns(k), one under another.
void MakeQtPdf(const std::string& path, int pages, const QString& title,
               const std::function<std::vector<TextRun>(int)>& pageRuns) {
  QPdfWriter writer(QString::fromStdString(path));
  writer.setTitle(title);
  writer.setCreator("ambrel tests");
  writer.setPageSize(QPageSize(QPageSize::A5));
  writer.setResolution(300);
  QPainter painter(&writer);
  for (int k = 1; k <= pages; ++k) {
    if (k > 1) writer.newPage();
    int y = 200;
    for (const TextRun& run : pageRuns(k)) {
      QFont font(run.family, run.size);
      font.setBold(run.bold);
      font.setItalic(run.italic);
      painter.setFont(font);
      const QRect box(150, y, 1400, 2200);
      QRect used;
      painter.drawText(box, Qt::TextWordWrap, run.text, &used);
      y += used.height() + 40;
    }
  }
}

std::vector<TextRun> RussianPage(int k, int pages) {
  std::vector<TextRun> runs = {
      {"DejaVu Serif", true, false, 14, "Глава " + QString::number(k)},
      {"DejaVu Sans", false, false, 11,
       "Всё смешалось в доме Облонских. Жена узнала, что муж был в связи с бывшею в их доме "
       "француженкою-гувернанткой, и объявила мужу, что не может жить с ним в одном доме."},
      {"DejaVu Sans Mono", false, true, 10, "Latin words between: the quick brown fox, page " + QString::number(k)},
  };
  if (k == 2) runs.push_back({"DejaVu Sans", false, false, 9, "Москва: Наука, 2001. ISBN 5-02-033164-9"});
  if (k == pages) runs.push_back({"DejaVu Serif", false, true, 9, "Тираж 3000 экз. Заказ № 17."});
  return runs;
}

// A Type 1 font whose glyph names are of no alphabet and no Unicode map: the tools read what
// they can of it, which is not the text drawn.
void MakeUnreadablePdf(const std::string& path) {
  const std::string content = "BT /F1 12 Tf 72 760 Td (ABCDEF 12345) Tj ET\n";
  samples::WritePdf(path, {
                              "<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 "
                              "/glyphA /glyphB /glyphC /glyphD /glyphE /glyphF 49 /q1 /q2 /q3 /q4 /q5] >> >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 "
                              "R >> >> /Contents 5 0 R >>",
                              "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
                          });
}

void CutFile(const std::string& from, const std::string& to, double share) {
  const std::string bytes = ReadFileBytes(from);
  test::WriteBytes(to, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * share)));
}

class TextInProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pristine_ = new test::TempDir;
    const std::string dir = pristine_->path();
    MakeQtPdf(dir + "Толстой - Анна Каренина.pdf", 24, "Анна Каренина", [](int k) { return RussianPage(k, 24); });
    MakeQtPdf(dir + "Latin.pdf", 7, "A Latin book", [](int k) {
      std::vector<TextRun> runs = {
          {"DejaVu Sans", false, false, 11, "Lorem ipsum dolor sit amet, page " + QString::number(k)}};
      if (k == 7) runs.push_back({"DejaVu Serif", true, true, 9, "ISBN 978-5-17-000000-1"});
      return runs;
    });
    MakeQtPdf(dir + "Один лист.pdf", 1, "", [](int) {
      return std::vector<TextRun>{{"DejaVu Sans", false, false, 11, "Одна страница без номера"}};
    });
    samples::MakeTextPdf(dir + "Helvetica 40.pdf", 40, [](int k) {
      return k == 39 ? std::string("Printed in 2010\nISBN 5-02-033164-9") : "page " + std::to_string(k);
    });
    MakeUnreadablePdf(dir + "unreadable.pdf");
    samples::MakeScannedPdf(dir + "scan.pdf", 2, [](int k) { return "scanned page " + std::to_string(k); });
    samples::Shell("qpdf --encrypt secret owner 256 -- '" + dir + "Latin.pdf' '" + dir + "password.pdf'");
    CutFile(dir + "Толстой - Анна Каренина.pdf", dir + "cut.pdf", 0.6);
    test::WriteBytes(dir + "fake.pdf", "%PDF-1.4 and nothing else");
    samples::MakeTextDjvu(dir + "Задачник.djvu", 30, [](int k) {
      return k == 3 ? std::string("Сборник задач по физике\nISBN 978-5-17-000000-1") : "Задача " + std::to_string(k);
    });
    samples::MakeTextDjvu(dir + "one.djvu", 1, [](int) { return std::string("Одна страница, ISBN 5-02-033164-9"); });
    samples::MakeScannedDjvu(dir + "scan.djvu", 2, [](int k) { return "scanned page " + std::to_string(k); });
    CutFile(dir + "Задачник.djvu", dir + "cut.djvu", 0.5);
    test::WriteBytes(dir + "fake.djvu", "AT&TFORM but not a djvu");
  }
  static void TearDownTestSuite() { delete pristine_; }

  std::string books() const { return library_.path() + "books"; }

  // A run over a fresh copy of the collection.
  test::RunOutcome Run(bool inProcess, int atOnce, int first, int last, const std::function<void()>& plant = {}) {
    fs::remove_all(books());
    fs::copy(pristine_->path(), books());
    if (plant) plant();
    fs::remove(home_.file("Outcomes.tsv"));
    test::RecordingHooks hooks;
    Engine engine(home_.path(), hooks);
    TitleSources sources;
    Settings& s = engine.settings();
    test::WriteBytes(home_.file("base.txt"),
                     Utf8ToCp1251("5020331649;Война и мир;Толстой Л.Н.;2001;1200;5-02-033164-9\r\n"
                                  "9785170000001;Сборник задач;blank_name;2010;300;978-5-17-000000-1\r\n"));
    s.setText("EditDir", books());
    s.setText("EditNBazaISBN", home_.file("base.txt"));
    s.setChecked("CBoxUseOCR", false);
    s.setChecked("CBoxTextInProcess", inProcess);
    if (inProcess) {  // tool folders without tools: what is read is the helper's
      s.setText("EPathPdfToText", noTools_.path());
      s.setText("EPathDjvuToText", noTools_.path());
    }
    s.setNumber("SpinEditBooksAtOnce", atOnce);
    s.setNumber("SpinEditStrBegin", first);
    s.setNumber("SpinEditStrEnd", last);
    EXPECT_TRUE(LoadBaseFromSettings(engine, sources));
    RebuildFileList(engine);
    {
      BookPipelines stages(engine);
      RunBatch(engine, sources, stages);
    }
    EXPECT_TRUE(test::ChildProcesses().empty()) << "no helper outlives the run";
    test::RunOutcome out = test::CollectRun(engine, hooks, books(), home_.path());
    // The outcome file without its times, in book order (books side by side finish in any order).
    std::vector<std::string> outcomes;
    for (const std::string& row : SplitTextLines(LoadTextRetry(home_.file("Outcomes.tsv"))))
      outcomes.push_back("outcome " + row.substr(row.find('\t') + 1));
    std::sort(outcomes.begin(), outcomes.end());
    out.log.insert(out.log.end(), outcomes.begin(), outcomes.end());
    return out;
  }

  static test::TempDir* pristine_;
  test::TempDir home_, library_, noTools_;
};
test::TempDir* TextInProcess::pristine_ = nullptr;

void ExpectSame(const test::RunOutcome& helper, const test::RunOutcome& tools, const std::string& what) {
  EXPECT_EQ(helper.files.size(), tools.files.size()) << what;
  for (const auto& [name, bytes] : tools.files) {
    ASSERT_TRUE(helper.files.count(name)) << what << ": " << name;
    EXPECT_EQ(helper.files.at(name), bytes) << what << ": " << name;
  }
  // Line by line, so that a difference shows as the one line it is.
  EXPECT_EQ(helper.log.size(), tools.log.size()) << what;
  for (std::size_t i = 0; i < std::min(helper.log.size(), tools.log.size()); ++i)
    EXPECT_EQ(helper.log[i], tools.log[i]) << what << ", log line " << i;
  EXPECT_EQ(helper.summary, tools.summary) << what;
  EXPECT_EQ(SplitTextLines(helper.report), SplitTextLines(tools.report)) << what;
  EXPECT_EQ(helper.failedList, tools.failedList) << what;
  EXPECT_EQ(helper.lastBook, tools.lastBook) << what;
}

TEST_F(TextInProcess, EverySatelliteAndTheLogAreThoseOfTheTools) {
  struct Case {
    int first, last;
  };
  for (const Case c : {Case{5, 3}, Case{0, 0}, Case{2, 30}}) {
    const std::string what = std::to_string(c.first) + "/" + std::to_string(c.last);
    const test::RunOutcome tools = Run(false, 1, c.first, c.last);
    // The collection is what it is meant to be: titles found in both formats, books that fail.
    EXPECT_TRUE(tools.files.count("Толстой - Анна Каренина.pdf.NameBook")) << what;
    EXPECT_TRUE(tools.files.count("Задачник.djvu.NameBook")) << what;
    EXPECT_FALSE(tools.files.count("password.pdf.txt")) << what;
    EXPECT_NE(tools.report.find("password.pdf"), std::string::npos);
    ExpectSame(Run(true, 1, c.first, c.last), tools, what + " serial");
    ExpectSame(Run(true, 2, c.first, c.last), tools, what + " two at once");
  }
}

// A book folder others can write: links planted under satellites' names pointing at the batch
// user's files, and a FIFO named like a satellite. With the tools and with the helper, nothing is
// written or read through a link, nothing waits on the FIFO, and the other books get their titles.
TEST_F(TextInProcess, APlantedLinkOrFifoUnderASatellitesNameIsNeverOpened) {
  const std::string victims = library_.path() + "private/";
  const std::map<std::string, std::string> planted = {
      {"Latin.pdf.info", "victim of pdfinfo"},
      {"Задачник.djvu.info", "victim of djvused"},
      {"Helvetica 40.pdf.txt", "victim of pdftotext"},
      {"Толстой - Анна Каренина.pdf.ISBN", "PRIVATE 978-0-00-000000-2"},
  };
  for (const bool inProcess : {false, true}) {
    const std::string what = inProcess ? "helper" : "tools";
    fs::remove_all(victims);
    fs::create_directories(victims);
    const test::RunOutcome out = Run(inProcess, 2, 0, 0, [&] {
      for (const auto& [name, bytes] : planted) {
        test::WriteBytes(victims + name, bytes);
        fs::permissions(victims + name, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_symlink(victims + name, books() + "/" + name);
      }
      ASSERT_EQ(mkfifo((books() + "/one.djvu.info").c_str(), 0666), 0);
    });
    for (const auto& [name, bytes] : planted) {
      EXPECT_EQ(test::ReadBytes(victims + name), bytes) << what << ": " << name;
      const auto satellite = out.files.find(name);
      if (satellite != out.files.end()) {
        EXPECT_EQ(satellite->second.find("PRIVATE"), std::string::npos) << what << ": " << name << " was read";
      }
    }
    // The books whose satellite names were taken are worked all the same.
    EXPECT_TRUE(out.files.count("Задачник.djvu.NameBook")) << what;
    EXPECT_TRUE(out.files.count("Latin.pdf.NameBook")) << what;
    EXPECT_TRUE(out.files.count("Helvetica 40.pdf.NameBook")) << what;
    EXPECT_TRUE(out.files.count("one.djvu.NameBook")) << what;
    EXPECT_TRUE(out.files.count("Толстой - Анна Каренина.pdf.NameBook")) << what;
  }
}

}  // namespace
}  // namespace ambrel

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // the fonts of the PDF writer
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
