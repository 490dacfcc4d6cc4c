#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "shell/cp1251.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

TEST(TextHelpers, ReplaceAllTextScansLeftToRightAndNeverRescansTheReplacement) {
  struct Case {
    std::string text, pattern, replacement, expected;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", "\r\n", "", "ab"},
      {"aaa", "aa", "b", "ba"},
      {"aa", "a", "aa", "aaaa"},
      {"abc", "", "x", "abc"},
      {"Книга ISBN 5-1", "ISBN ", "", "Книга 5-1"},
      {"", "a", "b", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceAllText(c.text, c.pattern, c.replacement), c.expected) << c.text;
}

TEST(TextHelpers, PadLeftCharFillsToWidthInCharactersAndNeverCuts) {
  EXPECT_EQ(PadLeftChar(U'0', "12", 7), "0000012");
  EXPECT_EQ(PadLeftChar(U'0', "123456789", 7), "123456789");
  EXPECT_EQ(PadLeftChar(U'*', "яя", 4), "**яя");
  EXPECT_EQ(PadLeftChar(U'0', "", 0), "");
  EXPECT_EQ(RepeatChar(U'х', 3), "ххх");
  EXPECT_EQ(RepeatChar(U'-', 0), "");
  EXPECT_EQ(RepeatChar(U'-', -2), "");
}

TEST(TextHelpers, IsAllDigitsAcceptsOnlyNonEmptyDecimalDigits) {
  EXPECT_FALSE(IsAllDigits(""));
  EXPECT_TRUE(IsAllDigits("2008"));
  EXPECT_FALSE(IsAllDigits("2008 "));
  EXPECT_FALSE(IsAllDigits("-1"));
  EXPECT_FALSE(IsAllDigits("1.5"));
  EXPECT_FALSE(IsAllDigits("２"));  // a full-width digit is not a digit here
}

TEST(TextHelpers, CleanNameKeepsAllowedCharactersAndBlanksTheRest) {
  struct Case {
    std::string text, clean, compact;
  };
  const Case cases[] = {
      // Ends trimmed first; the colon and the slash become spaces, in place.
      {"  Один два три: четыре 5/6  ", "Один два три  четыре 5 6", "Один два три четыре 5 6"},
      {"???", "blank_name", "blank_name"},
      {"a?", "a ", "a"},
      {"Ёлка и ёжик (2-е изд.) #1 + 2 = 3_x", "Ёлка и ёжик (2-е изд.) #1 + 2 = 3_x",
       "Ёлка и ёжик (2-е изд.) #1 + 2 = 3_x"},
      {"Книга—2 «Том»", "Книга 2  Том ", "Книга 2 Том"},  // em dash and guillemets are not allowed
      {"C:\\books\\*.pdf|<a>\"b\"!'x';[]{}&%", "C  books  .pdf  a  b   x        ", "C books .pdf a b x"},
      // Characters Windows-1251 lacks are kept (a title in any script), marks and separators are not.
      {"日本語", "日本語", "日本語"},
      {"Café: Ελληνικά!", "Café  Ελληνικά ", "Café Ελληνικά"},
      {"a\u202Eb\u2028c\uE000", "a b c ", "a b c"},
      {"\u200B", "blank_name", "blank_name"},
      {"\t\r\n", "blank_name", "blank_name"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanName(c.text), c.clean) << c.text;
    EXPECT_EQ(CleanNameCompact(c.text), c.compact) << c.text;
  }
}

TEST(Cp1251, EveryByteSurvivesARoundTripThroughUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  bool lossless = false;
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all), &lossless), all);
  EXPECT_TRUE(lossless);
  EXPECT_EQ(Cp1251ToUtf8("\xC0\xE1\xA8\xB8\xB9"), "АбЁё№");
}

TEST(Cp1251, CharactersTheCodePageLacksBecomeQuestionMarks) {
  bool lossless = true;
  EXPECT_EQ(Utf8ToCp1251("a日b", &lossless), "a?b");
  EXPECT_FALSE(lossless);
  EXPECT_FALSE(FitsCp1251("Ελληνικά"));
  EXPECT_TRUE(FitsCp1251("Русский текст №5"));
  EXPECT_EQ(Utf8ToCp1251("\xFF" "a"), "?a");  // a stray byte is not UTF-8
}

TEST(Cp1251, LongTextsConvertAsTheirCharactersDoOneByOne) {
  // Long texts go sixteen bytes at a step, with a quick way for ASCII and the usual Cyrillic
  // letters; every other character and stray byte, at any place of a step, must come out as it
  // does alone.
  const std::vector<std::string> usual = {"a", " ", "7", "\"", "А", "Я", "а", "п", "р", "я", "Ё", "ё"};
  const std::vector<std::string> rare = {"Ѓ", "ѐ", "Ў", "ў", "Ѐ", "ѝ", "№", "€", "日", "😀", "é",
                                         "\xD0x", "\xD1 ", "\x80", "\xBF", "\xFF", "\xC0\xAF", "\xE2\x84x"};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text, expected;
    bool expectedLossless = true;
    for (int n = static_cast<int>(rng() % 80); n > 0; --n) {
      const std::string& piece = rng() % 8 ? usual[rng() % usual.size()] : rare[rng() % rare.size()];
      bool lossless = true;
      expected += Utf8ToCp1251(piece, &lossless);
      expectedLossless &= lossless;
      text += piece;
    }
    bool lossless = !expectedLossless;
    ASSERT_EQ(Utf8ToCp1251(text, &lossless), expected) << testing::PrintToString(text);
    EXPECT_EQ(lossless, expectedLossless) << testing::PrintToString(text);
  }
}

TEST(Cp1251, Utf8ValidationRejectsWhatTheStrictDecoderRejects) {
  EXPECT_TRUE(IsValidUtf8("plain ASCII"));
  EXPECT_TRUE(IsValidUtf8("Кириллица 日本 😀"));
  EXPECT_FALSE(IsValidUtf8("\xCF\xF0\xE8"));  // Windows-1251 "При"
  EXPECT_FALSE(IsValidUtf8("\xD0"));          // cut by the end
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // overlong "/"
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_EQ(Utf8Length("яя日"), 3u);
}

}  // namespace
}  // namespace ambrel
