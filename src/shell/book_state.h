#pragma once
// A book's state and what a run made of it, as plain values: the engine, the hooks and the
// reports all speak of them. The outcome file that keeps them is book_outcome.h.

#include <optional>
#include <string>
#include <string_view>

namespace ambrel {

// Matched: a title found by the book's own words (title page, description, file name) in the
// base, with no ISBN; its reason says what of the record the book holds.
enum class BookState { Title, Matched, Isbn, NoIsbn, Failed, Stopped, Skipped, New };

// Every state, in the order the window's bar and filter show them.
inline constexpr BookState kBookStates[] = {BookState::Title,   BookState::Matched, BookState::Isbn,
                                            BookState::NoIsbn,  BookState::Failed,  BookState::Stopped,
                                            BookState::Skipped, BookState::New};

// "title", "matched", "isbn", "no-isbn", "failed", "stopped", "skipped", "new": the words of
// reports and of the outcome file.
std::string_view StateName(BookState state);
std::optional<BookState> StateOfName(std::string_view name);
// The words the window shows.
std::string_view StateCaption(BookState state);

// What a run made of one book.
struct BookOutcome {
  std::string book;  // the book path
  BookState state = BookState::New;
  std::string reason;  // why it failed, was skipped or stopped; empty otherwise
};

// What went wrong with the book in work: the first reason a stage noted and the first message a
// tool wrote on its error output. The batch clears it as each book starts; the stages read it
// when the book ends without anything read.
struct BookTrouble {
  std::string reason, toolMessage;
  void note(std::string_view why) {
    if (reason.empty()) reason = why;
  }
  void noteTool(std::string_view message) {
    if (toolMessage.empty()) toolMessage = message;
  }
  void clear() {
    reason.clear();
    toolMessage.clear();
  }
  // The reason, `fallback` when none was noted, with the tool's message after it; a message that
  // says the file needs a password says so first.
  std::string text(std::string_view fallback) const;
};

}  // namespace ambrel
