/*
 * Picks Russian or English for a text at the moment it is asked for. The language sits in one
 * atomic that Tr reads at each call: in Russian the argument comes straight back, in English it is
 * looked up in a hash map built on first use from EnglishTexts. TrArgs runs Tr first and then
 * fills the placeholders.
 */
#include "shell/messages.h"

#include <atomic>
#include <unordered_map>

namespace ambrel {
namespace {

std::atomic<Language> g_language{Language::Russian};

const std::unordered_map<std::string_view, std::string_view>& EnglishByRussian() {
  // The static is set up once even when several threads arrive together; afterwards the map is
  // only read, so no lock is needed.
  static const std::unordered_map<std::string_view, std::string_view> table = [] {
    std::unordered_map<std::string_view, std::string_view> t;
    for (const auto& [ru, en] : EnglishTexts()) t.emplace(ru, en);
    return t;
  }();
  return table;
}

bool BeginsWithRu(const char* value) { return value && value[0] == 'r' && value[1] == 'u'; }

}  // namespace

void SetLanguage(Language language) { g_language.store(language, std::memory_order_relaxed); }

Language CurrentLanguage() { return g_language.load(std::memory_order_relaxed); }

Language LanguageOfSetting(int itemIndex, const char* lang, const char* language) {
  switch (itemIndex) {
    case 1:
      return Language::English;
    case 2:
      // LANGUAGE is a list ("ru:en"); its first entry, else LANG, tells.
      if (language && *language) return BeginsWithRu(language) ? Language::Russian : Language::English;
      return BeginsWithRu(lang) ? Language::Russian : Language::English;
    default:
      return Language::Russian;
  }
}

std::string_view Tr(std::string_view russian) {
  if (CurrentLanguage() == Language::Russian) return russian;
  const auto& table = EnglishByRussian();
  const auto it = table.find(russian);
  return it == table.end() ? russian : it->second;
}

std::string TrArgs(std::string_view russian, std::initializer_list<std::string_view> args) {
  const std::string_view text = Tr(russian);
  std::string out;
  out.reserve(text.size() + 64);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
      // With two arguments "%2" gives n = 1 and is replaced, while "%3" gives n = 2 and stays in
      // the text.
      if (n < args.size()) {
        out += *(args.begin() + n);
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace ambrel
