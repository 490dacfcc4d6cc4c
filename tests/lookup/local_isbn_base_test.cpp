#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "lookup/local_isbn_base.h"
#include "lookup/title_resolution.h"
#include "shell/cp1251.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

class CaptionHooks : public test::RecordingHooks {
 public:
  void showCount(OperationId operation, std::string_view text) override {
    if (operation != OperationId::BaseLoad) return;
    captions.emplace_back(text);
    reported();
  }
  // After each report of the load's progress: what a test does while the load goes.
  virtual void reported() {}
  std::vector<std::string> captions;
};

TEST(BaseHelpers, NormalizeSplitAndFields) {
  struct Norm {
    std::string in, key;
  };
  // Blanks, hyphens and other letters fall away, while x stays in the case it was written in. The
  // Cyrillic letter that looks like it becomes the Latin one, and it is kept in the middle too:
  // "5-0Х2" gives "50Х2". Text without digits gives an empty key.
  const Norm norms[] = {{" ISBN 5-02-033164-X ", "502033164X"}, {"978 5 02 033164 3", "9785020331643"},
                        {"5-02-033164-х", "502033164x"},        {"5-02-033164-Х", "502033164X"},
                        {"5-0Х2", "50Х2"},                       {"(в пер.)", ""}};
  for (const auto& n : norms) EXPECT_EQ(NormalizeIsbn(n.in), n.key) << n.in;

  // The old entry shows that the list is replaced, not added to. An empty item between two commas
  // is kept, but a comma at the end adds none.
  std::vector<std::string_view> list{"stale"};
  SplitByComma("a,,b,", list);
  EXPECT_EQ(list, (std::vector<std::string_view>{"a", "", "b"}));
  SplitByComma("", list);
  EXPECT_TRUE(list.empty());

  struct Split {
    std::string line;
    std::vector<std::string> fields;
  };
  // The sixth field takes all that follows the fifth ';', further semicolons included. With fewer
  // than five, the text after the last one still goes to the sixth field and the fields between
  // stay empty: "k;t;rest" fills 1, 2 and 6.
  const Split splits[] = {
      {"k;t;a;y;p;i", {"k", "t", "a", "y", "p", "i"}},
      {"k;t;a;y;p;i;", {"k", "t", "a", "y", "p", "i;"}},
      {"k;t;a;y;p;i;x;y", {"k", "t", "a", "y", "p", "i;x;y"}},
      {"k;t;rest", {"k", "t", "", "", "", "rest"}},
      {"no semicolon", {"", "", "", "", "", "no semicolon"}},
  };
  for (const auto& s : splits) {
    const BaseFields f = SplitBaseLine(s.line);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f.field[i], s.fields[i]) << s.line << " field " << i + 1;
  }
}

class Base : public ::testing::Test {
 protected:
  // Uses one file name for all calls, so a second write replaces the file a base was loaded from.
  std::string write(const std::string& bytes) {
    test::WriteBytes(dir_.file("base.txt"), bytes);
    return dir_.file("base.txt");
  }
  // The title field of the record a key finds, or "(none)".
  std::string find(const std::string& key) const {
    const auto id = base_.FindBaseRecord(key);
    return id ? base_.record(*id).title : "(none)";
  }

  test::TempDir dir_;
  CaptionHooks hooks_;
  LocalIsbnBase base_;
};

// A converter appending to the base while it is loaded: at the report `atReport`, `lines` lines
// with the keys 2000000000... and the titles "Appended N".
class AppendingHooks : public CaptionHooks {
 public:
  AppendingHooks(std::string path, int atReport, int lines)
      : path_(std::move(path)), atReport_(atReport), lines_(lines) {}
  void reported() override {
    if (++reports_ != atReport_) return;
    std::string more;
    for (int i = 0; i < lines_; ++i)
      more += std::to_string(2000000000 + i) + ";Appended " + std::to_string(i) + ";;;;\r\n";
    FILE* f = std::fopen(path_.c_str(), "ab");
    std::fwrite(more.data(), 1, more.size(), f);
    std::fclose(f);
  }

 private:
  std::string path_;
  int atReport_, lines_, reports_ = 0;
};

TEST_F(Base, RecordsAreFoundByEveryKeyWithoutRegardToTheCaseOfX) {
  const std::string path = write(
      "5020331649;\xC2\xEE\xE9\xED\xE0 \xE8 \xEC\xE8\xF0;\xD2\xEE\xEB\xF1\xF2\xEE\xE9;2001;1200;5-02-033164-9\r\n"
      "9785170000001,517000000X;Two keys;Author;2010;300;978-5-17-000000-1, 5-17-000000-X\n"
      "no semicolons at all\r"
      "502033164x;Lower x;A;;;\r\n"
      "5-02-ABC;Odd key;A;;;\r\n"
      "9785020331643;Store;A;2000;100;978-5-02-033164-3;\r\n");
  ASSERT_TRUE(base_.LoadBaseISBN(path, hooks_));
  EXPECT_EQ(base_.recordCount(), 6u);
  EXPECT_EQ(find("5020331649"), "Война и мир");
  EXPECT_EQ(find("9785170000001"), "Two keys");
  EXPECT_EQ(find("517000000x"), "Two keys") << "either key, and x finds X";
  EXPECT_EQ(find("502033164X"), "Lower x");
  EXPECT_EQ(find("5-02-abc"), "Odd key") << "a key that is not digits is compared as text, without case";
  EXPECT_EQ(find("9785020331649"), "(none)") << "no conversion between 10 and 13 digits";
  EXPECT_EQ(find("502033164"), "(none)");
  EXPECT_FALSE(base_.FindBaseRecord("")) << "a line without ';' is a record without a key";
  EXPECT_EQ(base_.unkeyedCount(), 1u);
  EXPECT_EQ(base_.keyCount(), 6u) << "an empty key field gives no key";

  const BaseRecord war = base_.record(*base_.FindBaseRecord("5020331649"));
  EXPECT_EQ(war.title, "Война и мир");
  EXPECT_EQ(war.author, "Толстой");
  EXPECT_EQ(war.isbnText, "5-02-033164-9");
  EXPECT_EQ(base_.record(*base_.FindBaseRecord("9785020331643")).isbnText, "978-5-02-033164-3;")
      << "a store feed line keeps its last ';' in field 6";

  // A second load of the same file gives the same answers.
  ASSERT_TRUE(base_.LoadBaseISBN(path, hooks_));
  EXPECT_EQ(base_.recordCount(), 6u);
  EXPECT_EQ(base_.keyCount(), 6u);
  EXPECT_EQ(find("517000000X"), "Two keys");
}

// A base marked UTF-8 with a line in Windows-1251 (appended by hand or by an older converter):
// that record reads as Windows-1251, so its title is letters and valid UTF-8 wherever it goes.
TEST_F(Base, ALineOfAUtf8BaseThatIsNoUtf8ReadsAsWindows1251) {
  const std::string path = write(std::string(kUtf8Bom) + "9785170000001;Задачи;Иванов;2010;300;978-5-17-000000-1\r\n" +
                                 "5020331649;\xC2\xEE\xE9\xED\xE0 \xE8 \xEC\xE8\xF0;\xD2\xEE\xEB\xF1\xF2\xEE\xE9;2001;;\r\n");
  ASSERT_TRUE(base_.LoadBaseISBN(path, hooks_));
  EXPECT_EQ(find("9785170000001"), "Задачи");
  EXPECT_EQ(find("5020331649"), "Война и мир");
  EXPECT_EQ(GetNameBookLocal(base_, *base_.FindBaseRecord("5020331649"), std::nullopt), "Толстой Война и мир 2001г.");
}

TEST_F(Base, ProgressShowsEveryThousandthLineThenSort) {
  std::string bytes;
  for (int i = 0; i < 2500; ++i) bytes += std::to_string(1000000000 + i) + ";T;A;2000;10;x\r\n";
  ASSERT_TRUE(base_.LoadBaseISBN(write(bytes), hooks_));
  EXPECT_EQ(hooks_.captions, (std::vector<std::string>{"0", "1000", "2000", "Sort..."}));
  EXPECT_EQ(base_.record(*base_.FindBaseRecord("1000002499")).keys, "1000002499");
}

TEST_F(Base, AMissingFileLeavesTheBaseEmptyAndTheLabelAlone) {
  // Loads a record first, so that the failed load below is seen to empty the base and not merely
  // to leave an empty one.
  ASSERT_TRUE(base_.LoadBaseISBN(write("5020331649;T;A;Y;P;I\r\n"), hooks_));
  hooks_.captions.clear();
  EXPECT_FALSE(base_.LoadBaseISBN(dir_.file("missing.txt"), hooks_));
  EXPECT_TRUE(hooks_.captions.empty());
  EXPECT_EQ(base_.recordCount(), 0u);
  EXPECT_EQ(find("5020331649"), "(none)");
  EXPECT_TRUE(base_.LoadBaseISBN(write(""), hooks_)) << "an empty file is an empty base";
  EXPECT_EQ(base_.recordCount(), 0u);
}

TEST_F(Base, ASecondLoadWhileOneRunsIsRefused) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += std::to_string(1000000000 + i) + ";T;A;2000;10;x\r\n";
  const std::string path = write(bytes);
  class Reentering : public CaptionHooks {
   public:
    void reported() override {
      if (!tried) {
        tried = true;
        nested = base->LoadBaseISBN(path, *this);
        foundDuringLoad = base->FindBaseRecord("1000000000").has_value();
      }
    }
    LocalIsbnBase* base = nullptr;
    std::string path;
    bool tried = false, nested = true, foundDuringLoad = true;
  } hooks;
  hooks.base = &base_;
  hooks.path = path;
  ASSERT_TRUE(base_.LoadBaseISBN(path, hooks));
  EXPECT_FALSE(hooks.nested);
  EXPECT_FALSE(hooks.foundDuringLoad) << "the base is empty until the load is complete";
  EXPECT_EQ(base_.recordCount(), 3000u);
}

TEST_F(Base, ChangesToTheFileDuringOrAfterTheLoadNeverReachTheLoadedBase) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += std::to_string(1000000000 + i) + ";Title " + std::to_string(i) + ";A;;;\r\n";
  const std::string path = write(bytes);
  // A converter appends to the base while it is loaded, and then the file is rewritten shorter
  // (cp new.txt base.txt): every key indexed is a line that was read, and lookups read no file.
  AppendingHooks hooks(path, 2, 500);
  ASSERT_TRUE(base_.LoadBaseISBN(path, hooks));
  const std::size_t records = base_.recordCount();
  // How many appended lines are caught depends on how far the file had been read, so a range is
  // accepted. Whatever was caught must be whole: a key either is missing or finds its own title.
  EXPECT_GE(records, 3000u);
  EXPECT_LE(records, 3500u);
  for (int i = 0; i < 500; ++i) {
    const std::string key = std::to_string(2000000000 + i);
    const std::string title = find(key);
    EXPECT_TRUE(title == "(none)" || title == "Appended " + std::to_string(i)) << key << ": " << title;
  }
  write("1;Short;;;;\r\n");  // truncated and rewritten
  EXPECT_EQ(find("1000002999"), "Title 2999") << "the loaded base does not change with its file";
  EXPECT_EQ(find("1"), "(none)");
  EXPECT_EQ(base_.recordCount(), records);
}

// A base large enough for the index's own memory, its sort on two threads and the copy's growth:
// a repeated key finds its first record in the file, whatever the order of the keys, and a file
// that grows past the room first made while it is read is still copied and indexed exactly.
TEST_F(Base, ALargeBaseFindsTheFirstRecordOfARepeatedKeyAndGrowsWithItsFile) {
  constexpr int kLines = 150000, kDistinct = 100000;
  const auto key = [](int i) {
    // 7919 shares no factor with 100000, so the keys for 0 to 99999 are all different but out of
    // order: 1 gives an ending of 7919 and 13 gives 2947. The sort therefore has real work to do.
    return std::to_string(9780000000000LL + (static_cast<long long>(i) * 7919) % kDistinct);
  };
  std::string bytes;
  for (int i = 0; i < kLines; ++i) {
    const int k = i % kDistinct;  // lines kDistinct.. repeat the keys of the first lines
    bytes += key(k) + (i % 10 == 0 ? "," + std::to_string(5000000000LL + k) + "X" : "") + ";T" + std::to_string(i) +
             ";A;;;\r\n";
  }
  const std::string path = write(bytes);
  AppendingHooks hooks(path, 20, 100000);
  ASSERT_TRUE(base_.LoadBaseISBN(path, hooks));
  ASSERT_EQ(base_.recordCount(), static_cast<std::size_t>(kLines + 100000)) << "the lines appended while it was read";
  for (int k = 0; k < kDistinct; ++k) {
    // ASSERT stops at the first wrong key, where a broken index could otherwise report up to
    // 100000 of them.
    ASSERT_EQ(find(key(k)), "T" + std::to_string(k)) << key(k);
    if (k % 10 == 0) {
      ASSERT_EQ(find(std::to_string(5000000000LL + k) + "x"), "T" + std::to_string(k));
    }
  }
  // Samples the appended lines in steps of 997, 101 keys from the start to near the end.
  for (int i = 0; i < 100000; i += 997)
    EXPECT_EQ(find(std::to_string(2000000000 + i)), "Appended " + std::to_string(i));
}

TEST_F(Base, AFifoNamedAsTheBaseIsNoBase) {
  // Opening a FIFO for reading normally blocks until a writer appears, and here none does, so a
  // load that opened it that way would hang the test.
  ASSERT_EQ(mkfifo(dir_.file("fifo.txt").c_str(), 0644), 0);
  EXPECT_FALSE(base_.LoadBaseISBN(dir_.file("fifo.txt"), hooks_)) << "never a wait for a writer";
}

}  // namespace
}  // namespace ambrel
