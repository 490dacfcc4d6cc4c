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

// Imprint lines as books print them, and what each option makes of them. "-" stands for no
// candidate. The OCR repair is for text that came from OCR; here it runs on every line.
TEST(IsbnDetect, ImprintLinesWithCheckDigitsAndOcrRepair) {
  struct Case {
    std::string text, plain, checked, repaired, both;
  };
  const Case cases[] = {
      // an age mark after the number
      {"ISBN 978-5-17-012345-2 16+", "978-5-17-012345-2 16", "978-5-17-012345-2", "978-5-17-012345-2 16",
       "978-5-17-012345-2"},
      // barcode digits on the next line; an ISBN-13 printed after the ISBN-10
      {"ISBN 5-02-033164-3\n9785020331648", "5-02-033164-3 9785020331648", "5-02-033164-3",
       "5-02-033164-3 9785020331648", "5-02-033164-3"},
      {"ISBN 5-02-033164-3 978-5-02-033164-8", "5-02-033164-3 978-5-02-033164-8", "5-02-033164-3",
       "5-02-033164-3 978-5-02-033164-8", "5-02-033164-3"},
      // an English back cover: the price add-on and the barcode's digits under the ISBN-13
      {"ISBN 978-0-13-110362-7\n90000\n9 780131 103627", "978-0-13-110362-7 90000 9 780131 103627",
       "978-0-13-110362-7", "978-0-13-110362-7 90000 9 780131 103627", "978-0-13-110362-7"},
      // hyphens and blanks anywhere: a valid number stays as printed
      {"ISBN 9 7 8 - 5 - 0 2 - 0 3 3 1 6 4 - 8", "9 7 8-5-0 2-0 3 3 1 6 4-8", "9 7 8-5-0 2-0 3 3 1 6 4-8",
       "9 7 8-5-0 2-0 3 3 1 6 4-8", "9 7 8-5-0 2-0 3 3 1 6 4-8"},
      {"ISBN-13: 978 5 02 033164 8 2001", "978 5 02 033164 8 2001", "978 5 02 033164 8", "978 5 02 033164 8 2001",
       "978 5 02 033164 8"},
      // ISBN-10 with X, Latin or Cyrillic, with a year after it
      {"ISBN 5-02-033166-X", "5-02-033166-X", "5-02-033166-X", "5-02-033166-X", "5-02-033166-X"},
      {"ISBN 5-02-033166-х", "5-02-033166-X", "5-02-033166-X", "5-02-033166-X", "5-02-033166-X"},
      {"ISBN 502033166Х 2001", "502033166Х 2001", "502033166Х", "502033166Х 2001", "502033166Х"},
      // a wrong check digit: kept as the plain detection keeps it; a 978 run is never cut to ten
      {"ISBN 978-5-17-012345-7 16+", "978-5-17-012345-7 16", "978-5-17-012345-7 16", "978-5-17-012345-7 16",
       "978-5-17-012345-7 16"},
      {"ISBN 5-02-033164-9", "5-02-033164-9", "5-02-033164-9", "5-02-033164-9", "5-02-033164-9"},
      // 979 numbers
      {"ISBN 979-10-00000-00-8 12+", "979-10-00000-00-8 12", "979-10-00000-00-8", "979-10-00000-00-8 12",
       "979-10-00000-00-8"},
      // OCR's letters for digits: repaired only inside a number that then passes its check
      {"ISBN 978-5-l7-O12345-2", "-", "-", "978-5-17-012345-2", "978-5-17-012345-2"},
      {"ISBN: 5-О2-ОЗЗ1б4-З, тираж", "-", "-", "5-02-033164-3", "5-02-033164-3"},
      {"ISBN-13: 978-5-O2-O33164-B SOBOL", "-", "-", "978-5-02-033164-8", "978-5-02-033164-8"},
      {"ISBN 5-O2-O33164-9", "-", "-", "-", "-"},
      {"ISBN 5-02-033164-3 Isdatelstvo", "5-02-033164-3", "5-02-033164-3", "5-02-033164-3", "5-02-033164-3"},
      // OCR's misreadings of the word ISBN: the label only before a number that passes its check
      {"15ВМ 978-5-17-012345-2", "-", "-", "978-5-17-012345-2", "978-5-17-012345-2"},
      {"Тираж 500. 1SBN: 5-02-033164-3", "-", "-", "5-02-033164-3", "5-02-033164-3"},
      {"IЅВN 978-5-O2-O33164-8 (в пер.)", "-", "-", "978-5-02-033164-8", "978-5-02-033164-8"},
      {"ISВN-13: 978-5-02-033164-8", "-", "-", "978-5-02-033164-8", "978-5-02-033164-8"},
      {"l$BN 5-02-033164-3", "-", "-", "5-02-033164-3", "5-02-033164-3"},
      {"15ВМ 978-5-17-012345-7", "-", "-", "-", "-"},    // the check fails: nothing read
      {"2015ВМ 978-5-17-012345-2", "-", "-", "-", "-"},  // no word of its own
      {"Тел. 1588 5-02-033164-3", "-", "-", "-", "-"},   // not a look-alike
  };
  auto first = [](const std::string& text, bool check, bool repair) {
    const auto found = IsbnCandidates(text, {check, repair});
    return found.empty() ? std::string("-") : found.front();
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first(c.text, false, false), c.plain) << c.text;
    EXPECT_EQ(first(c.text, true, false), c.checked) << c.text;
    EXPECT_EQ(first(c.text, false, true), c.repaired) << c.text;
    EXPECT_EQ(first(c.text, true, true), c.both) << c.text;
  }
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
