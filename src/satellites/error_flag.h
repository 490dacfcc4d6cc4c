#pragma once
// The error flag: a book's ".Error" satellite. The batch writes it when it starts on a book and
// deletes it when the book is done; the user sets or clears it by hand for the last book.

#include <string>
#include <string_view>

#include "shell/messages.h"

namespace ambrel {

class Engine;

inline constexpr std::string_view kLastBookFileName = "NameFile.txt";
inline constexpr std::string_view kFlagSet = TrLater("Установлен");
inline constexpr std::string_view kFlagClear = TrLater("Снят");
inline constexpr std::string_view kFlagNoBook = TrLater("Ошибка! Файла-книги не существует!");

// The batch names each book it starts on in "NameFile.txt" of the program folder.
void RememberLastBook(const Engine& engine, const std::string& bookPath);
// The path in "NameFile.txt" of the program folder with its line breaks removed; empty when the
// file is missing.
std::string LastBookPath(const Engine& engine);

// The state text for the book: no book, set or clear.
std::string FlagState(const std::string& bookPath);

// An empty ".Error" satellite; an existing one is replaced.
[[nodiscard]] bool SetErrorFlag(const std::string& bookPath);
// Deletes the ".Error" satellite when there is one.
void ClearErrorFlag(const std::string& bookPath);

}  // namespace ambrel
