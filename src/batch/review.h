#pragma once
// The review of a batch's work: the listed books whose title is not sure, one at a time, with the
// pages the batch read and the page its evidence came from, and what the user decides of each.
// The window shows it ("Проверка"); the command line has `candidates` and `choose-title`.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/book_outcome.h"

namespace ambrel {

class Engine;

// Why a book needs a look, in the order the review takes them unless told otherwise.
enum class ReviewKind {
  Matched,     // a title found by its words, not by an ISBN: not sure
  Candidates,  // titles close to its words, none sure: one to choose
  IsbnOnly,    // ISBNs but no title
  Failed,      // nothing could be read
};
inline constexpr ReviewKind kReviewKinds[] = {ReviewKind::Matched, ReviewKind::Candidates, ReviewKind::IsbnOnly,
                                              ReviewKind::Failed};
std::string_view ReviewKindCaption(ReviewKind kind);

struct ReviewBook {
  std::string book;
  ReviewKind kind = ReviewKind::Failed;
  BookOutcome state;                    // its state and reason now
  std::string title;                    // the first line of ".NameBook"; empty without one
  std::vector<TitleChoice> candidates;  // best first
  std::vector<int> pages;               // the pages the batch read, in the order of the book (1 first)
  std::size_t evidence = 0;             // the index in `pages` of the page its evidence came from
};

// The listed books that need a look, by kind in `order` (kinds left out are not reviewed), in list
// order within a kind. The evidence page is the page of the text layer holding most of the title's
// words for a title found by them (or of the best candidate's), the page printing the first ISBN
// for a book with ISBNs, the first page otherwise.
std::vector<ReviewBook> BooksToReview(Engine& engine, const std::vector<ReviewKind>& order);

// The same book as it stands now (after a decision), its kind kept.
ReviewBook ReviewBookNow(Engine& engine, const ReviewBook& book);

// Enter: a title found by the book's words is taken as sure; its outcome becomes "title" (the
// record it came from stays the book's reference). UsageError when its title is no such title.
void AcceptMatchedTitle(Engine& engine, const std::string& bookPath);
// Del (`choose-title BOOK 0`): a title found by the book's words is wrong: ".NameBook" goes and
// the book's outcome says "отвергнуто вручную" with the state its satellites give now; its
// candidates stay. UsageError when its title is no such title.
void RejectMatchedTitle(Engine& engine, const std::string& bookPath);

}  // namespace ambrel
