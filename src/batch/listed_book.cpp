#include "batch/listed_book.h"

#include <chrono>
#include <exception>

#include "satellites/error_flag.h"
#include "satellites/kept_satellites.h"
#include "satellites/satellite_visibility.h"
#include "shell/engine.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {

std::string TallyText(const BatchSummary& s) {
  return TrArgs("названий %1, ошибок %2", {std::to_string(s.titles), std::to_string(s.errors)});
}

std::string SummaryText(const BatchSummary& s) {
  auto n = [](std::uint64_t v) { return std::to_string(v); };
  std::string text(s.runStopped ? Tr("Итог (обработка остановлена)") : Tr("Итог"));
  text += TrArgs(": книг в списке %1, обработано %2", {n(s.listed), n(s.processed)});
  if (s.runStopped) text += TrArgs(", остановлено %1", {n(s.stopped)});
  text += TrArgs(", пропущено %1, названия найдены %2", {n(s.skipped), n(s.titles)});
  if (s.matched) text += TrArgs(" (по тексту %1)", {n(s.matched)});
  text += TrArgs(", ISBN без названия %1, ошибок %2", {n(s.isbnsWithoutTitle), n(s.errors)});
  if (!s.failedList.empty()) text += TrArgs(" (список: %1)", {s.failedList});
  return text + TrArgs(", время %1", {DurationText(s.seconds)});
}

std::optional<std::string_view> SkipReason(const Engine& engine, const std::string& bookPath) {
  struct Skip {
    std::string_view extension;
    ControlName box;
  };
  static constexpr Skip kSkips[] = {{kInfoExt, "CheckBoxFInfo"}, {kTxtExt, "CheckBoxFTxt"},
                                    {kIsbnExt, "CheckBoxFISBN"}, {kNameBookExt, "CheckBoxFNameBook"},
                                    {kEd2kExt, "CheckBoxFED2K"}, {kTthExt, "CheckBoxFTTH"},
                                    {kErrorExt, "CheckBoxError"}};
  for (const auto& [ext, box] : kSkips) {
    if (engine.settings().checked(box) && FileExists(bookPath + std::string(ext))) return ext;
  }
  return std::nullopt;
}

bool MustProcessBook(const Engine& engine, const std::string& bookPath) { return !SkipReason(engine, bookPath); }

namespace {

// Why a book that passed no format check gets no pipeline.
std::string NotABook(const std::string& book) {
  if (const BookFormat* format = FormatOfExtension(book))
    return TrArgs("не файл %1: в нём нет \"%2\"", {format->name, format->signature});
  return std::string(Tr("формат файла не поддерживается"));
}

std::string CurrentErrorText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return std::string(Tr("неизвестная ошибка"));
  }
}

// The book's outcome: into the outcome file, to the face, and a failure of this run (`ofThisRun`:
// a stopped book's earlier failure is none) into the run's list of failed books and, unless a
// line said it already, into the log.
void Record(Engine& engine, BookOutcome outcome, BatchSummary& summary, bool logged = false, bool ofThisRun = true) {
  // A reason may carry a book's own words (an FB2's root element name, megabytes long): one short
  // line without control characters goes to the log, the outcome file and the report.
  constexpr std::size_t kReasonBytes = 400;
  outcome.reason = BlankControlCharacters(outcome.reason);
  if (outcome.reason.size() > kReasonBytes) {
    std::size_t cut = kReasonBytes;
    while (cut > 0 && (static_cast<unsigned char>(outcome.reason[cut]) & 0xC0) == 0x80) --cut;
    outcome.reason.resize(cut);
    outcome.reason += "...";
  }
  if (outcome.state == BookState::Failed && ofThisRun) {
    if (!logged) engine.Log(TrArgs(" Ошибка книги: %1", {outcome.reason}));
    summary.failedBooks.push_back(outcome.book);
  }
  const OutcomeFile file(engine.programFile(kOutcomeFileName));
  if (!file.Append(outcome)) engine.Log(TrArgs(" Не удалось записать итог книги в %1", {file.path()}));
  engine.hooks().bookFinished(outcome);
}

}  // namespace

namespace {

// A book's outcome in the run's counts: a book handed to the stages (`worked`) is processed
// unless a stop cut it short; a failure is an error (and a book that is gone also skipped).
void Count(BatchSummary& summary, const BookOutcome& outcome, bool worked) {
  if (worked && outcome.state != BookState::Stopped) ++summary.processed;
  switch (outcome.state) {
    case BookState::Failed:
      ++summary.errors;
      if (!worked) ++summary.skipped;
      break;
    case BookState::Skipped:
      ++summary.skipped;
      break;
    case BookState::Stopped:
      ++summary.stopped;
      break;
    case BookState::Matched:
      ++summary.matched;
      ++summary.titles;
      break;
    case BookState::Title:
      ++summary.titles;
      break;
    case BookState::Isbn:
      ++summary.isbnsWithoutTitle;
      break;
    default:
      break;
  }
}

}  // namespace

void ProcessListedBook(Engine& engine, BatchStages& stages, const TitleLookup& titles, const std::string& book,
                       std::size_t number, std::size_t listed, BatchSummary& summary, const BookOutcome* prior,
                       const std::function<bool()>& failsFirst) {
  // A title an earlier run found by the book's words stays "matched" while no run gives another.
  const bool matchedBefore = prior && prior->state == BookState::Matched;
  engine.Log(TrArgs("%1/%2 ---  Обработка файла - %3", {std::to_string(number), std::to_string(listed), book}));
  auto start = std::chrono::steady_clock::now();
  engine.bookTrouble.clear();
  BookOutcome outcome{book, BookState::New, {}};
  if (!FileExists(book)) {
    // A list file names books that may have moved since: never make satellites beside nothing.
    engine.Log(Tr(" нет такого файла (или это не обычный файл), пропущен"));
    outcome.state = BookState::Failed;
    outcome.reason = Tr("нет такого файла (или это не обычный файл)");
    Count(summary, outcome, false);
    Record(engine, outcome, summary, true);
  } else if (const auto skip = SkipReason(engine, book)) {
    start = std::chrono::steady_clock::now();
    engine.Log(Tr(" пропущен"));
    outcome.state = BookState::Skipped;
    outcome.reason = TrArgs("есть %1", {*skip});
    if (matchedBefore && FileExists(book + std::string(kNameBookExt))) outcome = *prior;
    Count(summary, {book, BookState::Skipped, {}}, false);
    Record(engine, outcome, summary);
  } else {
    ShowSatellites(book);
    // What a Stop puts back: the satellites as they are before this turn.
    KeptSatellites before(book);
    start = std::chrono::steady_clock::now();
    // Without the marker (the retries logged why) the book is still worked: only a crash in it
    // would go unmarked.
    (void)SaveTextRetry(LongTimeNow(), book + std::string(kErrorExt));
    StageResult result;
    try {
      if (const BookFormat* format = FormatOfBook(book)) {
        result = stages.ProcessBook(book, *format, titles);
      } else {
        result = {BookState::Failed, NotABook(book), false};
      }
    } catch (...) {
      // The run's failure: the book keeps its ".Error", and the message names it.
      if (!failsFirst || failsFirst()) {
        outcome = {book, BookState::Failed, CurrentErrorText()};
        Count(summary, outcome, true);
        Record(engine, outcome, summary);
        RethrowNamingBook(book);
      }
      engine.StopFlag = true;  // another book failed first: this one is stopped
    }
    // Stopped: the book is left as it was before this turn, typed ISBNs and titles of earlier runs
    // with it; only what this turn made goes.
    KeptSatellites::PutBack putBack;
    if (engine.StopFlag) putBack = before.putBack();
    if (engine.settings().number("RGroupSetFAtt") == 0) HideSatellites(book);
    DeleteFileRetry(book + std::string(kErrorExt));
    if (engine.StopFlag) {
      if (!putBack.failed.empty()) {
        std::string which;
        for (const std::string& f : putBack.failed) which += (which.empty() ? "" : "; ") + f;
        engine.Log(TrArgs(" Не удалось вернуть сателлиты книги такими, как до обработки: %1", {which}));
      } else if (putBack.restored + putBack.removed > 0) {
        engine.Log(TrArgs(" Сателлиты книги возвращены такими, как до обработки (возвращено %1, убрано %2)",
                          {std::to_string(putBack.restored), std::to_string(putBack.removed)}));
      }
      // Not processed, nothing found in this turn; what the book is now is what it was before.
      outcome.state = BookState::Stopped;
      outcome.reason = Tr("обработка остановлена");
      Count(summary, outcome, true);
      if (prior || before.hadAny()) {
        Record(engine, StateOfBook(book, prior), summary, true, false);
      } else {
        Record(engine, outcome, summary);
      }
    } else {
      outcome.state = result.state;
      outcome.reason = std::move(result.reason);
      // A finished book has its ".info", a failed one too (its reason there), so that a resume
      // that skips the finished books does not try it again and again.
      if (outcome.state == BookState::Failed && !FileExists(book + std::string(kInfoExt)))
        (void)SaveTextRetry(TrArgs("Ошибка: %1", {outcome.reason}) + "\r\n", book + std::string(kInfoExt),
                            TextFileForm::Cp1251OrUtf8Bom);
      if (outcome.state == BookState::Title && !result.titleWritten && matchedBefore) {
        outcome.state = BookState::Matched;  // the title beside it is the one its words found before
        outcome.reason = prior->reason;
      }
      Count(summary, outcome, true);
      Record(engine, outcome, summary);
    }
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  engine.Log(LongTimeNow() + TrArgs(" --- время обработки файла %1 сек", {std::to_string(ms.count() / 1000)}));
  engine.Log("");
}

}  // namespace ambrel
