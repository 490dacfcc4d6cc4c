// The Open Library dumps into a UTF-8 local base: the lines of each edition, the dump read whole or
// not at all, and the titles found from it by the batch in the encoding each needs.
#include "basebuild/open_library.h"

#include <gtest/gtest.h>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "basebuild/gzip_lines.h"
#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/work_list.h"
#include "book_maker.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// Puts the JSON in the last of five tab-separated columns: type, key, revision, time, JSON. The
// key stays /books/OL1M whatever the JSON says, so two editions built here differ in their JSON
// alone.
std::string Edition(const std::string& json, const std::string& type = "/type/edition") {
  return type + "\t/books/OL1M\t3\t2020-01-01T00:00:00\t" + json + "\n";
}

TEST(OpenLibrary, EachIsbnOfAnEditionGivesABaseLine) {
  // Authors are looked up by the number inside their key: "/authors/OL23919A" in an edition finds
  // 23919 here. OL9A is left out on purpose, so that the second case has to fall back to
  // by_statement.
  const AuthorNames authors = {{23919, "J. K. Rowling"}, {1, "Лев Толстой"}};
  struct Case {
    const char* what;
    std::string line;
    bool isbnOnly;
    DumpLine kind;
    // The fields are: ISBN without hyphens, title, author, year, pages, ISBN as the dump gives it.
    // Thus "0-7475-3269-9" opens its line as 0747532699 and closes it unchanged. An unknown value
    // leaves its field empty but keeps the semicolons.
    std::string lines;
  };
  // The ISBN-13 lines come before the ISBN-10 lines, though the first JSON names isbn_10 first. A
  // semicolon inside a value would shift the fields, so it becomes a space: "Café; crème" gives
  // two spaces, one of them its own.
  const Case cases[] = {
      {"both arrays, subtitle, publishers, authors, a date with a month",
       Edition(R"({"title":"Harry Potter","subtitle":"the first book","publishers":["Bloomsbury","Raincoast"],)"
               R"("authors":[{"key":"/authors/OL23919A"}],"publish_date":"March 3, 1998","number_of_pages":223,)"
               R"("isbn_10":["0-7475-3269-9"],"isbn_13":["9780747532699"]})"),
       true, DumpLine::Edition,
       "9780747532699;Harry Potter: the first book. — Bloomsbury, Raincoast;J. K. Rowling;1998;223;9780747532699\r\n"
       "0747532699;Harry Potter: the first book. — Bloomsbury, Raincoast;J. K. Rowling;1998;223;0-7475-3269-9\r\n"},
      {"no author known: by_statement; a year and month",
       Edition(R"({"title":"Война и мир","authors":[{"key":"/authors/OL9A"}],"by_statement":"Л. Н. Толстой",)"
               R"("publish_date":"1998-03","isbn_13":["9785170000005","978-5-17-000000-1"]})"),
       true, DumpLine::Edition,
       "9785170000005;Война и мир;Л. Н. Толстой;1998;;9785170000005\r\n"
       "9785170000001;Война и мир;Л. Н. Толстой;1998;;978-5-17-000000-1\r\n"},
      {"accented Latin, Chinese, a ';' and a tab in a value, a title prefix",
       Edition(R"({"title_prefix":"Le ","title":"Café; crème\tbrûlée","authors":[{"key":"/authors/OL1A"}],)"
               R"("publish_date":"1998","isbn_10":["014032872X"],"publishers":["北京"]})"),
       true, DumpLine::Edition, "014032872X;Le Café  crème brûlée. — 北京;Лев Толстой;1998;;014032872X\r\n"},
      {"no ISBN, all lines", Edition(R"({"title":"Untitled"})"), false, DumpLine::Edition, ";Untitled;;;;\r\n"},
      {"no ISBN, ISBN only", Edition(R"({"title":"Untitled"})"), true, DumpLine::Edition, ""},
      {"not an edition", Edition(R"({"location":"/books/OL2M"})", "/type/redirect"), true, DumpLine::NotEdition, ""},
      {"a line cut short", "/type/edition\t/books/OL1M\t3\n", true, DumpLine::Cut, ""},
      {"JSON cut short", Edition(R"({"title":"Harry)"), true, DumpLine::BadJson, ""},
      {"JSON of another shape", Edition(R"(["title"])"), true, DumpLine::BadJson, ""},
  };
  // One parser serves all the cases and the author line after them, so the JSON that fails to
  // parse must leave it usable for the next line.
  simdjson::dom::parser parser;
  for (const Case& c : cases) {
    // Made anew for each case, so that a case expecting no line at all is really compared with an
    // empty string.
    std::string out;
    std::uint64_t isbns = 0;
    EXPECT_EQ(ConvertEditionLine(parser, c.line, false, &authors, {c.isbnOnly}, out, isbns), c.kind) << c.what;
    EXPECT_EQ(out, c.lines) << c.what;
  }
  std::uint64_t number = 0;
  std::string name;
  EXPECT_TRUE(ReadAuthorLine(
      parser, "/type/author\t/authors/OL23919A\t5\t2020\t{\"key\":\"/authors/OL23919A\",\"name\":\"J. K. Rowling\"}",
      false, number, name));
  EXPECT_EQ(number, 23919u);
  EXPECT_EQ(name, "J. K. Rowling");
  // A key that does not end as an author's does gives 0, so 0 stands for "no author number".
  EXPECT_EQ(AuthorNumber("/authors/OL12X"), 0u);
}

class OpenLibraryRun : public ::testing::Test {
 protected:
  OpenLibraryRun() : engine_(home_.path(), hooks_) {
    Settings& s = engine_.settings();
    s.setText("EditFileOpenLibrary", dir_.file("editions.txt.gz"));
    s.setText("EditFileOpenLibraryAuthors", dir_.file("authors.txt.gz"));
    s.setText("EditFileOpenLibraryTxt", dir_.file("ol.txt"));
  }
  // Writes a dump as gzip does, in `members` gzip members one after another.
  void dump(const std::string& name, const std::vector<std::string>& lines, int members = 1) {
    const std::string plain = dir_.file(name + ".plain");
    std::string all;
    for (const std::string& l : lines) all += l;
    // The members are appended below, so a dump left under this name would otherwise stay at the
    // front of the new one.
    fs::remove(dir_.file(name));
    // Rounded up so that the pieces cover the whole text: 10 bytes in 3 members give pieces of 4,
    // 4 and 2. A cut may fall inside a line, which the reader then has to join across two members.
    const std::size_t part = all.size() / static_cast<std::size_t>(members) + 1;
    for (int m = 0; m < members; ++m) {
      // The start is held to the text's length because substr throws when it begins past the end,
      // as it would for one byte in three members (starts 0, 1, 2).
      WriteBytes(plain, all.substr(std::min(all.size(), part * static_cast<std::size_t>(m)), part));
      samples::Shell("gzip -c " + plain + " >> " + dir_.file(name));
    }
    fs::remove(plain);
  }
  // Takes the paths from the settings at each call, so a test changes the dump or the authors
  // between two conversions by setting the text alone.
  bool convert() {
    const Settings& s = engine_.settings();
    return ConvertOpenLibrary(engine_, s.text("EditFileOpenLibrary"), s.text("EditFileOpenLibraryAuthors"),
                              s.text("EditFileOpenLibraryTxt"));
  }
  std::vector<std::string> log() const { return hooks_.logLines(OperationId::OpenLibraryDump); }

  class Hooks : public test::RecordingHooks {
   public:
    // Drops the recorded lines of this one operation, so that log() shows the latest conversion
    // and not those before it in the same test.
    void clearLog(OperationId log) override {
      std::erase_if(logs, [&](const auto& l) { return l.first == log; });
    }
    // A Stop comes while the run reports how far it has got.
    void showCount(OperationId operation, std::string_view text) override {
      test::RecordingHooks::showCount(operation, text);
      // An empty std::function throws when called, hence the check; tests that set no callback go
      // through here too.
      if (onReport) onReport();
    }
    void showProgress(const Progress& progress) override {
      test::RecordingHooks::showProgress(progress);
      if (onReport) onReport();
    }
    std::function<void()> onReport;
  };

  // The engine is built from home_ and hooks_, so it must be declared after them; it is then also
  // destroyed before them.
  test::TempDir home_, dir_;
  Hooks hooks_;
  Engine engine_;
};

TEST_F(OpenLibraryRun, TheBaseIsUtf8AndTheBatchFindsEachTitleInTheEncodingItNeeds) {
  dump("authors.txt.gz",
       {"/type/author\t/authors/OL1A\t1\t2020\t{\"key\":\"/authors/OL1A\",\"name\":\"Толстой Л.Н.\"}\n",
        "/type/author\t/authors/OL2A\t1\t2020\t{\"key\":\"/authors/OL2A\",\"name\":\"Roald Dahl\"}\n"});
  std::vector<std::string> lines = {
      Edition(
          R"({"title":"Война и мир","authors":[{"key":"/authors/OL1A"}],"publish_date":"2001","number_of_pages":1200,"isbn_13":["9785170000005"]})"),
      Edition(
          R"({"title":"Café crème","authors":[{"key":"/authors/OL2A"}],"publish_date":"c1988","isbn_10":["0140328726"]})"),
      Edition(R"({"title":"红楼梦","publish_date":"1982","isbn_13":["9787020000005"]})"),
      Edition("{\"title\":", "/type/edition"),
      "/type/edition\tcut\n",
      Edition(R"({})", "/type/delete"),
  };
  // Enough filler editions that the dump spans several blocks and gzip members.
  for (int i = 0; i < 30000; ++i)
    lines.push_back(Edition(R"({"title":"Filler )" + std::to_string(i) + R"(","isbn_13":["978000)" +
                            std::to_string(1000000 + i) + R"("]})"));
  dump("editions.txt.gz", lines, 3);
  ASSERT_TRUE(convert());
  const std::string base = ReadBytes(dir_.file("ol.txt"));
  ASSERT_TRUE(base.starts_with(kUtf8Bom));
  EXPECT_NE(base.find("9785170000005;Война и мир;Толстой Л.Н.;2001;1200;9785170000005\r\n"), std::string::npos);
  // The lines are counted back from the end of the log, so a line added after the totals shifts
  // all these indexes. At least seven lines are needed.
  const auto lines_ = log();
  EXPECT_EQ(lines_[lines_.size() - 3], " Не издания - 1 (строки 6)");
  EXPECT_EQ(lines_[lines_.size() - 2], " Обрезанные строки - 1 (строки 5)");
  EXPECT_EQ(lines_[lines_.size() - 1], " JSON не разобран - 1 (строки 4)");
  // The 30000 fillers and the first three editions; the three faulty lines add nothing.
  EXPECT_EQ(lines_[lines_.size() - 4], " Записей с ISBN - 30003");
  EXPECT_EQ(lines_[lines_.size() - 7], " Ok. " + dir_.file("ol.txt"));

  // The base loaded, a batch over books that print these ISBNs; the title line names the ISBN as
  // the base holds it.
  const std::string books = dir_.file("books");
  fs::create_directories(books);
  // The books print their ISBNs with hyphens while the base opens its lines without them, so a
  // title is found only if both come to the same form.
  samples::MakeTextPdf(books + "/ru.pdf", 1, [](int) { return std::string("ISBN 978-5-17-000000-5"); });
  samples::MakeTextPdf(books + "/fr.pdf", 1, [](int) { return std::string("ISBN 0-14-032872-6"); });
  samples::MakeTextPdf(books + "/zh.pdf", 1, [](int) { return std::string("ISBN 978-7-02-000000-5"); });
  Settings& s = engine_.settings();
  s.setText("EditNBazaISBN", dir_.file("ol.txt"));
  s.setText("EditDir", books);
  s.setNumber("RGroupSetFAtt", 1);
  TitleSources sources;
  // The base has to be loaded before the batch starts, and EditDir set before the list is made,
  // since the list is built from that folder.
  ASSERT_TRUE(LoadBaseFromSettings(engine_, sources));
  RebuildFileList(engine_);
  BookPipelines stages(engine_);
  RunBatch(engine_, sources, stages);
  // All these letters exist in Windows-1251, so the title is written in it and without a mark.
  EXPECT_EQ(ReadBytes(books + "/ru.pdf.NameBook"),
            Utf8ToCp1251("Толстой Л.Н. Война и мир 2001г. 1200с. ISBN 9785170000005\r\n"));
  // Windows-1251 has no "é" or "è", so this title is written in UTF-8, and the mark at the front
  // tells a reader so. The year comes from "c1988".
  EXPECT_EQ(ReadBytes(books + "/fr.pdf.NameBook"),
            std::string(kUtf8Bom) + "Roald Dahl Café crème 1988г. ISBN 0140328726\r\n");
  EXPECT_EQ(ReadBytes(books + "/zh.pdf.NameBook"), std::string(kUtf8Bom) + "红楼梦 1982г. ISBN 9787020000005\r\n");
}

TEST_F(OpenLibraryRun, ABaseIsReplacedOnlyByAWholeDump) {
  engine_.settings().setText("EditFileOpenLibraryAuthors", "");
  // The old base is in Windows-1251 without a mark, so the append further down has to convert it
  // and not just copy its bytes.
  WriteBytes(dir_.file("ol.txt"), Utf8ToCp1251("5020331649;Старая;Автор;2001;100;5-02-033164-9\r\n"));
  const std::string before = ReadBytes(dir_.file("ol.txt"));
  std::vector<std::string> lines;
  for (int i = 0; i < 50000; ++i)
    lines.push_back(Edition(R"({"title":"Book )" + std::to_string(i) + R"(","isbn_13":["978000)" +
                            std::to_string(1000000 + i) + R"("]})"));
  dump("editions.txt.gz", lines);

  // Cut short, as a download that broke off.
  const std::string whole = ReadBytes(dir_.file("editions.txt.gz"));
  // Half of the compressed bytes: the gzip stream breaks off before its end, after many good lines
  // could already have been converted.
  WriteBytes(dir_.file("editions.txt.gz"), whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(convert());
  // Compared byte for byte: lines converted before the break must not reach the base.
  EXPECT_EQ(ReadBytes(dir_.file("ol.txt")), before);
  EXPECT_NE(log().at(log().size() - 2).find("обрезан"), std::string::npos) << log().at(log().size() - 2);
  EXPECT_EQ(log().back(), " Файл " + dir_.file("ol.txt") + " не изменён.");

  // Stopped.
  WriteBytes(dir_.file("editions.txt.gz"), whole);
  // The Stop is raised from inside a progress report, so the dump must be long enough for the run
  // to report at least once.
  hooks_.onReport = [&] { engine_.StopFlag = true; };
  EXPECT_FALSE(convert());
  // Without this the next conversion would be stopped as well. StopFlag itself is not reset by the
  // test, so an old Stop must not carry over into the next run.
  hooks_.onReport = nullptr;
  EXPECT_EQ(ReadBytes(dir_.file("ol.txt")), before);
  EXPECT_EQ(log().back(), " Остановлено. Файл " + dir_.file("ol.txt") + " не изменён.");

  // Appended to: the Windows-1251 base carried over in UTF-8.
  engine_.settings().setChecked("CBoxAppendOpenLibrary", true);
  EXPECT_TRUE(convert());
  const std::string base = ReadBytes(dir_.file("ol.txt"));
  // The mark stands once, at the very front, and the old line comes before the new ones.
  EXPECT_TRUE(base.starts_with(std::string(kUtf8Bom) + "5020331649;Старая;Автор;2001;100;5-02-033164-9\r\n"));
  // The last book is i = 49999: 1000000 + 49999 = 1049999, which after "978000" gives
  // 9780001049999.
  EXPECT_TRUE(base.ends_with("9780001049999;Book 49999;;;;9780001049999\r\n"));
  // Looks at the folder after a broken, a stopped and a finished run together, so a temporary file
  // left by any of the three shows here.
  for (const auto& e : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().string().find(".~ambrel-"), std::string::npos);

  // A link planted under the temporary name the converter once used (the base beside it on a
  // share): the temporary file has a name nobody can guess, made new, so the link's target stays.
  WriteBytes(dir_.file("victim"), "victim");
  // The converter runs inside the test's own process, so getpid() gives the number that such a
  // name would have carried.
  const std::string planted = dir_.file("ol.txt.~ambrel-" + std::to_string(getpid()));
  fs::create_symlink(dir_.file("victim"), planted);
  engine_.settings().setChecked("CBoxAppendOpenLibrary", false);
  EXPECT_TRUE(convert());
  EXPECT_EQ(ReadBytes(dir_.file("victim")), "victim");
  // Had the link been renamed over the base, the base would now be a link itself.
  EXPECT_FALSE(fs::is_symlink(dir_.file("ol.txt")));
  EXPECT_TRUE(ReadBytes(dir_.file("ol.txt")).ends_with("9780001049999;Book 49999;;;;9780001049999\r\n"));
  fs::remove(planted);

  // A missing dump.
  engine_.settings().setText("EditFileOpenLibrary", dir_.file("none.gz"));
  EXPECT_FALSE(convert());
  // The whole log is compared, so the lines of the earlier conversions must have been cleared, and
  // this message stands alone.
  EXPECT_EQ(log(), std::vector<std::string>{" Файл не найден" + dir_.file("none.gz")});
}

// The dump reader on its own: whatever the file's shape, the blocks join into its text line for
// line, each block of whole lines numbered from where it starts, a line too long to keep passed
// over and named in the block after it.
TEST(GzipLines, BlocksOfWholeLinesFromPlainAndGzipFilesOfEveryShape) {
  test::TempDir dir;
  const std::string longLine(2 * kLongestLine, 'x');  // well past the limit: blocks grow by doubling
  struct Case {
    const char* name;
    std::string text;     // the file's text
    int members;          // gzip members it is cut into; 0 for a plain file
    std::string trailer;  // bytes after the last member
    std::string lines;    // what the blocks hold, joined
    std::vector<std::uint64_t> overlong;
    std::uint64_t lineCount;
  };
  std::string many;
  for (int i = 0; i < 300000; ++i) many += "line " + std::to_string(i) + "\n";
  const Case cases[] = {
      {"empty plain", "", 0, "", "", {}, 0},
      {"plain, last line without its break", "a\nb", 0, "", "a\nb\n", {}, 2},
      {"gzip of many blocks in three members", many, 3, "", many, {}, 300000},
      {"gzip followed by bytes that are not a member", "a\nb\n", 1, "garbage", "a\nb\n", {}, 2},
      {"a line too long in the middle", "a\n" + longLine + "\nb\n", 1, "", "a\nb\n", {2}, 3},
      {"a line too long at the end", "a\n" + longLine, 0, "", "a\n", {2}, 2},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("dump");
    // The gzip pieces are appended to the path all the cases share, so the file of the case before
    // has to go first.
    fs::remove(path);
    if (c.members == 0) {
      WriteBytes(path, c.text);
    } else {
      const std::size_t part = c.text.size() / static_cast<std::size_t>(c.members) + 1;
      for (int m = 0; m < c.members; ++m) {
        WriteBytes(dir.file("part"), c.text.substr(std::min(c.text.size(), part * static_cast<std::size_t>(m)), part));
        samples::Shell("gzip -c " + dir.file("part") + " >> " + path);
      }
      // Written after the last member, so the reader meets these bytes where another member could
      // begin; it is expected to end there without a failure.
      std::ofstream(path, std::ios::app | std::ios::binary) << c.trailer;
    }
    GzipLineReader reader(path);
    std::string joined;
    std::vector<std::uint64_t> overlong;
    // The number the next line of the file should have, counted from 1 independently of the
    // reader.
    std::uint64_t next = 1;
    // One block is reused for the whole file, so the reader must replace its list of overlong
    // lines each time; entries kept from before would be counted twice.
    for (LineBlock block; reader.next(block);) {
      next += block.overlong.size();  // the lines passed over come before the block that names them
      EXPECT_EQ(block.firstLine, next) << c.name;
      // A block may hold no text when it just names an overlong line at the end of the file; the
      // size is tested first because back() needs a character. A last line without its break gets
      // one from the reader.
      EXPECT_TRUE(block.size == 0 || block.text().back() == '\n') << c.name;
      overlong.insert(overlong.end(), block.overlong.begin(), block.overlong.end());
      joined += block.text();
      next += static_cast<std::uint64_t>(std::count(block.text().begin(), block.text().end(), '\n'));
    }
    // The loop ends in the same way at the end of the file and on an error, so only the failure
    // text tells them apart.
    EXPECT_EQ(reader.failure(), "") << c.name;
    // Compared inside EXPECT_TRUE so that a mismatch prints two sizes and not megabytes of text.
    EXPECT_TRUE(joined == c.lines) << c.name << ": " << joined.size() << " bytes, expected " << c.lines.size();
    EXPECT_EQ(overlong, c.overlong) << c.name;
    // next is one past the last line; overlong lines count too, so "a" and a long last line make
    // 2.
    EXPECT_EQ(next - 1, c.lineCount) << c.name;
  }
}

}  // namespace
}  // namespace ambrel
