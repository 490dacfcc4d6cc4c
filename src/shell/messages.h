#pragma once
// The texts the program shows and logs, in the language chosen (RGroupLanguage: 0 Russian, the
// default; 1 English; 2 as the system's locale, English unless LANG or LANGUAGE begins with "ru").
// Every text stands in the code in Russian, exactly as the program has always said it, inside
// Tr(), TrArgs() or TrLater(); with English chosen they give its English from one table
// (shell/messages_en.cpp). A test of the test command finds every such text and fails when one
// has no English, or the English of one that is gone stays in the table.
//
// A table of our own rather than GNU gettext: the language is a setting of the program, not the
// process's locale (gettext needs the locale installed and switched to it), the lanes of a batch
// read it at once without a lock, and the check needs no msgfmt.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace ambrel {

enum class Language { Russian, English };

// The language of the texts from now on, for every thread.
void SetLanguage(Language language);
Language CurrentLanguage();
// The language RGroupLanguage's item chooses; `lang` and `language` are the environment's LANG
// and LANGUAGE (null when unset), asked only for item 2.
Language LanguageOfSetting(int itemIndex, const char* lang, const char* language);

// The text in the current language: its English when English is chosen and the table has it,
// else the Russian text as it stands.
std::string_view Tr(std::string_view russian);
// The same with %1 to %9 replaced by the arguments, in the order given.
std::string TrArgs(std::string_view russian, std::initializer_list<std::string_view> args);

// A text marked to be translated where it is shown (a row of a table that is built before any
// language is chosen): it gives the text as it stands; Tr() of it, where it is shown, gives its
// English.
constexpr std::string_view TrLater(std::string_view russian) { return russian; }

// Every Russian text of the table with its English, for the check.
std::span<const std::pair<std::string_view, std::string_view>> EnglishTexts();

}  // namespace ambrel
