// The texts in two languages: every text the code says through Tr or TrArgs has its English in
// the table and the table holds no English of a text the code no longer says; Russian, the
// default, gives every text exactly as it stands.
#include "shell/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <vector>

#include "shell/text_files.h"

namespace ambrel {
namespace {

bool HasCyrillic(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0xD0 || b == 0xD1) return true;  // the lead bytes of U+0400..U+047F in UTF-8
  }
  return false;
}

// A C++ string literal's text: the escapes the code uses in its messages undone.
std::string Unescape(const std::string& literal) {
  std::string out;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] != '\\' || i + 1 == literal.size()) {
      out += literal[i];
      continue;
    }
    switch (const char c = literal[++i]) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The text of the literal(s) at `at` (adjacent literals joined, as the compiler joins them), and
// where they end; nothing when no literal stands there.
std::optional<std::string> LiteralAt(const std::string& code, std::size_t& at) {
  std::optional<std::string> text;
  for (;;) {
    std::size_t p = at;
    while (p < code.size() && std::isspace(static_cast<unsigned char>(code[p]))) ++p;
    if (p >= code.size() || code[p] != '"') return text;
    std::string literal;
    for (++p; p < code.size() && code[p] != '"'; ++p) {
      if (code[p] == '\\' && p + 1 < code.size()) literal += code[p++];
      literal += code[p];
    }
    text = text.value_or("") + Unescape(literal);
    at = p + 1;
  }
}

// Every text of src/ said through Tr("..."), TrArgs("...", ...) or TrLater("...").
std::set<std::string> TextsOfTheCode() {
  const std::regex call(R"re(\bTr(?:Args|Later)?\()re");
  std::set<std::string> texts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(AMBREL_SOURCE_DIR "/src")) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || !(path.ends_with(".cpp") || path.ends_with(".h"))) continue;
    if (path.ends_with("/messages_en.cpp")) continue;
    const std::string code = ReadFileBytes(path);
    for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator(); ++it) {
      std::size_t at = static_cast<std::size_t>(it->position() + it->length());
      if (const auto text = LiteralAt(code, at)) texts.insert(*text);
    }
  }
  return texts;
}

TEST(Messages, EveryTextOfTheCodeHasItsEnglishAndTheTableNoneMore) {
  const std::set<std::string> code = TextsOfTheCode();
  ASSERT_FALSE(code.empty());
  std::set<std::string> table;
  for (const auto& [ru, en] : EnglishTexts()) {
    EXPECT_TRUE(table.insert(std::string(ru)).second) << "twice in the table: " << ru;
    EXPECT_FALSE(HasCyrillic(en)) << ru << " -> " << en;
    EXPECT_FALSE(en.empty()) << ru;
    EXPECT_TRUE(code.count(std::string(ru))) << "the code no longer says: " << ru;
    // The English takes the same arguments.
    for (char n = '1'; n <= '9'; ++n) {
      const std::string mark = {'%', n};
      EXPECT_EQ(ru.find(mark) == std::string_view::npos, en.find(mark) == std::string_view::npos) << ru;
    }
  }
  for (const std::string& text : code) EXPECT_TRUE(table.count(text)) << "no English for: " << text;
}

// Every Cyrillic string literal of src/ outside comments, with its file and line, and whether it
// stands where a translation is made: Tr, TrArgs, TrLater for the core, Ui::tr or
// QT_TRANSLATE_NOOP("Ui", ...) for the window (whose English is in translations/ambrel_en.ts).
struct RussianLiteral {
  std::string file;
  int line;
  std::string text;
  bool translated;
};

std::vector<RussianLiteral> RussianLiteralsOfTheCode() {
  const std::regex opener(R"re((\bTr|\bTrArgs|\bTrLater|\bUi::tr)\(\s*$|QT_TRANSLATE_NOOP\(\s*"Ui",\s*$)re");
  std::vector<RussianLiteral> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(AMBREL_SOURCE_DIR "/src")) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || !(path.ends_with(".cpp") || path.ends_with(".h"))) continue;
    if (path.ends_with("/messages_en.cpp")) continue;
    const std::string code = ReadFileBytes(path);
    for (std::size_t i = 0; i < code.size();) {
      if (code.compare(i, 2, "//") == 0) {
        i = code.find('\n', i);
        continue;
      }
      if (code.compare(i, 2, "/*") == 0) {
        i = code.find("*/", i) + 2;
        continue;
      }
      if (code[i] == '\'') {  // a character literal, '"' among them
        for (++i; i < code.size() && code[i] != '\''; ++i)
          if (code[i] == '\\') ++i;
        ++i;
        continue;
      }
      if (code[i] != '"' || (i > 0 && code[i - 1] == 'R')) {
        ++i;
        continue;
      }
      const std::size_t start = i;
      const std::string text = LiteralAt(code, i).value_or("");
      if (!HasCyrillic(text)) continue;
      const std::string before = code.substr(start > 160 ? start - 160 : 0, start > 160 ? 160 : start);
      found.push_back({std::filesystem::relative(path, AMBREL_SOURCE_DIR).string(),
                       static_cast<int>(std::count(code.begin(), code.begin() + static_cast<long>(start), '\n')) + 1,
                       text, std::regex_search(before, opener)});
    }
  }
  return found;
}

// No Russian text reaches an English run: every Russian literal of the code is translated where
// it is said, but for the few that are data, not messages.
TEST(Messages, EveryRussianTextOfTheCodeIsSaidThroughATranslation) {
  // Words the code reads or writes rather than says: the title matcher's Russian words and the
  // transliteration of names for references, in whole files; the union catalogue's own answer;
  // the title line's year and pages as the satellite has them; the copy mark read in file names;
  // the language chooser, which names each language in itself and says what it does in both.
  const std::set<std::string> dataFiles = {"src/lookup/title_match.cpp", "src/batch/references.cpp"};
  const std::set<std::string> dataTexts = {
      "Не найдено ни одной записи.", "г.", "с.", "копия", "Язык / Language", "Русский", "Как в системе / System",
      "Язык программы: протокол и итоги меняются сразу, подписи окна - при следующем запуске / The program's "
      "language: the log and the summaries change at once, the window's captions at the next start"};
  const std::vector<RussianLiteral> literals = RussianLiteralsOfTheCode();
  ASSERT_GT(literals.size(), 500u);
  for (const RussianLiteral& l : literals) {
    if (l.translated || dataFiles.count(l.file) || dataTexts.count(l.text)) continue;
    ADD_FAILURE() << l.file << ":" << l.line << ": said untranslated: " << l.text;
  }
}

TEST(Messages, RussianIsTheSourceEnglishItsTranslationAndTheChoiceFollowsTheSetting) {
  SetLanguage(Language::Russian);
  EXPECT_EQ(Tr("обработка остановлена"), "обработка остановлена");
  EXPECT_EQ(TrArgs("есть %1", {".NameBook"}), "есть .NameBook");
  EXPECT_EQ(Tr("текст, которого нет в таблице"), "текст, которого нет в таблице");
  SetLanguage(Language::English);
  EXPECT_EQ(Tr("обработка остановлена"), "stopped");
  EXPECT_EQ(TrArgs("%1/%2 ---  Обработка файла - %3", {"1", "2", "/книги/a.pdf"}),
            "1/2 ---  Working on - /книги/a.pdf");
  EXPECT_EQ(TrArgs("есть %1", {"%2"}), "has %2") << "an argument is put in as it is";
  SetLanguage(Language::Russian);

  struct Case {
    int item;
    const char *lang, *language;
    Language expected;
  };
  const Case cases[] = {
      {0, "en_US.UTF-8", nullptr, Language::Russian},    {1, "ru_RU.UTF-8", "ru", Language::English},
      {2, "ru_RU.UTF-8", nullptr, Language::Russian},    {2, "en_GB.UTF-8", nullptr, Language::English},
      {2, nullptr, nullptr, Language::English},          {2, "en_US.UTF-8", "ru:en", Language::Russian},
      {2, "ru_RU.UTF-8", "en_US:ru", Language::English}, {2, "C", "", Language::English},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LanguageOfSetting(c.item, c.lang, c.language), c.expected)
        << c.item << " " << (c.lang ? c.lang : "-") << " " << (c.language ? c.language : "-");
}

}  // namespace
}  // namespace ambrel
