#include <gtest/gtest.h>

#include "extract/isbn_detect.h"
#include "shell/cp1251.h"
#include "shell/text_files.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

TEST(IsbnDetect, CandidatesFollowTheWordIsbnAndAreCleaned) {
  struct Case {
    std::string text;
    std::vector<std::string> candidates;
  };
  const Case cases[] = {
      {"Москва 2001\nISBN 5-02-033164-X\n", {"5-02-033164-X"}},
      {"isbn: 978-5-02-033164-3 ", {"978-5-02-033164-3"}},
      {"ISBN-13: 978-5-02-033164-3\r\nISBN-10: 5-02-033164-X", {"978-5-02-033164-3", "5-02-033164-X"}},
      {"ISBN 5 - 02 - 033164 - 9", {"5-02-033164-9"}},
      {"ISBN 5-02-033164-х", {"5-02-033164-X"}},  // Cyrillic kha after the hyphen
      {"ISBN 5-7695-1234-5 (в пер.)", {"5-7695-1234-5"}},
      {"ISBN 5-7695-1234-5 2000 Москва", {"5-7695-1234-5 2000"}},
      {"ISBN 5-02-033164-XISBN 978-5-02-033164-3", {"5-02-033164-X", "978-5-02-033164-3"}},
      {"ISBN 12345678", {}},
      {"текст ISBN\r\n5-02-033164-X, тираж", {"5-02-033164-X"}},
      {"ISBN13 9785020331643 ISBN10 502033164X", {"9785020331643", "502033164X"}},
      {"ISBN:105-02-033164-X", {"5-02-033164-X"}},
      {"no number here", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(IsbnCandidates(c.text), c.candidates) << c.text;
}

TEST(IsbnDetect, SortUniqueLinesIgnoresCaseAndKeepsTheFirstOfEqualLines) {
  EXPECT_EQ(SortUniqueLines({"978-5", "5-02-x", "5-02-X", "978-5", "Ёлка", "ёлка"}),
            (std::vector<std::string>{"5-02-x", "978-5", "Ёлка"}));
}

class IsbnSatellite : public ::testing::Test {
 protected:
  std::string txt() const { return dir_.file("b.pdf.txt"); }
  std::string isbn() const { return dir_.file("b.pdf.ISBN"); }
  test::TempDir dir_;
};

TEST_F(IsbnSatellite, NewCandidatesMergeWithTheSatelliteSortedAndOnce) {
  EXPECT_FALSE(IsbnFromText(txt(), isbn())) << "no text satellite";
  test::WriteBytes(txt(), "ISBN 978-5-02-033164-3\r\nISBN 5-02-033164-X\r\nISBN 5-02-033164-X\r\n");
  ASSERT_TRUE(IsbnFromText(txt(), isbn()));
  EXPECT_EQ(test::ReadBytes(isbn()), "5-02-033164-X\r\n978-5-02-033164-3\r\n");

  test::WriteBytes(isbn(), Utf8ToCp1251("\r\n5-02-033164-x\r\nуказан вручную\r\n\r\n"));
  test::WriteBytes(txt(), "ISBN 5-02-033164-X, ISBN 5-7695-1234-5");
  ASSERT_TRUE(IsbnFromText(txt(), isbn()));
  EXPECT_EQ(LoadTextRetry(isbn()), "5-02-033164-X\r\n5-7695-1234-5\r\nуказан вручную\r\n")
      << "the new candidate wins over an old line differing in case; empty lines go";

  test::WriteBytes(txt(), "a text without the word");
  EXPECT_TRUE(IsbnFromText(txt(), isbn())) << "an existing satellite alone is rewritten";
}

TEST_F(IsbnSatellite, NothingLongEnoughWritesNothing) {
  test::WriteBytes(txt(), "ISBN 12345678");
  EXPECT_FALSE(IsbnFromText(txt(), isbn()));
  EXPECT_FALSE(FileExists(isbn()));
  test::WriteBytes(isbn(), "12345678\r\n");
  EXPECT_FALSE(IsbnFromText(txt(), isbn())) << "8 characters are not enough";
  EXPECT_EQ(test::ReadBytes(isbn()), "12345678\r\n");
}

}  // namespace
}  // namespace ambrel
