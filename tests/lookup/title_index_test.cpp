#include "lookup/title_index.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "lookup/local_isbn_base.h"
#include "shell/cp1251.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

TEST(TitleIndexWords, LettersAreFoldedAndEverythingElseBreaksWords) {
  struct Case {
    std::string in, folded;
  };
  const Case cases[] = {
      {"ЁЛКИ-Палки", "елки палки"},
      {"Теоретическая физика. Т. II. Механика", "теоретическая физика т ii механика"},
      {"Éducation française, 2e éd.", "education francaise 2e ed"},
      {"Knuth, Donald E.", "knuth donald e"},
      {"Йод и ёж", "йод и еж"},                 // "й" stays a letter of its own
      {"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
       "абвгдеежзийклмнопрстуфхцчшщъыьэюя абвгдеежзийклмнопрстуфхцчшщъыьэюя"},
      {"ЄЇІҐ Ўў", "єїіґ ўў"},                     // beyond the Russian alphabet, ICU folds
      {"е\xCC\x88лка", "елка"},                 // "ё" written as "е" and a combining diaeresis
      {"  «Война и мир» —  1978 ", "война и мир 1978"},
      {"Straße", "straße"},
      {"caf\xE9 au lait", "caf au lait"},       // a byte that is no UTF-8 breaks the word
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldWords(c.in), c.folded) << c.in;
}

class TitleIndexes : public ::testing::Test {
 protected:
  std::string base() const { return dir_.file("base.txt"); }
  void writeBase(const std::string& utf8Lines, bool utf8) {
    test::WriteBytes(base(), utf8 ? std::string(kUtf8Bom) + utf8Lines : Utf8ToCp1251(utf8Lines));
  }
  std::optional<std::uint64_t> build() { return BuildTitleIndex(base(), hooks_, stop_); }
  // The titles of the records the index gives for the words, as the loaded base reads them.
  std::vector<std::string> titlesFor(const std::vector<std::string>& words) {
    std::string why;
    const auto index = TitleIndex::Open(base(), &why);
    EXPECT_NE(index, nullptr) << why;
    if (!index) return {};
    LocalIsbnBase loaded;
    EXPECT_TRUE(loaded.LoadBaseISBN(base(), hooks_));
    std::vector<std::string> titles;
    for (const std::uint64_t id : index->RecordsWithAll(words, 10)) titles.push_back(loaded.record(id).title);
    return titles;
  }
  std::vector<std::string> folderFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir_;
  test::RecordingHooks hooks_;
  std::atomic<bool> stop_{false};
};

const std::string kLines =
    "9785020331649;Война и мир. Том 1;Толстой Л.Н.;1978;640;5-02-033164-9\r\n"
    ";Теоретическая физика. Т. 1. Механика;Ландау Л. Д., Лифшиц Е. М.;1973;208;\r\n"
    ";Теоретическая физика. Т. 2. Теория поля;Ландау Л. Д., Лифшиц Е. М.;1973;504;\r\n"
    "9780201896831;The Art of Computer Programming. Vol. 1;Knuth, Donald E.;1997;672;0-201-89683-4\r\n"
    "no fields at all\r\n";

// Every record, with an ISBN key or without, is found by the words of its title, authors and
// year, and the index names it as the loaded base does, in both encodings of a base.
TEST_F(TitleIndexes, EveryRecordIsFoundByItsWordsAsTheLoadedBaseNamesIt) {
  for (const bool utf8 : {false, true}) {
    writeBase(kLines, utf8);
    ASSERT_EQ(build(), 4u) << "the line without fields is no record";
    EXPECT_EQ(CheckTitleIndex(base()), TitleIndexState::Fresh);
    EXPECT_EQ(titlesFor({"МЕХАНИКА", "Ландау"}), std::vector<std::string>{"Теоретическая физика. Т. 1. Механика"});
    EXPECT_EQ(titlesFor({"ландау", "1973"}).size(), 2u);
    EXPECT_EQ(titlesFor({"knuth", "DONALD", "art"}),
              std::vector<std::string>{"The Art of Computer Programming. Vol. 1"});
    EXPECT_EQ(titlesFor({"Война", "ёлка"}), std::vector<std::string>{}) << "every word must be there";
    EXPECT_EQ(titlesFor({"\"", "*", "OR"}), std::vector<std::string>{}) << "query syntax is only words";
    const auto index = TitleIndex::Open(base());
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->RecordsWithWord("ландау"), 2u);
    EXPECT_EQ(index->RecordsWithWord("нет-такого"), 0u);
    // The rarest words ask: "механика" (one record) before "ландау" and "1973" (two each).
    EXPECT_EQ(index->RecordsWithRareWords({"1973", "Механика", "ландау", "отсутствует"}, 1, 10).size(), 1u);
    EXPECT_EQ(index->RecordsWithRareWords({"1973", "Механика", "ландау"}, 3, 10).size(), 2u);
  }
  EXPECT_EQ(folderFiles(), (std::vector<std::string>{"base.txt", "base.txt.titles"})) << "nothing else left";
}

// An index of another state of the base is never used; a rebuild makes it fresh again. A damaged
// index or a link in its place is said, never read through.
TEST_F(TitleIndexes, AStaleOrDamagedIndexIsNamedAndNotUsed) {
  writeBase(kLines, false);
  std::string why;
  EXPECT_EQ(CheckTitleIndex(base(), &why), TitleIndexState::Missing);
  EXPECT_NE(why.find("нет индекса названий"), std::string::npos) << why;
  ASSERT_TRUE(build());

  test::WriteBytes(base(), ReadFileBytes(base()) + Utf8ToCp1251(";Мастер и Маргарита;Булгаков М.А.;1973;480;\r\n"));
  EXPECT_EQ(CheckTitleIndex(base(), &why), TitleIndexState::Stale);
  EXPECT_NE(why.find("устарел"), std::string::npos) << why;
  EXPECT_EQ(TitleIndex::Open(base()), nullptr);
  ASSERT_EQ(build(), 5u);
  EXPECT_EQ(titlesFor({"маргарита"}), std::vector<std::string>{"Мастер и Маргарита"});

  test::WriteBytes(TitleIndexPath(base()), "not an index at all, just some bytes");
  EXPECT_EQ(CheckTitleIndex(base(), &why), TitleIndexState::Damaged);
  EXPECT_NE(why.find("повреждён"), std::string::npos) << why;

  test::TempDir elsewhere;
  test::WriteBytes(elsewhere.file("private"), "PRIVATE");
  unlink(TitleIndexPath(base()).c_str());
  ASSERT_EQ(symlink(elsewhere.file("private").c_str(), TitleIndexPath(base()).c_str()), 0);
  EXPECT_EQ(CheckTitleIndex(base()), TitleIndexState::Damaged);
  ASSERT_TRUE(build()) << "the link is replaced, not written through";
  EXPECT_EQ(test::ReadBytes(elsewhere.file("private")), "PRIVATE");
  EXPECT_EQ(CheckTitleIndex(base()), TitleIndexState::Fresh);
}

// Stop leaves the old index as it was and nothing half-built beside it.
TEST_F(TitleIndexes, AStoppedBuildLeavesTheOldIndex) {
  writeBase(kLines, false);
  ASSERT_TRUE(build());
  const std::string before = test::ReadBytes(TitleIndexPath(base()));
  test::WriteBytes(base(), ReadFileBytes(base()) + Utf8ToCp1251(";Новая книга;Автор А.;2020;100;\r\n"));
  stop_ = true;
  EXPECT_EQ(build(), std::nullopt);
  EXPECT_EQ(test::ReadBytes(TitleIndexPath(base())), before);
  EXPECT_EQ(CheckTitleIndex(base()), TitleIndexState::Stale);
  EXPECT_EQ(folderFiles(), (std::vector<std::string>{"base.txt", "base.txt.titles"}));
}

// A build killed half way leaves its temporary file (unlocked once its maker is gone); the next
// build, a minute later or more, removes it, but never the file of a build still running.
TEST_F(TitleIndexes, TheNextBuildRemovesWhatAKilledOneLeft) {
  writeBase(kLines, false);
  const std::string dead = TitleIndexPath(base()) + ".00c0ffee00c0ffee.tmp";
  test::WriteBytes(dead, "half an index");
  const NewTempFile running = CreateTempFile(TitleIndexPath(base()) + ".", ".tmp");
  for (const std::string& path : {dead, running.path}) {
    const struct timespec longAgo[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
  }
  ASSERT_TRUE(build());
  const std::string runningName = running.path.substr(dir_.path().size());
  EXPECT_EQ(folderFiles(), (std::vector<std::string>{"base.txt", "base.txt.titles", runningName}));
  close(running.fd);
}

}  // namespace
}  // namespace ambrel
