/*
 * Runs MatchTitle over a small base and checks which record it chooses, or that it chooses none.
 * The fixture writes the base, builds and opens a word index on it, and loads the same file as
 * records; the matcher gets both, and the record numbers it returns are read back through the
 * loaded base. Evidence about a book comes in three parts: the text of its first pages, its own
 * description and its file name. Two helpers are also checked alone, the reading of Latin
 * transliteration as Cyrillic and the repair of numerals misread by OCR.
 */
#include "lookup/title_match.h"

#include <gtest/gtest.h>

#include "lookup/local_isbn_base.h"
#include "lookup/title_index.h"
#include "shell/cp1251.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

// Letter groups have to be taken longest first: "shch" in "shchedrin" is the one letter "щ", not
// "sh" and "ch" read apart.
TEST(TitleMatchWords, LatinFileNamesReadAsTransliteration) {
  struct Case {
    std::string latin, cyrillic;
  };
  // "y" depends on its neighbours: "й" after a vowel in "voyna" and "tolstoy", "ы" between
  // consonants in "mysl". The soft sign is not restored, so "mysl" gives "мысл". Spaces and digits
  // pass through, which keeps the year in "kharkov 1978".
  const Case cases[] = {{"voyna i mir", "война и мир"}, {"tolstoy", "толстой"}, {"shchedrin", "щедрин"},
                        {"zhukov", "жуков"},            {"mysl", "мысл"},       {"kharkov 1978", "харков 1978"}};
  for (const Case& c : cases) EXPECT_EQ(CyrillicFromLatin(c.latin), c.cyrillic) << c.latin;
}

// A base of look-alikes: the other volumes, other editions and years, the same title by other
// authors, the same authors' other titles; records without an ISBN among them.
const char* const kBase =
    ";Теоретическая физика. Т. 1. Механика;Ландау Л. Д., Лифшиц Е. М.;1973;208;\r\n"
    ";Теоретическая физика. Т. 2. Теория поля;Ландау Л. Д., Лифшиц Е. М.;1973;504;\r\n"
    ";Теоретическая физика. Т. 1. Механика;Ландау Л. Д., Лифшиц Е. М.;1988;216;\r\n"
    ";Механика;Сивухин Д. В.;1979;520;\r\n"
    ";Квантовая механика;Ландау Л. Д., Лифшиц Е. М.;1974;752;\r\n"
    "9780201896831;The Art of Computer Programming. Vol. 1. Fundamental Algorithms;Knuth, Donald E.;1997;672;"
    "0-201-89683-4\r\n"
    ";The Art of Computer Programming. Vol. 2. Seminumerical Algorithms;Knuth, Donald E.;1997;762;\r\n"
    ";Война и мир. Том 1;Толстой Л. Н.;1978;640;\r\n"
    ";Война и мир. Том 2;Толстой Л. Н.;1978;620;\r\n"
    ";История России;;2001;300;\r\n"
    ";Краткий курс высшей математики. 2-е изд.;Шипачев В. С.;1985;736;\r\n"
    ";Краткий курс высшей математики;Шипачев В. С.;1978;688;\r\n"
    ";Сборник задач по общему курсу физики. Часть 1;Иродов И. Е.;1979;368;\r\n"
    ";Сборник задач по общему курсу физики. Часть 2;Иродов И. Е.;1979;320;\r\n"
    ";A Treatise on Probability;Keynes, John Maynard;1921;466;\r\n"
    ";A Treatise on Money. Vol. 1;Keynes, John Maynard;1930;363;\r\n";

// Each test gets a fresh folder, index and loaded base. The index and the base must come from the
// same file, because a record number from one is used to read the other.
class TitleMatches : public ::testing::Test {
 protected:
  // The order matters: the index is built from the file already on disk, and Open gives null for
  // an index that is missing or out of date. A fatal failure here keeps the test body from
  // running, so the tests use *index_ without checking it.
  void SetUp() override {
    test::WriteBytes(dir_.file("base.txt"), Utf8ToCp1251(kBase));
    std::atomic<bool> stop{false};
    ASSERT_TRUE(BuildTitleIndex(dir_.file("base.txt"), hooks_, stop));
    index_ = TitleIndex::Open(dir_.file("base.txt"));
    ASSERT_NE(index_, nullptr);
    ASSERT_TRUE(base_.LoadBaseISBN(dir_.file("base.txt"), hooks_));
  }
  // The year is part of the answer because the title alone is ambiguous: "Теоретическая физика. Т.
  // 1. Механика" is in the base for both 1973 and 1988.
  std::string titleOf(std::uint64_t id) const {
    const BaseRecord r = base_.record(id);
    return r.title + " / " + r.year;
  }

  // Declared first and so destroyed last, after the index opened on a file inside it.
  test::TempDir dir_;
  test::RecordingHooks hooks_;
  // Null until SetUp has opened it; the fixture owns it.
  std::unique_ptr<TitleIndex> index_;
  LocalIsbnBase base_;
};

// Positive cases must give exactly one edition and volume; negative ones must choose nothing,
// since a wrong title is worse here than none.
TEST_F(TitleMatches, ATitlePageGivesItsOwnRecordOrNone) {
  struct Case {
    const char* what;
    TitleEvidence evidence;
    std::string chosen;     // "title / year"; empty: none may be chosen
    std::string candidate;  // when none is chosen: this one among the candidates (empty: no matter)
  };
  // The evidence is given as page text, description, file name. Volumes are compared by value, not
  // spelling: "ТОМ I" has to meet "Т. 1", "Том второй" "Т. 2", and "Ч. II" "Часть 2". A year can
  // decide or forbid: 1988 picks the later edition of the first volume, while 2004, which no
  // record of that title has, leaves nothing chosen although title, authors and volume all agree.
  const Case cases[] = {
      {"a Soviet title page, the authors in capitals with initials first",
       {"Л. Д. ЛАНДАУ, Е. М. ЛИФШИЦ\nТЕОРЕТИЧЕСКАЯ ФИЗИКА\nТОМ I\nМЕХАНИКА\nИЗДАТЕЛЬСТВО «НАУКА»\nМОСКВА 1973\f"
        "Глава 1. Уравнения движения",
        "", "scan0001"},
       "Теоретическая физика. Т. 1. Механика / 1973", ""},
      {"the other volume of the same year",
       {"Л. Д. ЛАНДАУ, Е. М. ЛИФШИЦ\nТЕОРЕТИЧЕСКАЯ ФИЗИКА\nТом второй\nТЕОРИЯ ПОЛЯ\nМОСКВА 1973", "", "ll2"},
       "Теоретическая физика. Т. 2. Теория поля / 1973", ""},
      {"another edition by its year",
       {"Л. Д. ЛАНДАУ, Е. М. ЛИФШИЦ\nТЕОРЕТИЧЕСКАЯ ФИЗИКА\nТ. I\nМЕХАНИКА\nМОСКВА «НАУКА» 1988", "", "x"},
       "Теоретическая физика. Т. 1. Механика / 1988", ""},
      {"an English title page, the author's name in another order",
       {"THE ART OF\nCOMPUTER PROGRAMMING\nVOLUME 1 / Fundamental Algorithms\nThird Edition\nDONALD E. KNUTH\n"
        "Stanford University\nADDISON-WESLEY 1997",
        "", "taocp"},
       "The Art of Computer Programming. Vol. 1. Fundamental Algorithms / 1997", ""},
      {"a title page read by OCR, a letter wrong in the long words",
       {"Л. Д. ЛАНДAУ, Е. М. ЛИФШИЦ\nТЕОРЕТИЧЕСКAЯ ФИЗИКA\nТОМ I\nМЕХАНИКЛ\nМОСКВА 1973", "", "page"},
       "Теоретическая физика. Т. 1. Механика / 1973", ""},
      {"an edition in words", {"В. С. ШИПАЧЕВ\nКРАТКИЙ КУРС\nВЫСШЕЙ МАТЕМАТИКИ\nИздание второе\nМосква 1985", "", "b"},
       "Краткий курс высшей математики. 2-е изд. / 1985", ""},
      {"a part as a Roman numeral after \"Ч.\"",
       {"И. Е. ИРОДОВ\nСБОРНИК ЗАДАЧ\nПО ОБЩЕМУ КУРСУ ФИЗИКИ\nЧ. II\nМОСКВА «НАУКА» 1979", "", "irodov"},
       "Сборник задач по общему курсу физики. Часть 2 / 1979", ""},
      {"a part in words", {"ИРОДОВ И. Е.\nСборник задач по общему курсу физики\nЧасть первая\nМосква 1979", "", "b"},
       "Сборник задач по общему курсу физики. Часть 1 / 1979", ""},
      {"an English title page of the 1920s, the author's names in full",
       {"A TREATISE ON\nPROBABILITY\nBY\nJOHN MAYNARD KEYNES\nFELLOW OF KING'S COLLEGE, CAMBRIDGE\n"
        "MACMILLAN AND CO., LIMITED\nST. MARTIN'S STREET, LONDON\n1921",
        "", "keynes"},
       "A Treatise on Probability / 1921", ""},
      {"a transliterated file name alone", {"", "", "Tolstoy_Voyna_i_mir_tom_1_1978"}, "Война и мир. Том 1 / 1978", ""},
      {"a Cyrillic file name alone", {"", "", "Толстой - Война и мир. Том 2 (1978)"}, "Война и мир. Том 2 / 1978", ""},
      {"the book's own description", {"", "Title: Квантовая механика\nAuthor: Л. Д. Ландау, Е. М. Лифшиц\nYear: 1974", "qm"},
       "Квантовая механика / 1974", ""},
      // Negatives: nothing is written.
      {"a book the base lacks",
       {"А. Н. КОЛМОГОРОВ\nОСНОВНЫЕ ПОНЯТИЯ\nТЕОРИИ ВЕРОЯТНОСТЕЙ\nМОСКВА 1974", "", "kolmogorov"}, "", ""},
      {"a chapter page full of common words",
       {"Глава 3\nИстория России в XIX веке. Механика власти, война и мир в истории России, курс реформ "
        "и физика общества: краткий курс теории поля политики.",
        "", "chapter"},
       "", ""},
      {"a file name that names no volume of a work in two",
       {"", "", "Voyna_i_mir_1978"}, "", "Война и мир. Том 1 / 1978"},
      {"a year on the title page that no record of the title has",
       {"Л. Д. ЛАНДАУ, Е. М. ЛИФШИЦ\nТЕОРЕТИЧЕСКАЯ ФИЗИКА\nТОМ I\nМЕХАНИКА\nМОСКВА 2004", "", "x"}, "", ""},
  };
  for (const Case& c : cases) {
    const TitleMatchResult r = MatchTitle(*index_, base_, c.evidence);
    if (c.chosen.empty()) {
      // The message reads r.chosen only when the check has failed, that is, when there is a record
      // to name.
      EXPECT_FALSE(r.chosen) << c.what << ": chose " << titleOf(r.chosen->record);
      if (!c.candidate.empty()) {
        // Choosing none does not empty the candidates. "Voyna_i_mir_1978" fits both volumes of
        // 1978 equally, so neither is chosen, yet the first must still be offered.
        std::vector<std::string> titles;
        for (const TitleCandidate& k : r.candidates) titles.push_back(titleOf(k.record));
        EXPECT_NE(std::find(titles.begin(), titles.end(), c.candidate), titles.end()) << c.what;
      }
    } else {
      // Fatal, because the lines below dereference r.chosen; a failure ends the test and the later
      // cases are not run.
      ASSERT_TRUE(r.chosen) << c.what << " (" << r.candidates.size() << " candidates)";
      EXPECT_EQ(titleOf(r.chosen->record), c.chosen) << c.what;
      EXPECT_FALSE(r.chosen->why.empty());
    }
  }
}

// Volume and part numerals as OCR reads them off scanned title pages: strokes for I, Latin
// look-alikes in the word before; each page gets its own volume, never the other one.
TEST_F(TitleMatches, VolumeNumeralsReadByOcrNameTheirVolume) {
  struct Case {
    const char* page;
    std::string chosen;
  };
  // These page openings name no volume, so the line added to them in each case has to supply it.
  const std::string tolstoy = "Л. Н. ТОЛСТОЙ\nВОЙНА И МИР\n";
  const std::string landau = "Л. Д. ЛАНДАУ, Е. М. ЛИФШИЦ\nТЕОРЕТИЧЕСКАЯ ФИЗИКА\n";
  const std::string irodov = "И. Е. ИРОДОВ\nСБОРНИК ЗАДАЧ\nПО ОБЩЕМУ КУРСУ ФИЗИКИ\n";
  const std::string volume1 = "Война и мир. Том 1 / 1978", volume2 = "Война и мир. Том 2 / 1978";
  // Both Tolstoy volumes are of 1978 and both Irodov parts of 1979, so there the numeral alone
  // decides. Strokes are counted, not read as digits: "I1" is two strokes, volume 2, and not
  // eleven.
  const std::pair<std::string, std::string> cases[] = {
      {tolstoy + "ТОМ |\nМОСКВА 1978", volume1},
      {tolstoy + "TOM Il\nМОСКВА 1978", volume2},  // Latin TOM, "Il" for II
      {tolstoy + "Том l\nМосква 1978", volume1},
      {tolstoy + "ТОМ I1\nМОСКВА 1978", volume2},
      {tolstoy + "TOM |I.\nМОСКВА 1978", volume2},
      {landau + "ТОМ |\nМЕХАНИКА\nМОСКВА 1973", "Теоретическая физика. Т. 1. Механика / 1973"},
      {landau + "TOM Il\nТЕОРИЯ ПОЛЯ\nМОСКВА 1973", "Теоретическая физика. Т. 2. Теория поля / 1973"},
      {irodov + "ЧАСТЬ |\nМОСКВА 1979", "Сборник задач по общему курсу физики. Часть 1 / 1979"},
      {irodov + "ЧACTЬ Il\nМОСКВА 1979", "Сборник задач по общему курсу физики. Часть 2 / 1979"},
      {irodov + "Часть |\nМосква 1979", "Сборник задач по общему курсу физики. Часть 1 / 1979"},
  };
  for (const auto& [page, chosen] : cases) {
    // "scan0001" and the empty description say nothing about the book, which leaves the page as
    // the only evidence.
    const TitleMatchResult r = MatchTitle(*index_, base_, {page, "", "scan0001"});
    ASSERT_TRUE(r.chosen) << page << " (" << r.candidates.size() << " candidates)";
    EXPECT_EQ(titleOf(r.chosen->record), chosen) << page;
  }
  // A stroke is repaired only after a word for a volume or part. "l1" after "Часть" becomes "II",
  // while the "|" in "a | bar" and the "Il" in "Il est" stay. The word itself is not rewritten:
  // "TOM" keeps its Latin letters.
  EXPECT_EQ(RepairOcrNumerals("ТОМ | and TOM Il, Часть l1; a | bar, Il est"), "ТОМ I and TOM II, Часть II; a | bar, Il est");
}

// The reason is compared whole, so its wording and the order of title, authors and year are fixed.
// The volume also agrees on this page but is not listed.
TEST_F(TitleMatches, TheReasonSaysWhatTheTitlePageHolds) {
  const TitleMatchResult r = MatchTitle(
      *index_, base_, {"Л. Д. ЛАНДАУ, Е. М. ЛИФШИЦ\nТЕОРЕТИЧЕСКАЯ ФИЗИКА\nТОМ I\nМЕХАНИКА\nМОСКВА 1973", "", "x"});
  ASSERT_TRUE(r.chosen);
  EXPECT_EQ(r.chosen->why, "заглавие, авторы, год на титульном листе");
}

}  // namespace
}  // namespace ambrel
