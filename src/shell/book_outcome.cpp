/*
 * Works out a book's state from its satellites and last recorded outcome, and turns outcomes and
 * title candidates into tab-separated rows and back. Append stamps a row with the local time;
 * Latest and Compact read rows through the same parsers, so a change to a row's layout must be
 * made in its writer and parser together. Free text is escaped before it is joined with tabs,
 * which lets the parsers split on raw tabs first and unescape afterwards. A malformed row yields
 * nothing rather than a partial value.
 */
#include "shell/book_outcome.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <utility>

#include "shell/messages.h"
#include "shell/row_file.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

bool Has(const std::string& book, std::string_view ext) { return FileExists(book + std::string(ext)); }

}  // namespace

BookOutcome StateOfBook(const std::string& bookPath, const BookOutcome* last) {
  BookOutcome now{bookPath, BookState::New, {}};
  auto is = [&](BookState state, std::string reason = {}) {
    now.state = state;
    now.reason = std::move(reason);
    return now;
  };
  // The order of the tests is the priority: a recorded failure or stop wins even over a title on
  // disk, and .Error wins over the satellites tested below it, which an unfinished run may have
  // left.
  if (last && (last->state == BookState::Failed || last->state == BookState::Stopped))
    return is(last->state, last->reason);
  if (Has(bookPath, kErrorExt)) return is(BookState::Failed, std::string(Tr("обработка не завершена (есть .Error)")));
  // The reason of the last outcome stands while the satellites still say its state (a title
  // accepted or rejected by hand says so).
  const auto same = [&](BookState state) { return is(state, last && last->state == state ? last->reason : ""); };
  // A title counts as Matched only if the last outcome said so. If that outcome was Isbn and
  // .NameBook now exists, the state is Title with an empty reason, because same drops a reason
  // recorded for another state.
  if (Has(bookPath, kNameBookExt))
    return last && last->state == BookState::Matched ? is(BookState::Matched, last->reason) : same(BookState::Title);
  if (Has(bookPath, kIsbnExt)) return same(BookState::Isbn);
  if (Has(bookPath, kTxtExt)) return same(BookState::NoIsbn);
  if (Has(bookPath, kInfoExt)) return is(BookState::Failed, std::string(Tr("текст не извлечён")));
  // Reached only when none of the satellites tested above exists, so a recorded skip never hides
  // what was found.
  if (last && last->state == BookState::Skipped) return is(BookState::Skipped, last->reason);
  return now;
}

std::string OutcomeRow(const BookOutcome& outcome, std::string_view time) {
  std::string row(time);
  row += '\t';
  row += StateName(outcome.state);
  row += '\t';
  EscapeTabField(outcome.book, row);
  row += '\t';
  EscapeTabField(outcome.reason, row);
  return row;
}

std::optional<BookOutcome> ParseOutcomeRow(std::string_view row) {
  std::string_view fields[4];
  for (int i = 0; i < 3; ++i) {
    const std::size_t tab = row.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    fields[i] = row.substr(0, tab);
    row.remove_prefix(tab + 1);
  }
  // Tabs inside fields are escaped, so a fourth raw tab means a damaged row. An empty reason is
  // accepted, an empty book path is not.
  if (row.find('\t') != std::string_view::npos) return std::nullopt;
  fields[3] = row;
  const auto state = StateOfName(fields[1]);
  auto book = UnescapeTabField(fields[2]);
  auto reason = UnescapeTabField(fields[3]);
  if (!state || !book || book->empty() || !reason) return std::nullopt;
  return BookOutcome{std::move(*book), *state, std::move(*reason)};
}

bool OutcomeFile::Append(const BookOutcome& outcome) const {
  return AppendRow(path_, OutcomeRow(outcome, LocalTimeNow("%Y-%m-%d %H:%M:%S")));
}

std::unordered_map<std::string, BookOutcome> OutcomeFile::Latest() const {
  return LatestRows<BookOutcome>(path_, ParseOutcomeRow, [](const BookOutcome& o) { return o.book; });
}

bool OutcomeFile::Compact() const {
  return CompactRows(path_, [](std::string_view line) -> std::optional<std::string> {
    auto row = ParseOutcomeRow(line);
    if (!row) return std::nullopt;
    return std::move(row->book);
  });
}

// Three leading fields, then eight for each choice: two choices make 3 + 16 = 19 fields. Callers
// must keep to nine choices or fewer, because the parser takes a one-digit count.
std::string CandidatesRow(const BookCandidates& candidates, std::string_view time) {
  std::string row(time);
  row += '\t';
  EscapeTabField(candidates.book, row);
  row += '\t';
  row += std::to_string(candidates.choices.size());
  for (const TitleChoice& c : candidates.choices) {
    char score[16];
    // A score of 1.2 is written as 1.000, inside the range the parser demands.
    std::snprintf(score, sizeof score, "%.3f", std::clamp(c.score, 0.0, 1.0));
    row += '\t';
    row += score;
    row += '\t';
    EscapeTabField(c.why, row);
    row += '\t';
    EscapeTabField(c.titleText, row);
    for (const std::string* field : {&c.record.title, &c.record.author, &c.record.year, &c.record.pages,
                                     &c.record.isbnText}) {
      row += '\t';
      EscapeTabField(*field, row);
    }
  }
  return row;
}

std::optional<BookCandidates> ParseCandidatesRow(std::string_view row) {
  constexpr std::size_t kMostChoices = 9;
  if (!NextField(row)) return std::nullopt;  // the time
  const auto book = NextField(row);
  if (!book) return std::nullopt;
  // A row without choices ends at its count with no tab after it, so it is recognised by the whole
  // remainder being 0.
  const bool none = row == "0";
  const auto count = none ? std::optional<std::string_view>(row) : NextField(row);
  if (!count || count->size() != 1 || !IsAllDigits(*count)) return std::nullopt;
  const std::size_t n = static_cast<std::size_t>((*count)[0] - '0');
  // A count of 0 followed by more fields is refused here: none is then false while n is 0.
  if (n > kMostChoices || none != (n == 0)) return std::nullopt;
  BookCandidates out;
  auto path = UnescapeTabField(*book);
  if (!path || path->empty()) return std::nullopt;
  out.book = std::move(*path);
  for (std::size_t i = 0; i < n; ++i) {
    const auto score = NextField(row);
    const auto why = score ? NextField(row) : std::nullopt;
    const auto title = why ? NextField(row) : std::nullopt;
    if (!title) return std::nullopt;
    TitleRecord record;
    std::string* const fields[] = {&record.title, &record.author, &record.year, &record.pages, &record.isbnText};
    for (std::size_t k = 0; k < std::size(fields); ++k) {
      // The second argument is true just for the fifth record field of the last choice, where the
      // row must end.
      const auto field = NextField(row, i + 1 == n && k + 1 == std::size(fields));
      auto value = field ? UnescapeTabField(*field) : std::nullopt;
      if (!value) return std::nullopt;
      *fields[k] = std::move(*value);
    }
    char* end = nullptr;
    const std::string scoreText(*score);
    const double value = std::strtod(scoreText.c_str(), &end);
    auto whyText = UnescapeTabField(*why);
    auto titleText = UnescapeTabField(*title);
    // The range test is negated so that NaN, which strtod accepts, is refused too; *end catches
    // trailing text, as in 0.5x.
    if (scoreText.empty() || *end != '\0' || !(value >= 0 && value <= 1) || !whyText || !titleText ||
        titleText->empty())
      return std::nullopt;
    out.choices.push_back({value, std::move(*whyText), std::move(*titleText), std::move(record)});
  }
  return out;
}

bool CandidatesFile::Append(const BookCandidates& candidates) const {
  return AppendRow(path_, CandidatesRow(candidates, LocalTimeNow("%Y-%m-%d %H:%M:%S")));
}

std::unordered_map<std::string, BookCandidates> CandidatesFile::Latest() const {
  auto latest = LatestRows<BookCandidates>(path_, ParseCandidatesRow, [](const BookCandidates& c) { return c.book; });
  // Empty entries go only after each book's last row is known; dropping them while parsing would
  // let an older row's choices return.
  std::erase_if(latest, [](const auto& entry) { return entry.second.choices.empty(); });
  return latest;
}

bool CandidatesFile::Compact() const {
  return CompactRows(path_, [](std::string_view line) -> std::optional<std::string> {
    auto row = ParseCandidatesRow(line);
    if (!row) return std::nullopt;
    return std::move(row->book);
  });
}

}  // namespace ambrel
