/*
 * Maps book states to stored names and window captions through one table, and composes the text
 * for a book's trouble. The names go into the outcome file and are read back from it, so changing
 * one makes rows that hold the old word unreadable.
 */
#include "shell/book_state.h"

#include <array>

#include "shell/messages.h"

namespace ambrel {
namespace {

struct StateWords {
  BookState state;
  std::string_view name, caption;
};
constexpr std::array<StateWords, 8> kStateWords = {{
    {BookState::Title, "title", TrLater("Название найдено")},
    {BookState::Matched, "matched", TrLater("найдено по тексту")},
    {BookState::Isbn, "isbn", TrLater("ISBN без названия")},
    {BookState::NoIsbn, "no-isbn", TrLater("Нет ISBN")},
    {BookState::Failed, "failed", TrLater("Ошибка")},
    {BookState::Stopped, "stopped", TrLater("Остановлена")},
    {BookState::Skipped, "skipped", TrLater("Пропущена")},
    {BookState::New, "new", TrLater("Не обработана")},
}};

}  // namespace

std::string_view StateName(BookState state) {
  for (const auto& w : kStateWords)
    if (w.state == state) return w.name;
  return "new";
}

// Matches the exact word; for any other the result is empty and the outcome parser rejects the
// row.
std::optional<BookState> StateOfName(std::string_view name) {
  for (const auto& w : kStateWords)
    if (w.name == name) return w.state;
  return std::nullopt;
}

std::string_view StateCaption(BookState state) {
  for (const auto& w : kStateWords)
    if (w.state == state) return Tr(w.caption);
  return {};
}

// With no reason noted, fallback X and the tool message Incorrect password, the result is the
// password notice followed by X (Incorrect password).
std::string BookTrouble::text(std::string_view fallback) const {
  std::string out;
  if (toolMessage.find("Incorrect password") != std::string::npos) out = Tr("зашифрован, нужен пароль; ");
  out += reason.empty() ? std::string(fallback) : reason;
  if (!toolMessage.empty()) out += " (" + toolMessage + ")";
  return out;
}

}  // namespace ambrel
