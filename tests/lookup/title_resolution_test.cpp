/*
 * Follows a book's ISBNs to the title lines written for it. ResolveNameBook reads the ISBN file,
 * looks the keys up through TitleSources, in the loaded text base or in a title database, and
 * writes the lines that TitleText composes; a book text lying beside the ISBN file can rule keys
 * out or reorder them. The fixture loads the base from the engine's settings, and fake databases
 * stand in for MySQL by recording statements or noticing overlaps. The interface language is
 * shared state that changes both the marks in a line and the encoding of saved files.
 */
#include "lookup/title_resolution.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "lookup/title_sources.h"
#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

// A missing part keeps its separating blank inside the line, while blanks at either end are
// trimmed.
TEST(TitleText, PartsThatAreMissingLeaveTheirBlank) {
  struct Case {
    std::string author, title, year, pages, isbn, text;
  };
  // With year and pages both dropped, "A T" is followed by three blanks before "ISBN I".
  // "blank_name" in either letter case counts as empty. Year and pages appear only when they are
  // bare digits: "2001.", "[300]" and "300 с." are all left out.
  const Case cases[] = {
      {"Толстой Л.", "Война и мир", "2001", "1200", "5-02-033164-9", "Толстой Л. Война и мир 2001г. 1200с. ISBN 5-02-033164-9"},
      {"A", "T", "BLANK_NAME", "[300]", "I", "A T   ISBN I"},
      {"A", "blank_name", "2001.", "300 с.", "", "A"},
      {"", "T", "", "12", "", "T  12с."},
      {"blank_name", "", "", "", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleText(c.author, c.title, c.year, c.pages, c.isbn), c.text) << c.text;
}

// The English face: a title line's marks are English and every text written that is not plain
// ASCII is UTF-8 behind a mark; the Russian face writes as it always did, byte for byte.
TEST(TitleText, TheEnglishFaceWritesEnglishMarksAndUtf8) {
  test::TempDir dir;
  const std::string russian = "\xD2\xEE\xEB\xF1\xF2\xEE\xE9 War and Peace 2001\xE3. 1200\xF1.\r\n";  // Windows-1251
  // The setting outlives this test, and other tests expect the Russian marks "г." and "с.", so it
  // is switched back further down.
  SetLanguage(Language::English);
  EXPECT_EQ(TitleText("Tolstoy L.", "War and Peace", "2001", "1200", "5-02-033164-9"),
            "Tolstoy L. War and Peace 2001. 1200 p. ISBN 5-02-033164-9");
  EXPECT_EQ(TitleText("", "T", "", "12", ""), "T  12 p.");
  ASSERT_TRUE(SaveTextRetry("Толстой War and Peace 2001.\r\n", dir.file("a.NameBook")));
  EXPECT_EQ(test::ReadBytes(dir.file("a.NameBook")), "\xEF\xBB\xBFТолстой War and Peace 2001.\r\n");
  ASSERT_TRUE(SaveTextRetry("978-5-02-033164-3\r\n", dir.file("a.ISBN")));
  EXPECT_EQ(test::ReadBytes(dir.file("a.ISBN")), "978-5-02-033164-3\r\n") << "plain ASCII needs no mark";
  SetLanguage(Language::Russian);
  // The face is Russian by now, so the reader must go by the mark at the start of the file and not
  // by the current language.
  EXPECT_EQ(LoadTextRetry(dir.file("a.NameBook")), "Толстой War and Peace 2001.\r\n") << "either face reads it";
  ASSERT_TRUE(
      SaveTextRetry(TitleText("Толстой", "War and Peace", "2001", "1200", "") + "\r\n", dir.file("b.NameBook")));
  // No mark at the start and one byte per letter: "\xE3" is "г" and "\xF1" is "с" in Windows-1251.
  EXPECT_EQ(test::ReadBytes(dir.file("b.NameBook")), russian);
}

// A database that answers from a table of statements, as the MySQL layer will.
class FakeDatabase : public TitleDatabase {
 public:
  // Connected from the start, so a test need not call ConnectMySQL first.
  bool connected() const override { return true; }
  void ConnectMySQL(const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&) override {}
  void DisconnectMySQL() override {}
  // Answers by searching the statement for either of two ten-digit keys. Any other key, such as
  // 9785020331648, gets the columns but no rows, which is how a lookup that finds nothing looks.
  QueryRows Query(const std::string& sql) override {
    statements.push_back(sql);
    QueryRows rows;
    rows.columns = {"id", "nISBN", "Title", "Author", "Year", "Pages", "ISBN"};
    if (sql.find("5020331649") != std::string::npos || sql.find("5020331643") != std::string::npos) {
      // Only the title is filled in, so a line made from a row shows just that. The colon in "Row:
      // two" is there to be cleaned away.
      for (const char* title : {"Row one", "Row: two", "Row three"}) rows.rows.push_back({"1", "5020331649", title, "", "", "", ""});
    }
    return rows;
  }
  // Kept in the order of the calls, so a test can check how many lookups were made and which key
  // went first.
  std::vector<std::string> statements;
};

class Resolve : public ::testing::Test {
 protected:
  // The base path goes into the settings before LoadBaseFromSettings, which takes it from there.
  // The first record has two keys, separated by a comma, and the fifth is stored only under a
  // 13-digit key.
  Resolve() : engine_(dir_.path(), hooks_) {
    test::WriteBytes(dir_.file("base.txt"),
                     "5020331649,9785020331643;\xC2\xEE\xE9\xED\xE0 \xE8 \xEC\xE8\xF0;\xD2\xEE\xEB\xF1\xF2\xEE\xE9;2001;"
                     "1200;5-02-033164-9\r\n"
                     "12345;Short key;A;;;\r\n"
                     "5170000000;Store: title;blank_name;2010;300;5-17-000000-0;\r\n"
                     "9785020331648;War and peace;Tolstoy;2001;1200;978-5-02-033164-8\r\n"
                     "502033166X;Problems;Author;2010;300;5-02-033166-X\r\n");
    engine_.settings().setText("EditNBazaISBN", dir_.file("base.txt"));
    EXPECT_TRUE(LoadBaseFromSettings(engine_, sources_));
  }
  // Returns the text of the title file, or "(none)" when nothing was resolved. The old title file
  // is removed first, so what is read comes from this call. A b.txt written earlier in the same
  // test is not removed and still counts in later calls.
  std::string resolve(const std::string& isbnLines) {
    test::WriteBytes(dir_.file("b.ISBN"), isbnLines);
    std::remove(dir_.file("b.NameBook").c_str());
    if (!ResolveNameBook(engine_, sources_, dir_.file("b.ISBN"), dir_.file("b.NameBook"))) return "(none)";
    return LoadTextRetry(dir_.file("b.NameBook"));
  }

  test::TempDir dir_;
  test::RecordingHooks hooks_;
  // Built from dir_ and hooks_, so it has to be declared after them.
  Engine engine_;
  TitleSources sources_;
};

TEST_F(Resolve, EveryIsbnThatFindsARecordGivesALine) {
  EXPECT_EQ(resolve("ISBN 5-02-033164-9\r\n"), "Толстой Война и мир 2001г. 1200с. ISBN 5-02-033164-9\r\n");
  EXPECT_EQ(hooks_.logLines(), (std::vector<std::string>{" найдено название ",
                                                         "Толстой Война и мир 2001г. 1200с. ISBN 5-02-033164-9"}));
  EXPECT_EQ(resolve("5-02-033164-9\r\n978-5-02-033164-3\r\n"), "Толстой Война и мир 2001г. 1200с. ISBN 5-02-033164-9\r\n")
      << "two keys of one record give its line once";
  EXPECT_EQ(resolve("5170000000\r\n"), "Store title 2010г. 300с. ISBN 5-17-000000-0\r\n")
      << "cleaning drops the colon and the store line's last ';'";
  // Five characters are the shortest key looked up: "12345" finds its record and "1234" is passed
  // over.
  EXPECT_EQ(resolve("12345\r\n1234\r\n"), "A Short key\r\n");
  // Hyphens are dropped before the length is judged, so seven typed characters count as four.
  EXPECT_EQ(GetNameBook(engine_, sources_, "1-2-3-4"), "") << "a key of four characters is never looked up";
  test::WriteBytes(dir_.file("b.NameBook"), "older\r\n");
  test::WriteBytes(dir_.file("c.ISBN"), "9999999999\r\n");
  // Called directly, because resolve() would delete the older title file this check is about.
  EXPECT_FALSE(ResolveNameBook(engine_, sources_, dir_.file("c.ISBN"), dir_.file("b.NameBook")));
  EXPECT_EQ(LoadTextRetry(dir_.file("b.NameBook")), "older\r\n") << "nothing found leaves an older title alone";
}

// The book's text says whose each ISBN is: a cited book's title is named in the log and never
// written, the surest title comes first, and one in doubt needs its title away from the ISBN.
TEST_F(Resolve, OnlyTheBooksOwnIsbnsGiveTitles) {
  // ResolveNameBook is given only the ISBN and title paths and finds the text by the shared name
  // "b", so b.txt must be written before the call.
  const auto withText = [&](const std::string& text, const std::string& isbns) {
    test::WriteBytes(dir_.file("b.txt"), text);
    return resolve(isbns);
  };
  hooks_.logs.clear();
  EXPECT_EQ(withText("Chapter 3\nReferences\n[1] L. Tolstoy. War and peace. 2001. ISBN 5-02-033164-9\n",
                     "5-02-033164-9\r\n"),
            "(none)");
  EXPECT_EQ(hooks_.logLines(), std::vector<std::string>{"ISBN цитируемой книги пропущен: 5-02-033164-9 (список литературы)"});
  // The lines come out by confidence, not in the order of the ISBN file, which lists 5-02-033164-9
  // first.
  EXPECT_EQ(withText("Problems\nISBN 5-02-033164-9\n\n\n\n\n\n\nISBN 5-02-033166-X\nAll rights reserved.\n",
                     "5-02-033164-9\r\n5-02-033166-X\r\n"),
            "Author Problems 2010г. 300с. ISBN 5-02-033166-X\r\nТолстой Война и мир 2001г. 1200с. ISBN 5-02-033164-9\r\n")
      << "both the book's: the one an imprint stands beside is surer (the other stands far from it)";
  // The same two ISBNs, but now "Also by the author" stands above the first one and takes it away
  // from this book.
  EXPECT_EQ(withText("Problems\n\n\n\n\n\n\n\nISBN 5-02-033166-X\nAll rights reserved.\n"
                     "Also by the author\nISBN 5-02-033164-9\n",
                     "5-02-033164-9\r\n5-02-033166-X\r\n"),
            "Author Problems 2010г. 300с. ISBN 5-02-033166-X\r\n");
  const std::string cited = "Толстой, Л. Н. (2001) Война и мир. ISBN 5-02-033164-9\n";
  // The calls above have logged their own lines, and the comparison below expects this call's
  // alone.
  hooks_.logs.clear();
  EXPECT_EQ(withText("Глава 1\n" + cited, "5-02-033164-9\r\n"), "(none)") << "in doubt, its title only beside it";
  EXPECT_EQ(hooks_.logLines(), std::vector<std::string>{"ISBN цитируемой книги пропущен: 5-02-033164-9 (похоже на ссылку "
                                                        "на книгу; заглавия нет на первых страницах)"});
  // The form feed ends the first page, so the title now stands on a page of its own, away from the
  // ISBN. Letter case does not matter in the comparison.
  EXPECT_EQ(withText("ВОЙНА И МИР\n\f" + cited, "5-02-033164-9\r\n"),
            "Толстой Война и мир 2001г. 1200с. ISBN 5-02-033164-9\r\n")
      << "in doubt, its title on the title page";
  EXPECT_EQ(withText("Глава 1\n" + cited, "5-02-033166-X\r\n"), "Author Problems 2010г. 300с. ISBN 5-02-033166-X\r\n")
      << "not in the text: typed by its user";
}

TEST_F(Resolve, WithMySqlEveryRowOfTheAnswerIsALine) {
  auto database = std::make_unique<FakeDatabase>();
  // Ownership moves to sources_ below; this plain pointer stays usable while sources_ holds the
  // database.
  FakeDatabase* db = database.get();
  sources_.setTitleDatabase(std::move(database));
  engine_.settings().setChecked("CkBoxUseMySQL", true);
  // The text base has this key too, but with the box checked the database's rows are what is
  // written.
  EXPECT_EQ(resolve("ISBN 5-02-033164-9\r\n"), "Row one\r\nRow two\r\nRow three\r\n");
  // The key is sent without its hyphens and the "ISBN" before it, and one statement is enough once
  // it has found rows.
  EXPECT_EQ(db->statements, std::vector<std::string>{"select * from tRGB where nISBN=\"5020331649\"; "});
}

TEST_F(Resolve, CrossLookupTriesTheOtherFormOfAValidIsbnAndTheLinesSayItAsPrinted) {
  EXPECT_EQ(resolve("5-02-033164-3\r\n"), "(none)") << "off: the key as it is";
  engine_.settings().setChecked("CBoxIsbnCrossLookup", true);
  // 5020331643 is not in the base, but its 13-digit form 9785020331648 is. The line carries the
  // ISBN that was asked for, not the one in the record.
  EXPECT_EQ(resolve("5-02-033164-3\r\n"), "Tolstoy War and peace 2001г. 1200с. ISBN 5-02-033164-3\r\n");
  // The other direction: 9785020331662 is turned into 502033166X, whose check digit is ten,
  // written X.
  EXPECT_EQ(resolve("978-5-02-033166-2\r\n"), "Author Problems 2010г. 300с. ISBN 978-5-02-033166-2\r\n");
  EXPECT_EQ(resolve("5-02-033164-9\r\n"), "Толстой Война и мир 2001г. 1200с. ISBN 5-02-033164-9\r\n")
      << "a key found as it is keeps the base's line";
  // For 502033164 the weighted sum is 129, and only a check digit of 3 brings it to a multiple of
  // 11, 132. With 4 the number is invalid and no other form is tried.
  EXPECT_EQ(resolve("5-02-033164-4\r\n"), "(none)") << "a wrong check digit is never turned into another number";
  EXPECT_EQ(resolve("979-5-02-033164-8\r\n"), "(none)") << "979 has no ISBN-10";

  auto database = std::make_unique<FakeDatabase>();
  FakeDatabase* db = database.get();
  sources_.setTitleDatabase(std::move(database));
  engine_.settings().setChecked("CkBoxUseMySQL", true);
  // The 13-digit key gets no rows, so the 10-digit one is asked next. Rows found this way carry
  // the ISBN as printed, which those found by the key itself do not.
  EXPECT_EQ(resolve("978-5-02-033164-8\r\n"),
            "Row one ISBN 978-5-02-033164-8\r\nRow two ISBN 978-5-02-033164-8\r\nRow three ISBN 978-5-02-033164-8\r\n");
  EXPECT_EQ(db->statements, (std::vector<std::string>{"select * from tRGB where nISBN=\"9785020331648\"; ",
                                                      "select * from tRGB where nISBN=\"5020331643\"; "}));
}

// TitleSources has to serialize the statements itself: the threads here share one object and take
// no lock of their own.
TEST(TitleSources, StatementsFromSeveralThreadsRunOneAtATime) {
  // A database that notices a statement starting while another runs.
  class Overlaps : public TitleDatabase {
   public:
    bool connected() const override { return true; }
    void ConnectMySQL(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&) override {}
    void DisconnectMySQL() override {}
    QueryRows Query(const std::string&) override {
      // fetch_add returns the count before the addition, so anything but zero means another
      // statement is still inside.
      if (running.fetch_add(1) != 0) overlapped = true;
      // Holding the statement open makes an overlap likely to be seen; an instant return could
      // hide it.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      running.fetch_sub(1);
      return {};
    }
    // Atomic because these are touched from several threads at once in just the case the test
    // looks for.
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
  };
  TitleSources sources;
  auto database = std::make_unique<Overlaps>();
  Overlaps* db = database.get();
  sources.setTitleDatabase(std::move(database));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) sources.QueryTitles("select 1");
    });
  // All threads are joined before the flag is read and before sources, which owns the database,
  // goes out of scope.
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(db->overlapped);
}

}  // namespace
}  // namespace ambrel
