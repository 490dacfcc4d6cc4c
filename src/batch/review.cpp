/*
 * Gathers the listed books whose title needs a person's decision, and records that decision.
 * BooksToReview joins each book's current state with its stored candidates, KindOf sorts it into a
 * review kind or drops it, and FindPages works out which pages to show and which of them carries
 * the evidence. AcceptMatchedTitle and RejectMatchedTitle both go through MatchedBook, which
 * admits only books in the Matched state, and end in Record, which appends to the outcome file and
 * then tells the hooks.
 */
#include "batch/review.h"

#include <algorithm>
#include <map>
#include <optional>

#include "batch/book_results.h"
#include "batch/title_by_text.h"
#include "extract/book_format.h"
#include "extract/djvu_text.h"
#include "extract/page_ranges.h"
#include "extract/pdf_text.h"
#include "lookup/title_index.h"
#include "satellites/satellite_visibility.h"
#include "shell/engine.h"
#include "shell/errors.h"
#include "shell/isbn_numbers.h"
#include "shell/messages.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

// The pages a book has, as its description says (pdfinfo's "Pages:", djvused's count).
int PagesOfBook(const std::string& book) {
  // Both counts come from the same info satellite; the DjVu reading is tried when the first gives
  // no positive number.
  const std::string info = ReadSatelliteText(book + std::string(kInfoExt));
  if (const int pages = PagesFromInfoText(info); pages > 0) return pages;
  return DjvuPageCount(info);
}

// How many of the words (of four letters or more) stand in the page's text.
std::size_t WordsOnPage(const std::vector<std::string>& words, const std::string& page) {
  // Blanks around the text and the word make it a whole-word match, also at the ends of the page:
  // "part" is not found in "parts".
  const std::string folded = " " + FoldWords(page) + " ";
  return static_cast<std::size_t>(std::count_if(words.begin(), words.end(), [&](const std::string& w) {
    return folded.find(" " + w + " ") != std::string::npos;
  }));
}

std::vector<std::string> LongWords(std::string_view text) {
  std::vector<std::string> words;
  for (std::string& w : SplitOnBlanks(FoldWords(text)))
    if (w.size() >= 4) words.push_back(std::move(w));
  return words;
}

// The digits (and X) of an ISBN or of a text, as a page prints them with or without hyphens.
std::string IsbnChars(std::string_view text) {
  // "978-5-17-012345-6" and "9785170123456" both give "9785170123456"; a small x becomes a capital
  // one, so check digits compare equal.
  std::string chars;
  for (const char c : text)
    if ((c >= '0' && c <= '9') || c == 'X' || c == 'x') chars += c == 'x' ? 'X' : c;
  return chars;
}

// The pages the batch read and which of them holds the evidence.
void FindPages(Engine& engine, ReviewBook& r) {
  // Page texts come from the text layer, else from the OCR pages; if neither can be told apart,
  // the page list is built from the settings alone. The evidence is then the page that scores
  // best.
  const int pages = PagesOfBook(r.book);
  const BookFormat* format = FormatOfExtension(r.book);
  const std::string text = ReadSatelliteText(r.book + std::string(kTxtExt));
  std::map<int, std::string> texts;
  if (pages > 0 && format && format->render && !text.empty()) {
    int first = engine.settings().number("SpinEditStrBegin"), last = engine.settings().number("SpinEditStrEnd");
    // Fits the range from the settings to the book's page count, changing first and last in place.
    ClampPages(pages, first, last);
    texts = LayerPageTexts(*format->render, text, first, last, pages);
    if (texts.empty()) texts = PageTexts(OcrPages(first, last, pages), text);  // what OCR read instead
  }
  for (const auto& [page, pageText] : texts) r.pages.push_back(page);
  if (r.pages.empty()) {
    // A text that does not tell its pages apart (OCR's, joined): the pages the batch reads.
    int first = engine.settings().number("SpinEditStrBegin"), last = engine.settings().number("SpinEditStrEnd");
    if (pages > 0) {
      ClampPages(pages, first, last);
      // Repeats and numbers below 1 are skipped; the sort afterwards puts the pages in book order,
      // whatever order OCR takes them in.
      for (const int p : OcrPages(first, last, pages))
        if (std::find(r.pages.begin(), r.pages.end(), p) == r.pages.end() && p >= 1) r.pages.push_back(p);
      std::sort(r.pages.begin(), r.pages.end());
    }
    // Keeps the list from being empty when the page count is unknown, so that there is a page to
    // show.
    if (r.pages.empty()) r.pages.push_back(1);
  }
  const std::vector<std::string> isbns = SatelliteLines(r.book + std::string(kIsbnExt));
  if (texts.empty() && !isbns.empty() && r.kind == ReviewKind::IsbnOnly) {
    // Its ISBN is on a page it cannot name: the page an own ISBN most often stands on.
    const int likeliest = IsbnPagesFirst(r.pages, pages).front();
    // The evidence is an index into r.pages, not a page number: with pages 1, 2, 5 and likeliest 5
    // it is 2.
    r.evidence = static_cast<std::size_t>(std::find(r.pages.begin(), r.pages.end(), likeliest) - r.pages.begin());
    return;
  }
  // The words the evidence is: the title's (or the best candidate's), or the ISBN's digits.
  std::vector<std::string> words;
  // A Candidates book is scored by its first candidate's title. For the other kinds, or with no
  // long words, `words` stays empty and the ISBN is looked for instead.
  if (r.kind == ReviewKind::Matched && !r.title.empty()) words = LongWords(r.title);
  if (r.kind == ReviewKind::Candidates && !r.candidates.empty()) words = LongWords(r.candidates.front().record.title);
  std::size_t best = 0;
  for (std::size_t i = 0; i < r.pages.size(); ++i) {
    const auto page = texts.find(r.pages[i]);
    if (page == texts.end()) continue;
    std::size_t score = words.empty() ? 0 : WordsOnPage(words, page->second);
    if (words.empty() && !isbns.empty()) {
      const std::string digits = IsbnChars(page->second), isbn = IsbnChars(isbns.front());
      // Compared as bare digits, so hyphens and blanks on the page do not matter; the first ISBN
      // of the satellite is the one sought.
      score = !isbn.empty() && digits.find(isbn) != std::string::npos ? 1 : 0;
    }
    // Strictly greater, so on a tie the earliest page wins, and when nothing scores the evidence
    // keeps its initial value.
    if (score > best) {
      best = score;
      r.evidence = i;
    }
  }
}

// nullopt means there is nothing to review: a book without ISBN and without candidates, or one in
// a state not named here.
std::optional<ReviewKind> KindOf(const BookOutcome& state, bool hasCandidates) {
  switch (state.state) {
    case BookState::Matched:
      return ReviewKind::Matched;
    case BookState::Isbn:
      return hasCandidates ? ReviewKind::Candidates : ReviewKind::IsbnOnly;
    case BookState::NoIsbn:
      return hasCandidates ? std::optional(ReviewKind::Candidates) : std::nullopt;
    case BookState::Failed:
      return ReviewKind::Failed;
    default:
      return std::nullopt;
  }
}

// The book as the list names it (the outcome file's key: "EditDir" + "/item" may hold "//"), when
// its title is one its words found.
std::string MatchedBook(Engine& engine, const std::string& path) {
  // Going from path to item and back gives the spelling used as the key; looking up the caller's
  // path directly could miss the row.
  const std::optional<std::string> item = engine.itemOf(path);
  if (!item) throw UsageError(TrArgs("Книга %1 не лежит в папке книг %2", {path, engine.bookFolder()}));
  const std::string bookPath = engine.bookPath(*item);
  const auto outcomes = OutcomeFile(engine.programFile(kOutcomeFileName)).Latest();
  const auto last = outcomes.find(bookPath);
  // The state is worked out for the moment of the call, so a decision on a book that is no longer
  // Matched is refused with UsageError.
  const BookOutcome now = StateOfBook(bookPath, last == outcomes.end() ? nullptr : &last->second);
  if (now.state != BookState::Matched)
    throw UsageError(TrArgs("У книги %1 нет названия, найденного по тексту", {bookPath}));
  return bookPath;
}

void Record(Engine& engine, const BookOutcome& outcome) {
  const OutcomeFile file(engine.programFile(kOutcomeFileName));
  // Throws before the hook runs, so listeners do not hear of an outcome that was not stored.
  if (!file.Append(outcome)) throw FileError(TrArgs("Не удалось записать итог книги в %1", {file.path()}));
  engine.hooks().bookFinished(outcome);
}

}  // namespace

std::string_view ReviewKindCaption(ReviewKind kind) {
  switch (kind) {
    case ReviewKind::Matched:
      return TrLater("найдено по тексту");
    case ReviewKind::Candidates:
      return TrLater("есть кандидаты");
    case ReviewKind::IsbnOnly:
      return TrLater("ISBN без названия");
    case ReviewKind::Failed:
      return TrLater("Ошибка");
  }
  return {};
}

std::vector<ReviewBook> BooksToReview(Engine& engine, const std::vector<ReviewKind>& order) {
  const auto bookFolder = engine.DeclareBookFolder();
  const auto outcomes = LatestOutcomes(engine);
  auto candidates = CandidatesFile(engine.programFile(kCandidatesFileName)).Latest();
  std::vector<ReviewBook> books;
  // The books come grouped by kind in the order asked for, and within a kind in list order.
  for (const ReviewKind kind : order) {
    for (const std::string& item : engine.workList()) {
      const std::string book = engine.bookPath(item);
      const BookOutcome state = BookStateNow(book, outcomes);
      const auto choices = candidates.find(book);
      const bool hasCandidates = choices != candidates.end() && !choices->second.choices.empty();
      // A nullopt kind equals no kind, so books with nothing to review drop out here.
      if (KindOf(state, hasCandidates) != kind) continue;
      ReviewBook r;
      r.book = book;
      r.kind = kind;
      r.state = state;
      const std::vector<std::string> titles = SatelliteLines(book + std::string(kNameBookExt));
      if (!titles.empty()) r.title = titles.front();
      if (hasCandidates) r.candidates = choices->second.choices;
      // Called last, as it reads the kind, title and candidates set above.
      FindPages(engine, r);
      books.push_back(std::move(r));
    }
  }
  return books;
}

ReviewBook ReviewBookNow(Engine& engine, const ReviewBook& book) {
  // Starts from a copy: state, title and candidates are read afresh, while kind, pages and
  // evidence stay as they were found.
  ReviewBook now = book;
  const auto outcomes = OutcomeFile(engine.programFile(kOutcomeFileName)).Latest();
  const auto last = outcomes.find(book.book);
  now.state = StateOfBook(book.book, last == outcomes.end() ? nullptr : &last->second);
  const std::vector<std::string> titles = SatelliteLines(book.book + std::string(kNameBookExt));
  now.title = titles.empty() ? std::string() : titles.front();
  now.candidates = CandidatesOfBook(engine, book.book);
  return now;
}

void AcceptMatchedTitle(Engine& engine, const std::string& path) {
  const auto bookFolder = engine.DeclareBookFolder();
  const std::string bookPath = MatchedBook(engine, path);
  // The ".NameBook" is left untouched; the new Title row alone takes the book out of the Matched
  // state.
  Record(engine, {bookPath, BookState::Title, std::string(Tr("принято вручную"))});
}

void RejectMatchedTitle(Engine& engine, const std::string& path) {
  const auto bookFolder = engine.DeclareBookFolder();
  const std::string bookPath = MatchedBook(engine, path);
  ShowSatellites(bookPath);
  const bool deleted = DeleteFileRetry(bookPath + std::string(kNameBookExt));
  // Hidden again before the failure is thrown, so a failed deletion does not leave the satellites
  // showing.
  if (engine.settings().number("RGroupSetFAtt") == 0) HideSatellites(bookPath);
  if (!deleted) throw FileError(TrArgs("Не удалось удалить %1", {bookPath + std::string(kNameBookExt)}));
  engine.Log(TrArgs("Название отвергнуто: %1", {bookPath}));
  // Passing null leaves the old Matched row out, so the state follows from the satellites that
  // remain after the deletion.
  BookOutcome now = StateOfBook(bookPath, nullptr);
  now.reason = Tr("отвергнуто вручную");
  Record(engine, now);
}

}  // namespace ambrel
