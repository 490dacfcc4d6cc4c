/*
 * Exercises the buffered output class, the CSV parsing helpers and the three converters that turn
 * a library export, a store feed or an Open Library dump into a text base of semicolon-separated
 * records. The fixture writes an input into a temporary folder, runs a converter through one
 * shared engine, and reads back the output, the log and the status lines. Two tests then load the
 * produced base and look a book up by ISBN, so the written format and the loader are checked
 * against each other. Settings, log hooks and output files live as long as one test, so the order
 * of steps inside a test matters: CSV conversions append to an existing output, while feed
 * conversions replace it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "basebuild/base_records.h"
#include "basebuild/library_csv.h"
#include "basebuild/open_library.h"
#include "basebuild/sbuf_out.h"
#include "basebuild/store_xml.h"
#include "lookup/local_isbn_base.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using test::ReadBytes;
using test::WriteBytes;

TEST(SBufOut, AppendsOrEmptiesAsAskedAndRetriesAfterAFailure) {
  test::TempDir dir;
  const std::string a = dir.file("a.txt"), b = dir.file("b.txt");
  {
    // Each TSBufOut here lives in its own scope because its end flushes the buffer and closes the
    // file; the read below would otherwise miss bytes still held in memory. With CretateNew
    // untouched, the second object adds to what the first wrote.
    TSBufOut out;
    out.setFileName(a);
    EXPECT_TRUE(out.Put(""));
    EXPECT_TRUE(FileExists(a)) << "an empty Put opens and creates the file";
    EXPECT_TRUE(out.Put("one\r\n"));
  }
  {
    TSBufOut out;
    out.setFileName(a);
    EXPECT_TRUE(out.Put("two\r\n"));
  }
  EXPECT_EQ(ReadBytes(a), "one\r\ntwo\r\n");

  TSBufOut fresh;
  // Emptying happens when a name is opened, not at each Put. Setting the same name again keeps the
  // file open, so a.txt ends as "xy"; moving to b.txt finishes a.txt and drops the "old" already
  // in b.txt.
  fresh.CretateNew = true;
  fresh.setFileName(a);
  EXPECT_TRUE(fresh.Put("x"));
  fresh.setFileName(a);  // the same name: still open, not emptied again
  EXPECT_TRUE(fresh.Put("y"));
  WriteBytes(b, "old");
  fresh.setFileName(b);
  EXPECT_TRUE(fresh.Put("z"));
  EXPECT_TRUE(fresh.Close());
  EXPECT_EQ(ReadBytes(a), "xy");
  EXPECT_EQ(ReadBytes(b), "z");

  TSBufOut missing;
  missing.setFileName(dir.file("no/folder.txt"));
  EXPECT_FALSE(missing.Put("x"));
  std::filesystem::create_directory(dir.file("no"));
  EXPECT_TRUE(missing.Put("x")) << "the next Put tries to open again";

  TSBufOut device;  // an output is a regular file: a device (or a FIFO) under its name is never opened
  // Writes to /dev/full fail with a full-disk error, but a small Put would merely be buffered and
  // return true. Getting false for five bytes therefore shows that the refusal comes at opening.
  device.setFileName("/dev/full");
  EXPECT_FALSE(device.Put("small"));

  // A file that takes no more bytes: every failed write comes back as a result.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit none = old;
  // Only the soft limit is lowered; the hard one stays, so an unprivileged process can raise the
  // limit again afterwards.
  none.rlim_cur = 0;
  const auto oldSignal = signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
  TSBufOut full;
  full.setFileName(dir.file("full.txt"));
  // The results are kept in variables and checked after the limit is restored, since the limit
  // covers the whole process, including any report file the test runner writes. Five bytes fit the
  // buffer, so the failure first shows at Close; 131072 bytes do not, so that Put itself reports
  // it.
  const bool small = full.Put("small"), closed = full.Close(), large = full.Put(std::string(1 << 17, 'x'));
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_TRUE(small) << "kept in the buffer";
  EXPECT_FALSE(closed);
  EXPECT_FALSE(large);
}

TEST(LibraryCsvHelpers, ValuesParenthesesAndCuts) {
  struct Split {
    std::string text;
    std::vector<std::string> values;
  };
  // Outside quotes a blank separates values just as a comma does, and a doubled quote inside
  // quotes stands for one. A closing quote ends the value even with no comma after it, an unclosed
  // one takes the rest of the text, and a trailing comma adds an empty value, yet empty text gives
  // no values at all.
  const Split splits[] = {
      {R"x("a","b c",d)x", {"a", "b c", "d"}},
      {R"x( "a" , "say ""hi""" ,,x)x", {"a", "say \"hi\"", "", "x"}},
      {"one two,", {"one", "two", ""}},
      {R"x("a"b,c)x", {"a", "b", "c"}},
      {R"x("open)x", {"open"}},
      {"", {}},
  };
  for (const auto& s : splits) EXPECT_EQ(SplitCommaText(s.text), s.values) << s.text;

  // Blanking keeps the length: the eight characters of "(в пер.)" become eight spaces, ten with
  // the spaces around them. This count relies on CP1251, where a Cyrillic letter is one byte. A
  // stray ")" becomes one space, and an unclosed "(" blanks everything to the end.
  EXPECT_EQ(BlankParentheses(Utf8ToCp1251("5-02 (в пер.) x)y(z")), Utf8ToCp1251("5-02          x y  "));
  EXPECT_EQ(SemicolonsToSpaces("a;b;"), "a b ");
  // The ends are trimmed and the apostrophe becomes a space, but runs of spaces are only
  // shortened, not reduced to one: two remain before y.
  EXPECT_EQ(CutCsvValue("  it's \"x\"   y  ", 100), "it s x  y");
  EXPECT_EQ(CutCsvValue("abcdef", 3), "abc");

  std::string report;
  EXPECT_FALSE(SplitLibraryCsvLine(R"x("a","b","c")x", report).has_value());
  EXPECT_EQ(report, R"x(old=3 Count=3 "a","b","c")x");
  // The title is the first two values joined by a space, which is why an empty second value leaves
  // a trailing space in the titles expected further on. The ISBN text keeps the raw
  // quote-semicolon-quote between its two parts; "(x)" adds three spaces to the one before it.
  const auto r = SplitLibraryCsvLine(R"y("T","sub","A","2000","10 p.","5-02 (x)";"978")y", report);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->title, "T sub");
  EXPECT_EQ(r->isbnText, "5-02    \";\"978");
  const auto bars = SplitLibraryCsvLine(R"y("a||b";"c","","A","","","x")y", report);
  ASSERT_TRUE(bars.has_value());
  EXPECT_EQ(bars->title, "a||b\";\"c ") << "the separator is text; a '||' of the data stays as it is";
}

// Gives each test its own folder, hooks and engine. Output files are not removed between
// conversions within a test, so a test that needs a fresh CSV base deletes rgb.txt itself.
class Builders : public ::testing::Test {
 protected:
  Builders() : engine_(dir_.path(), hooks_) {}

  class Hooks : public test::RecordingHooks {
   public:
    // A Stop comes while the run reports how far it has got.
    void showCount(OperationId operation, std::string_view text) override {
      // The caption is recorded before onReport runs, so the report that triggers a Stop is still
      // in the list.
      captions.emplace_back(std::string(OperationName(operation)) + "=" + std::string(text));
      if (onReport) onReport();
    }
    void showProgress(const Progress&) override {
      if (onReport) onReport();
    }
    void clearLog(OperationId log) override {
      // Drops the lines of one operation and leaves the other logs alone. Converters clear their
      // log when they start, so log() shows the latest run.
      logs.erase(std::remove_if(logs.begin(), logs.end(), [&](auto& l) { return l.first == log; }), logs.end());
    }
    std::vector<std::string> captions;
    // Empty unless a test sets it, hence the check before each call. Tests use it to raise
    // StopFlag in the middle of a run.
    std::function<void()> onReport;
  };

  std::string csv(const std::string& utf8Lines) {
    WriteBytes(dir_.file("rgb.csv"), utf8Lines);
    return dir_.file("rgb.csv");
  }
  std::string convertCsv(const std::string& utf8Lines) {
    ConvertLibraryCsv(engine_, csv(utf8Lines), dir_.file("rgb.txt"));
    // The input is written as UTF-8 but the base comes out in CP1251, so it is decoded for
    // comparison. An output that was not created reads as an empty string.
    return FileExists(dir_.file("rgb.txt")) ? Cp1251ToUtf8(ReadBytes(dir_.file("rgb.txt"))) : "";
  }
  std::string convertXml(const std::string& cp1251Feed) {
    // Unlike the CSV helper, this one takes bytes already in CP1251, the encoding the feed
    // declares.
    WriteBytes(dir_.file("books.xml"), cp1251Feed);
    ConvertStoreXml(engine_, dir_.file("books.xml"), dir_.file("ozon.txt"));
    return Cp1251ToUtf8(ReadBytes(dir_.file("ozon.txt")));
  }
  std::vector<std::string> log(OperationId id) const { return hooks_.logLines(id); }

  // Members are built in the order declared, and engine_ is constructed from dir_ and hooks_, so
  // it must stay below both.
  test::TempDir dir_;
  Hooks hooks_;
  Engine engine_;
  TitleSources sources_;
};

const char kWar[] = R"y("Война и мир","роман","Толстой Л.Н.","2001","1200 с.","5-02-033164-9 (в пер.)")y";
// Two ISBNs, each in its own quotes with a semicolon between. The first is the same number as in
// kWar, so a lookup that must tell the two books apart uses the second.
const char kTwo[] = R"x("Задачи","","Иванов; Петров","2010","300","5-02-033164-9";"978-5-17-000000-1")x";

TEST_F(Builders, CsvRecordsBecomeBaseLinesThatTheLoaderFinds) {
  // Mixes CRLF and LF line ends and adds two lines that must not reach the base: one with three
  // values and one without a title.
  const std::string out = convertCsv(std::string(kWar) + "\r\n" + kTwo + "\n" + R"x("a","b","c")x" + "\n" +
                                     R"x("","","Автор","2000","10","978-5-02-033164-3")x" + "\n");
  // The first field holds the lookup keys, digits alone, with a comma between two of them. A
  // semicolon inside a value would split the field, so "Иванов; Петров" gets a space in its place
  // and shows two.
  EXPECT_EQ(out,
            "5020331649;Война и мир роман;Толстой Л.Н.;2001;1200 с.;5-02-033164-9         \r\n"
            "5020331649,9785170000001;Задачи ;Иванов  Петров;2010;300;5-02-033164-9,978-5-17-000000-1\r\n")
      << "a malformed line is reported and left out, never written with another line's values";
  const auto lines = log(OperationId::LibraryCsv);
  EXPECT_EQ(lines[0], R"x(old=3 Count=3 "a","b","c")x");
  EXPECT_EQ(lines[1], R"x(err Title - "","","Автор","2000","10","978-5-02-033164-3")x");
  // All four lines count in the total, but the malformed one enters no ISBN count. The untitled
  // record does: it is the one with 13 characters, while kTwo is counted once, as 10, despite its
  // two numbers.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 8, lines.end()),
            (std::vector<std::string>{"\n Всего записей  - 4 в файле " + dir_.file("rgb.csv"),
                                      " Нет заглавия (пустые 245$a и 245$b) - 1", " Краткая статистика по ISBN ",
                                      " Есть ISBN - 3", " Нет  ISBN - 0", " ISBN 13 символов - 1",
                                      " ISBN 10 символов - 2", " длина ISBN  не 10 или 13 символов- 0"}));

  engine_.settings().setText("EditNBazaISBN", dir_.file("rgb.txt"));
  ASSERT_TRUE(LoadBaseFromSettings(engine_, sources_));
  EXPECT_EQ(GetNameBook(engine_, sources_, "978-5-17-000000-1"),
            "Иванов  Петров Задачи  2010г. 300с. ISBN 5-02-033164-9,978-5-17-000000-1");

  convertCsv(kWar);
  EXPECT_EQ(SplitTextLines(LoadTextRetry(dir_.file("rgb.txt"))).size(), 3u) << "a second run appends";
}

// A conversion killed half way leaves its temporary output beside the base (unlocked once its
// maker is gone); the next conversion, a minute later or more, removes it, but never the output of
// a conversion still running.
TEST_F(Builders, TheNextConversionRemovesWhatAKilledOneLeft) {
  const std::string dead = dir_.file("rgb.txt.~ambrel-00c0ffee00c0ffee");
  WriteBytes(dead, "half a base");
  // CreateTempFile returns an open descriptor, and the file stays locked while it is held. Both
  // files are then dated ten minutes back, so age cannot be what spares this one: the lock is. It
  // must stay open until the checks are done.
  const NewTempFile running = CreateTempFile(dir_.file("rgb.txt.~ambrel-"));
  for (const std::string& path : {dead, running.path}) {
    const struct timespec longAgo[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
  }
  convertCsv(kWar);
  EXPECT_FALSE(FileExists(dead));
  EXPECT_TRUE(FileExists(running.path));
  close(running.fd);
}

TEST_F(Builders, IsbnOnlyAndMySqlRows) {
  // With this option a record whose number has a wrong length is reported, as 12-3 is with its
  // digits 123, while one with no number at all is left out silently: the next log line is already
  // the statistics.
  engine_.settings().setChecked("CBoxWithISBNOnly", true);
  const std::string out = convertCsv(R"x("Short","","A","","","12-3")x"
                                     "\n"
                                     R"x("No ISBN","","A","","","")x"
                                     "\n" +
                                     std::string(kTwo) + "\n");
  EXPECT_EQ(out, "5020331649,9785170000001;Задачи ;Иванов  Петров;2010;300;5-02-033164-9,978-5-17-000000-1\r\n");
  EXPECT_EQ(log(OperationId::LibraryCsv)[0], R"x(err ISBN - 123 "Short","","A","","","12-3")x");
  EXPECT_TRUE(log(OperationId::LibraryCsv)[1].starts_with("\n Всего записей"));

  // The CSV converter appends, so the old base has to go or its lines would be mixed with the
  // MySQL rows.
  std::filesystem::remove(dir_.file("rgb.txt"));
  engine_.settings().setChecked("CBoxRGBtoMySQL", true);
  const std::string longTitle(600, 'T');
  const std::string rows = convertCsv(std::string(kTwo) + "\n\"" + longTitle + "\",\"it's\",\"A \"\"B\"\"\",\"\",\"\",\"5020331649\"\n");
  const auto lines = SplitTextLines(rows);
  // One row is written per ISBN: two for kTwo and one for the long title. Values are quoted here,
  // so the semicolon between the authors stays, and the title of 600 letters is cut to 512.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], R"x("5020331649","Задачи","Иванов; Петров","2010","300","5-02-033164-9,978-5-17-000000-1")x");
  EXPECT_EQ(lines[1].substr(0, 17), R"x("9785170000001",")x");
  EXPECT_EQ(lines[2], "\"5020331649\",\"" + std::string(512, 'T') + "\",\"A B\",\"\",\"\",\"5020331649\"");
}

TEST_F(Builders, CsvProgressEveryFiveHundredLinesAndStop) {
  std::string lines;
  // Starting from 5000000000 keeps each number at ten digits, so every line is a valid record.
  // Progress comes at 500 and 1000; the last 200 lines add no caption.
  for (int i = 0; i < 1200; ++i) lines += "\"T\",\"\",\"A\",\"2000\",\"1\",\"" + std::to_string(5000000000LL + i) + "\"\n";
  convertCsv(lines);
  EXPECT_EQ(hooks_.captions, (std::vector<std::string>{"library-csv=500", "library-csv=1000"}));
  EXPECT_EQ(log(OperationId::LibraryCsv)[0], "\n Всего записей  - 1200 в файле " + dir_.file("rgb.csv"));
  EXPECT_THROW(ConvertLibraryCsv(engine_, dir_.file("missing.csv"), dir_.file("new.txt")), FileError);
  EXPECT_THROW(ConvertLibraryCsv(engine_, dir_.file("rgb.csv"), "/dev/full"), FileError) << "a failed write is no success";
  EXPECT_FALSE(FileExists(dir_.file("new.txt")));
}

// An export of some megabytes (it is converted in blocks side by side), every seventh line
// malformed; its base records and the reports of the malformed lines, in order.
struct LargeExport {
  std::string csv, base;
  std::vector<std::string> reports;
};
// Builds the input and the expected results side by side. A line whose index leaves 3 when divided
// by 7 gets two values and a report; the others get a 13-digit key padded with zeros, so index 42
// gives 9780000000042.
LargeExport MakeLargeExport(int lines) {
  LargeExport e;
  for (int i = 0; i < lines; ++i) {
    const std::string n = std::to_string(i);
    if (i % 7 == 3) {
      const std::string line = "\"Книга " + n + "\",\"обрыв\"";
      e.csv += line + "\n";
      e.reports.push_back("old=2 Count=2 " + line);
      continue;
    }
    const std::string key = "978" + std::string(10 - n.size(), '0') + n;
    e.csv += "\"Книга номер " + n + " о разном\",\"\",\"Ёлкин Ё.Ё.\",\"2000\",\"100 с.\",\"" + key + "\"\r\n";
    e.base += key + ";Книга номер " + n + " о разном ;Ёлкин Ё.Ё.;2000;100 с.;" + key + "\r\n";
  }
  return e;
}

TEST_F(Builders, LargeExportsKeepTheOrderOfTheirLinesAndReportsAndStopEndsWithWholeLines) {
  const LargeExport e = MakeLargeExport(40000);
  EXPECT_EQ(convertCsv(e.csv), e.base);
  const auto lines = log(OperationId::LibraryCsv);
  ASSERT_EQ(lines.size(), e.reports.size() + 8);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(e.reports.size())), e.reports);
  EXPECT_EQ(lines[e.reports.size()], "\n Всего записей  - 40000 в файле " + dir_.file("rgb.csv"));
  EXPECT_EQ(hooks_.captions.size(), 80u);
  EXPECT_EQ(hooks_.captions.back(), "library-csv=40000");

  std::filesystem::remove(dir_.file("rgb.txt"));
  // StopFlag is raised at the first progress report, so the run has begun but most of the export
  // is still ahead.
  hooks_.onReport = [&] { engine_.StopFlag = true; };
  const std::string stopped = convertCsv(e.csv);
  EXPECT_LT(stopped.size(), e.base.size());
  EXPECT_TRUE(e.base.starts_with(stopped)) << "the output is the first lines' records, whole";
  EXPECT_TRUE(log(OperationId::LibraryCsv).back().starts_with(" длина ISBN")) << "the statistics still close the log";
}

// The Cyrillic text is spelled as CP1251 bytes in hex escapes. Such an escape swallows any hex
// digit that follows it, so a letter from a to f must not come directly after one. The second
// offer has no ISBN and an author made of a line break alone, which counts as empty.
const char kFeed[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<offers>\r\n"
    "<offer id=\"1\" type=\"book\" available=\"true\">\r\n"
    "<author>\xD2\xEE\xEB\xF1\xF2\xEE\xE9 \xCB.\xCD.</author>\r\n"
    "<name>\xC2\xEE\xE9\xED\xE0 \xE8 \xEC\xE8\xF0: &quot;\xF0\xEE\xEC\xE0\xED&quot;</name>\r\n"
    "<year>2001</year>\r\n<ISBN>5-02-033164-9, 978-5-17-000000-1</ISBN>\r\n<page_extent>1200</page_extent>\r\n"
    "</offer>\r\n"
    "<offer id=\"2\" type=\"book\"><name>No ISBN</name><author>\r\n</author></offer>\r\n"
    "</offers>\r\n";

TEST_F(Builders, FeedOffersBecomeBaseLinesThatTheLoaderFinds) {
  const std::string out = convertXml(kFeed);
  // Entities are not decoded: the ampersand and semicolon of &quot; turn into spaces and the name
  // stays. Each record ends with a semicolon, unlike those of the CSV converter.
  EXPECT_EQ(out,
            "5020331649,9785170000001;Война и мир   quot роман quot ;Толстой Л.Н.;2001;1200;5-02-033164-9, 978-5-17-000000-1;\r\n"
            ";No ISBN;;;;;\r\n");
  EXPECT_EQ(log(OperationId::StoreXml),
            (std::vector<std::string>{" загрузка в память файла... " + dir_.file("books.xml"),
                                      " запись в файл... " + dir_.file("ozon.txt"), " Ok." + dir_.file("ozon.txt")}))
      << "no statistics without the ISBN-only option";
  engine_.settings().setText("EditNBazaISBN", dir_.file("ozon.txt"));
  ASSERT_TRUE(LoadBaseFromSettings(engine_, sources_));
  EXPECT_EQ(GetNameBook(engine_, sources_, "9785170000001"),
            "Толстой Л.Н. Война и мир   quot роман quot  2001г. 1200с. ISBN 5-02-033164-9, 978-5-17-000000-1;")
      << "the title resolution cleans the rest away";

  // With this option off, empty fields are filled with blank_name, the missing ISBN key included.
  engine_.settings().setChecked("CBoxNoBlank_name", false);
  engine_.settings().setChecked("CBoxWithISBNOnlyOzon", true);
  EXPECT_EQ(SplitTextLines(convertXml(kFeed)).size(), 1u) << "a second run replaces the output";
  const auto lines = log(OperationId::StoreXml);
  EXPECT_EQ(lines[1], "no ISBN - blank_name;No ISBN;blank_name;blank_name;blank_name;blank_name");
  // The total counts the records written, not the offers read. The offer with two ISBNs falls
  // under lengths other than 10 or 13, where the CSV statistics counted such a record by its first
  // number.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end()),
            (std::vector<std::string>{" Всего записей в файле - 1", "\n Краткая статистика по ISBN ", " Есть ISBN - 1",
                                      " Нет  ISBN - 1", " ISBN 13 символов - 0", " ISBN 10 символов - 0",
                                      " длина ISBN  не 10 или 13 символов- 1"}));

  engine_.settings().setChecked("CkBoxOzonToMySQL", true);
  engine_.settings().setChecked("CBoxWithISBNOnlyOzon", false);
  // The second row is already the second offer, so the feed converter writes one row per offer,
  // not one per ISBN.
  EXPECT_EQ(SplitTextLines(convertXml(kFeed))[1], R"x("blank_name","No ISBN","blank_name","blank_name","blank_name","blank_name")x");

  WriteBytes(dir_.file("ozon.txt"), "kept");
  // A missing feed is logged instead of thrown, unlike a missing CSV export, and the existing
  // output is left untouched.
  ConvertStoreXml(engine_, dir_.file("missing.xml"), dir_.file("ozon.txt"));
  EXPECT_EQ(log(OperationId::StoreXml), std::vector<std::string>{" Файл не найден" + dir_.file("missing.xml")});
  EXPECT_EQ(ReadBytes(dir_.file("ozon.txt")), "kept");
}

// A feed of some megabytes, its offers over several lines (some on one), every fifth without
// ISBN; and its base with CBoxNoBlank_name.
std::pair<std::string, std::string> MakeLargeFeed(int offers) {
  std::string feed = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<offers>\r\n", base;
  for (int i = 0; i < offers; ++i) {
    const std::string n = std::to_string(i), pages = std::to_string(i % 900);
    const std::string isbn = i % 5 ? "<ISBN>978-5-" + n + "</ISBN>" : "";
    const char* end = i % 13 ? "\r\n" : "";  // every thirteenth offer on one line
    feed += "<offer id=\"" + n + "\" type=\"book\" available=\"true\">" + end + "<url>http://store.example/" + n +
            "</url>" + end + "<name>Книга " + n + "</name>" + end + "<author>Ёлкин</author>" + end +
            "<year>2001</year>" + end + isbn + end + "<page_extent>" + pages + "</page_extent>" + end +
            "</offer>\r\n";
    // Offer 7 gives the key 97857, the pages 7 and the ISBN text 978-5-7; offer 10 has both ISBN
    // fields empty. The url element must not show up in the record.
    base += (i % 5 ? "9785" + n : "") + ";Книга " + n + ";Ёлкин;2001;" + pages + ";" + (i % 5 ? "978-5-" + n : "") +
            ";\r\n";
  }
  // Only the feed is re-encoded: convertXml hands its result back as UTF-8, so the expected base
  // stays in that form.
  return {Utf8ToCp1251(feed + "</offers>\r\n"), base};
}

TEST_F(Builders, LargeFeedsKeepOffersWholeAcrossBlocksAndStopEndsWithWholeOffers) {
  const auto [feed, base] = MakeLargeFeed(25000);
  EXPECT_EQ(convertXml(feed), base);

  hooks_.onReport = [&] { engine_.StopFlag = true; };
  // No removal is needed before this second run, because the feed converter replaces its output. A
  // stopped run still closes its log with the Ok line.
  const std::string stopped = convertXml(feed);
  EXPECT_LT(stopped.size(), base.size());
  EXPECT_TRUE(base.starts_with(stopped)) << "the output is the first offers' records, whole";
  EXPECT_EQ(log(OperationId::StoreXml).back(), " Ok." + dir_.file("ozon.txt"));
}

// Whichever builder it is, an output that cannot be written whole (here: the files of the process
// may grow to 64 KiB only) is reported, and the base stays as it was, with no temporary file left
// beside it; an output that is a device is refused before anything is written.
TEST_F(Builders, AnOutputThatCannotBeWrittenWholeLeavesTheBaseAsItWas) {
  // The 5000 records come to well over 64 KiB in each base, so the limit is sure to be hit. The
  // trailing underscore is needed because export is a reserved word in C++.
  std::string export_, feed = "<offers>\r\n";
  for (int i = 0; i < 5000; ++i) {
    export_ += "\"Title " + std::to_string(i) + "\",\"\",\"Author\",\"2000\",\"100 с.\",\"" +
               std::to_string(5000000000LL + i) + "\"\n";
    feed += "<offer id=\"" + std::to_string(i) + "\" type=\"book\">\r\n<name>Name " + std::to_string(i) +
            "</name>\r\n<ISBN>" + std::to_string(5000000000LL + i) + "</ISBN>\r\n</offer>\r\n";
  }
  std::string dump;
  for (int i = 0; i < 5000; ++i)
    dump += "/type/edition\t/books/OL1M\t1\t2020\t{\"title\":\"Book " + std::to_string(i) + "\",\"isbn_13\":[\"978" +
            std::to_string(1000000000LL + i) + "\"]}\n";
  // The inputs are themselves larger than 64 KiB, so they must be written before the limit is
  // lowered.
  WriteBytes(dir_.file("rgb.csv"), export_);
  WriteBytes(dir_.file("books.xml"), feed);
  WriteBytes(dir_.file("editions.txt"), dump);
  // Wraps each converter in the same call, taking just the output path, so one loop can put all
  // three through the same failure.
  struct Case {
    const char* name;
    std::function<void(const std::string& output)> run;
  };
  const Case cases[] = {
      {"library CSV", [&](const std::string& out) { ConvertLibraryCsv(engine_, dir_.file("rgb.csv"), out); }},
      {"store feed", [&](const std::string& out) { (void)ConvertStoreXml(engine_, dir_.file("books.xml"), out); }},
      {"Open Library",
       [&](const std::string& out) { (void)ConvertOpenLibrary(engine_, dir_.file("editions.txt"), "", out); }},
  };
  const std::string base = dir_.file("base.txt");
  for (const Case& c : cases) {
    WriteBytes(base, "5020331649;Старая;Автор;2001;100;5-02-033164-9\r\n");
    const std::string before = ReadBytes(base);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 << 10;
    const auto oldSignal = signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
      c.run(base);
    } catch (const FileError& e) {
      // The text is copied out because the exception ends with this block, while the checks wait
      // until the limit and the signal handler are back.
      message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSignal);
    EXPECT_TRUE(message.starts_with("Не удалось записать файл " + base + " (")) << c.name << ": " << message;
    EXPECT_EQ(ReadBytes(base), before) << c.name;
    ASSERT_FALSE(hooks_.statuses.empty());
    EXPECT_EQ(hooks_.statuses.back(), " Файл " + base + " не изменён.") << c.name << ": the status says so";
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      EXPECT_EQ(e.path().string().find(".~ambrel-"), std::string::npos) << c.name << ": " << e.path();
    // The same call succeeds once the limit is lifted, so nothing but the limit caused the
    // failure, and the earlier failure status does not linger.
    c.run(base);
    EXPECT_EQ(hooks_.statuses.back(), "Готово: записан файл " + base) << c.name << ": not the input still";

    // Writing to /dev/null would succeed and lose the base, so the refusal has to come from the
    // kind of file, not from a failed write.
    EXPECT_THROW(c.run("/dev/null"), FileError) << c.name << ": a device is no base";
  }
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  // Had a finished temporary file been renamed over the device, a regular file would now stand in
  // its place.
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still there";
}

}  // namespace
}  // namespace ambrel
