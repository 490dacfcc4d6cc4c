#include "batch/book_results.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <regex>
#include <sstream>

#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/work_list.h"
#include "book_maker.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "shell/title_record.h"
#include "support/batch_run.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

// A collection of books that can be read and books that cannot, each for a reason of its own.
class Results : public ::testing::Test {
 protected:
  Results() : engine_(home_.path(), hooks_) {
    test::WriteBytes(home_.file("base.txt"),
                     Utf8ToCp1251("5020331649;Война и мир;Толстой Л.Н.;2001;1200;5-02-033164-9\r\n"));
    Settings& s = engine_.settings();
    s.setText("EditNBazaISBN", home_.file("base.txt"));
    EXPECT_TRUE(LoadBaseFromSettings(engine_, sources_));
    s.setText("EditDir", books_.path() + "books");
    s.setChecked("CBoxUseOCR", false);
    s.setNumber("RGroupSetFAtt", 1);
  }
  std::string book(const std::string& name) const { return books_.path() + "books/" + name; }

  test::TempDir home_, books_, tools_;
  test::RecordingHooks hooks_;
  Engine engine_;
  TitleSources sources_;
};

// A book titled by an earlier run whose file is now broken: this run's failure stands over the
// old satellites, in the outcome, the counts, the summary and the failed list. Two runs sharing
// the program folder each keep a failed list of their own.
TEST_F(Results, AFailureStandsOverAnOlderTitleAndEachRunKeepsItsOwnFailedList) {
  samples::MakeTextPdf(book("stale.pdf"), 3, [](int) { return std::string("ISBN 5-02-033164-9"); });
  RebuildFileList(engine_);
  BookPipelines stages(engine_);
  EXPECT_EQ(RunBatch(engine_, sources_, stages), 0u);
  ASSERT_TRUE(FileExists(book("stale.pdf.NameBook")));
  EXPECT_EQ(hooks_.summaries.back().find("список"), std::string::npos);

  test::WriteBytes(book("stale.pdf"), "%PDF-1.4 garbage now");
  EXPECT_EQ(RunBatch(engine_, sources_, stages), 1u);
  const std::vector<BookResult> rows = ListResults(engine_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].state, BookState::Failed);
  const std::string first = hooks_.summaries.back();
  EXPECT_NE(first.find("названия найдены 0, ISBN без названия 0, ошибок 1 (список: "), std::string::npos) << first;
  const std::string firstList = test::FailedListOf(first);
  EXPECT_EQ(firstList, book("").substr(0, book("").size() - 1) + "\r\n/stale.pdf\r\n");

  // A second run (another book fails there) names a list of its own; the first run's stays.
  test::WriteBytes(book("other.pdf"), "%PDF-1.4 garbage too");
  engine_.workList() = {"/other.pdf"};
  EXPECT_EQ(RunBatch(engine_, sources_, stages), 1u);
  const std::string second = hooks_.summaries.back();
  EXPECT_NE(second.substr(second.find("список")), first.substr(first.find("список")));
  EXPECT_EQ(test::FailedListOf(second), book("").substr(0, book("").size() - 1) + "\r\n/other.pdf\r\n");
  EXPECT_EQ(test::FailedListOf(first), firstList);
}

// A base record of megabytes (a title of 2 MB): its fields are cut where the base is read, so the
// title written, its line in the log and what the report reads back are whole and short.
TEST_F(Results, ARecordOfMegabytesGivesATitleOfAFewKilobytes) {
  test::WriteBytes(home_.file("base.txt"), Utf8ToCp1251("5020331649;Война и мир " + std::string(2 << 20, 'x') +
                                                        ";Толстой Л.Н.;2001;1200;5-02-033164-9\r\n"));
  ASSERT_TRUE(LoadBaseFromSettings(engine_, sources_));
  samples::MakeTextPdf(book("war.pdf"), 1, [](int) { return std::string("ISBN 5-02-033164-9"); });
  RebuildFileList(engine_);
  BookPipelines stages(engine_);
  EXPECT_EQ(RunBatch(engine_, sources_, stages), 0u);
  const std::string title = LoadTextRetry(book("war.pdf.NameBook"));
  EXPECT_TRUE(title.starts_with("Толстой Л.Н. Война и мир xxx")) << title.substr(0, 80);
  EXPECT_LT(title.size(), 2 * kMostRecordFieldBytes);
  for (const auto& [log, line] : hooks_.logs) EXPECT_LT(line.size(), 2 * kMostRecordFieldBytes);
  const std::vector<BookResult> rows = ListResults(engine_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].state, BookState::Title);
  EXPECT_TRUE(rows[0].title.starts_with("Толстой Л.Н. Война и мир xxx"));
}

// A file that is no book fails though an older run left a title beside it (the file was a book
// then, or the satellites were copied): the stages say what became of it, not what lies there.
TEST_F(Results, AFileThatIsNoBookFailsWhateverSatellitesStandBesideIt) {
  test::WriteBytes(book("page.pdf"), "<html>a web page saved under a book's name</html>");
  test::WriteBytes(book("page.pdf.NameBook"), "Война и мир\r\n");
  RebuildFileList(engine_);
  BookPipelines stages(engine_);
  RunBatch(engine_, sources_, stages);
  const std::vector<BookResult> rows = ListResults(engine_);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(StateName(rows[0].state), StateName(BookState::Failed));
  EXPECT_EQ(rows[0].reason, "не файл pdf: в нём нет \"%PDF\"");
  EXPECT_NE(hooks_.summaries.back().find("названия найдены 0, ISBN без названия 0, ошибок 1"), std::string::npos)
      << hooks_.summaries.back();
  // It has its ".info", its reason there, as every finished book has: a resume passes it by.
  EXPECT_EQ(LoadTextRetry(book("page.pdf.info")), "Ошибка: не файл pdf: в нём нет \"%PDF\"\r\n");
  engine_.settings().setChecked("CheckBoxFInfo", true);
  hooks_.summaries.clear();
  RunBatch(engine_, sources_, stages);
  EXPECT_NE(hooks_.summaries.back().find("пропущено 1"), std::string::npos) << hooks_.summaries.back();
  EXPECT_NE(hooks_.summaries.back().find("ошибок 0"), std::string::npos) << hooks_.summaries.back();
}

TEST_F(Results, BooksThatCannotBeReadFailWithTheirReasonInTheLogTheReportAndTheFailedList) {
  samples::MakeTextPdf(book("1 title.pdf"), 3, [](int) { return std::string("ISBN 5-02-033164-9"); });
  samples::MakeTextPdf(book("2 isbn.pdf"), 3, [](int) { return std::string("ISBN 978-0-00-000000-2"); });
  samples::MakeTextPdf(book("3 plain.pdf"), 3, [](int k) { return "page " + std::to_string(k); });
  test::WriteBytes(book("4 broken.pdf"), "%PDF-1.4 nothing else");
  samples::MakeTextPdf(books_.file("clear.pdf"), 2, [](int) { return std::string("ISBN 5-02-033164-9"); });
  samples::Shell("qpdf --encrypt secret owner 256 -- '" + books_.file("clear.pdf") + "' '" + book("5 encrypted.pdf") + "'");
  test::WriteBytes(book("6 fake.pdf"), "<html>a web page saved under a book's name</html>");
  samples::MakeTextPdf(book("7 slow.pdf"), 2, [](int) { return std::string("ISBN 5-02-033164-9"); });
  // pdfinfo hangs on the slow book only: the time limit ends it.
  test::WriteBytes(tools_.file("pdfinfo"),
                   "#!/bin/sh\ncase \"$*\" in *slow*) exec sleep 30;; esac\nexec pdfinfo \"$@\"\n");
  test::WriteBytes(tools_.file("pdftotext"), "#!/bin/sh\nexec pdftotext \"$@\"\n");
  for (const char* tool : {"pdfinfo", "pdftotext"}) ASSERT_EQ(chmod(tools_.file(tool).c_str(), 0755), 0);
  engine_.settings().setText("EPathPdfToText", tools_.path());
  engine_.settings().setNumber("SditTimeWaitAndKill", 1);

  RebuildFileList(engine_);
  engine_.workList().push_back("/8 gone.pdf");
  BookPipelines stages(engine_);
  RunBatch(engine_, sources_, stages);

  struct Expected {
    BookState state;
    const char* reason;  // a part of it
  };
  const std::map<std::string, Expected> expected = {
      {"1 title.pdf", {BookState::Title, ""}},
      {"2 isbn.pdf", {BookState::Isbn, ""}},
      {"3 plain.pdf", {BookState::NoIsbn, ""}},
      {"4 broken.pdf", {BookState::Failed, "число страниц не прочитано (pdfinfo: Syntax Error: Couldn't find trailer"}},
      {"5 encrypted.pdf", {BookState::Failed, "зашифрован, нужен пароль; число страниц не прочитано (pdfinfo: Command Line Error: Incorrect password)"}},
      {"6 fake.pdf", {BookState::Failed, "не файл pdf: в нём нет \"%PDF\""}},
      {"7 slow.pdf", {BookState::Failed, "не уложился в 1 с: "}},
      {"8 gone.pdf", {BookState::Failed, "нет такого файла"}},
  };
  const std::vector<BookResult> rows = ListResults(engine_);
  ASSERT_EQ(rows.size(), expected.size());
  std::string log;
  for (const std::string& line : hooks_.logLines()) log += line + "\n";
  for (const BookResult& r : rows) {
    const Expected& e = expected.at(r.file);
    EXPECT_EQ(r.folder, books_.path() + "books");
    EXPECT_EQ(StateName(r.state), StateName(e.state)) << r.file;
    EXPECT_NE(r.reason.find(e.reason), std::string::npos) << r.file << ": " << r.reason;
    if (e.state != BookState::Failed) continue;
    // Each failure has a line in the log that says why.
    const std::string line = r.file == "8 gone.pdf" ? " нет такого файла" : " Ошибка книги: " + r.reason + "\n";
    EXPECT_NE(log.find(line), std::string::npos) << r.file;
  }
  EXPECT_EQ(rows[0].pages, 3);
  EXPECT_EQ(rows[0].isbns, "5-02-033164-9");
  EXPECT_EQ(rows[0].title, "Толстой Л.Н. Война и мир 2001г. 1200с. ISBN 5-02-033164-9");

  // The summary names the list of the failed books, and that list loads as any other.
  ASSERT_EQ(hooks_.summaries.size(), 1u);
  const std::string summary = hooks_.summaries[0];
  std::smatch list;
  ASSERT_TRUE(std::regex_search(summary, list, std::regex(R"(ошибок 5 \(список: (.*/Failed-\d{8}-\d{6}\.LFs)\))")))
      << summary;
  const std::string failedList = list[1].str();
  EXPECT_EQ(failedList.rfind(home_.path(), 0), 0u) << "in the program folder";
  LoadFileList(engine_, failedList);
  EXPECT_EQ(engine_.workList(), (std::vector<std::string>{"/4 broken.pdf", "/5 encrypted.pdf", "/6 fake.pdf",
                                                          "/7 slow.pdf", "/8 gone.pdf"}));
  EXPECT_EQ(ItemsInState(engine_, BookState::Failed), engine_.workList());

  // A second run over the failed books alone, now readable: the list goes with the failures.
  test::WriteBytes(tools_.file("pdfinfo"), "#!/bin/sh\nexec pdfinfo \"$@\"\n");
  engine_.workList() = {"/7 slow.pdf"};
  RunBatch(engine_, sources_, stages);
  EXPECT_EQ(ListResults(engine_)[0].state, BookState::Title);
  // A run without failures names no list and leaves the earlier run's as it was.
  EXPECT_EQ(hooks_.summaries.back().find("список"), std::string::npos) << hooks_.summaries.back();
  EXPECT_TRUE(FileExists(failedList));
}

// Reads a field of the report back into the bytes it stands for: "\xHH" a byte, "\\" a backslash.
std::string Unescape(std::string_view field) {
  std::string bytes;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == '\\') {
      bytes += '\\';
      ++i;
    } else if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x') {
      bytes += static_cast<char>(std::stoi(std::string(field.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      bytes += field[i];
    }
  }
  return bytes;
}

TEST_F(Results, TheReportWritesEveryValueSoThatASpreadsheetReadsItBack) {
  std::vector<BookResult> rows(1);
  rows[0] = {"a, \"b\".pdf", "/x\ty", 12, "5-02-033164-9, 978-5-17-000000-1", "line\none", BookState::Failed, "why", {}};
  std::ostringstream tsv, csv;
  WriteReport(rows, ReportFormat::Tsv, tsv);
  WriteReport(rows, ReportFormat::Csv, csv);
  EXPECT_EQ(tsv.str(),
            "file\tfolder\tpages\tisbn\ttitle\tstate\treason\n"
            "a, \"b\".pdf\t/x\\x09y\t12\t5-02-033164-9, 978-5-17-000000-1\tline\\x0Aone\tfailed\twhy\n");
  EXPECT_EQ(csv.str(),
            "file,folder,pages,isbn,title,state,reason\n"
            "\"a, \"\"b\"\".pdf\",/x\ty,12,\"5-02-033164-9, 978-5-17-000000-1\",\"line\none\",failed,why\n");

  // A file name may hold any byte but "/": what could act on a terminal or is not UTF-8 is
  // escaped, and the escape reads back to the name's bytes.
  struct Case {
    std::string name, tsv, csv;
  };
  const Case cases[] = {
      {"evil\x1b]0;x\x07.pdf", "evil\\x1B]0;x\\x07.pdf", "evil\\x1B]0;x\\x07.pdf"},
      {"caf\xe9.pdf", "caf\\xE9.pdf", "caf\\xE9.pdf"},                    // Latin-1
      {"Толстой.pdf", "Толстой.pdf", "Толстой.pdf"},
      {"a\\x41.pdf", "a\\\\x41.pdf", "a\\\\x41.pdf"},                     // a backslash of its own
      {"csi\xc2\x9b" "2J.pdf", "csi\\xC2\\x9B2J.pdf", "csi\\xC2\\x9B2J.pdf"},  // a C1 control in UTF-8
      {"cut\xd0", "cut\\xD0", "cut\\xD0"},                                // a sequence the name's end cuts
      {"two\nlines\r.pdf", "two\\x0Alines\\x0D.pdf", "\"two\nlines\r.pdf\""},
  };
  for (const Case& c : cases) {
    rows[0] = {c.name, "/b", 0, "", "", BookState::New, "", {}};
    for (const ReportFormat format : {ReportFormat::Tsv, ReportFormat::Csv}) {
      std::ostringstream out;
      WriteReport(rows, format, out);
      const std::string& field = format == ReportFormat::Tsv ? c.tsv : c.csv;
      const std::string row = out.str().substr(out.str().find('\n') + 1);
      EXPECT_EQ(row.substr(0, field.size() + 1), field + (format == ReportFormat::Tsv ? '\t' : ',')) << row;
      EXPECT_TRUE(IsValidUtf8(row)) << row;
      if (format == ReportFormat::Tsv) {
        EXPECT_EQ(Unescape(field), c.name);
      }
    }
  }
}

}  // namespace
}  // namespace ambrel
