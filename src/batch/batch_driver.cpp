#include "batch/batch_driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <unordered_set>

#include "batch/books_side_by_side.h"
#include "batch/work_list.h"
#include "lookup/title_sources.h"
#include "satellites/error_flag.h"
#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

// Saves the run's failed books as a list file of its own in the program folder (under the book
// folder the run started with, or with whole paths when one lies outside it). The path written;
// empty when there is none.
std::string SaveFailedList(Engine& engine, const std::string& dir, const std::vector<std::string>& failed) {
  if (failed.empty()) return {};
  // The name is taken by making the file (never one of another run's), then written whole over it.
  const std::string stamp = LocalTimeNow("%Y%m%d-%H%M%S");
  std::string path;
  for (int n = 1; n < 1000 && path.empty(); ++n) {
    const std::string name = engine.programFile(std::string(kFailedListPrefix) + stamp +
                                                (n > 1 ? "-" + std::to_string(n) : "") + ".LFs");
    int err = 0;
    const int fd = CreateNew(name, 0644, err);
    if (fd >= 0) {
      close(fd);
      path = name;
    } else if (err != EEXIST) {
      break;
    }
  }
  const bool underDir =
      std::all_of(failed.begin(), failed.end(), [&](const std::string& book) { return book.starts_with(dir); });
  std::vector<std::string> items;
  items.reserve(failed.size());
  for (const std::string& book : failed) items.push_back(underDir ? book.substr(dir.size()) : book);
  if (!path.empty() && !SaveListFile(path, underDir ? dir : std::string(), items).empty()) return path;
  engine.Log(TrArgs("Не удалось записать список книг с ошибками %1",
                    {path.empty() ? engine.programFile(std::string(kFailedListPrefix) + stamp + ".LFs") : path}));
  return {};
}

}  // namespace

std::uint64_t RunBatch(Engine& engine, TitleSources& sources, BatchStages& stages) {
  // A list made from another folder than the book folder now (typed since) names books that are
  // not there: it is made again from the book folder, never walked under it.
  if (engine.listOfAnotherFolder()) {
    engine.Log(TrArgs("Список книг составлен для папки %1, а папка с книгами теперь %2: список составлен заново",
                      {engine.listFolder(), engine.settings().text("EditDir")}));
    if (!RebuildFileList(engine)) return 0;
  }
  const auto bookFolder = engine.DeclareBookFolder();
  DisconnectAtEnd disconnect(sources);
  const std::string dir = engine.settings().text("EditDir");
  (void)OutcomeFile(engine.programFile(kOutcomeFileName)).Compact();  // as it was when it cannot be
  engine.StopFlag = false;
  engine.ResetTempNumber();
  if (!sources.lookup(engine.settings()).HasTitles())
    engine.Log(
        Tr("Нет источника названий: база ISBN не загружена (\"Загрузка в память\"), MySQL не используется. Текст и "
           "ISBN будут извлечены, названия - нет."));
  const TitleLookup& titles = sources.OpenLookup(engine.settings());
  // Books without an ISBN matched by their words: the title index opened once for every lane.
  CloseTitleMatchingAtEnd closeMatching(sources);
  if (engine.settings().checked("CBoxTitleByText") && sources.OpenTitleMatching(engine))
    (void)CandidatesFile(engine.programFile(kCandidatesFileName)).Compact();  // as it was when it cannot be
  // A book listed twice (a list file put together by hand) would be worked twice, at the same
  // time with books side by side: each book is worked once, at its first place in the list.
  {
    std::unordered_set<std::string> seen;
    auto& list = engine.workList();
    const std::size_t before = list.size();
    std::erase_if(list, [&](const std::string& item) { return !seen.insert(engine.bookPath(item)).second; });
    if (list.size() != before) {
      engine.Log(TrArgs("Повторы в списке пропущены: %1 (каждая книга обрабатывается один раз)",
                        {std::to_string(before - list.size())}));
      engine.hooks().workListChanged();
    }
  }
  std::vector<std::string> books;
  books.reserve(engine.workList().size());
  for (const std::string& item : engine.workList()) books.push_back(engine.bookPath(item));
  stages.CheckTools(books);
  const std::size_t count = engine.workList().size();
  ProgressMeter progress(engine.hooks(), count);
  BatchSummary summary;
  summary.listed = count;
  // The summary closes the run however it ends.
  struct SummaryAtEnd {
    Engine& engine;
    BatchSummary& summary;
    ProgressMeter& progress;
    const std::string& dir;
    ~SummaryAtEnd() {
      try {
        summary.seconds = progress.elapsed();
        summary.failedList = SaveFailedList(engine, dir, summary.failedBooks);
        summary.runStopped = engine.StopFlag && !std::uncaught_exceptions();
        const std::string text = SummaryText(summary);
        ReportSummary(engine.hooks(), OperationId::Batch, text);
      } catch (...) {
        // the run's own error, if any, is what the user must see
      }
    }
  } atEnd{engine, summary, progress, dir};
  // What the books were before this run: a title found by a book's words is told by its outcome.
  const PriorOutcomes prior = OutcomeFile(engine.programFile(kOutcomeFileName)).Latest();
  const auto priorOf = [&](const std::string& book) -> const BookOutcome* {
    const auto found = prior.find(book);
    return found == prior.end() ? nullptr : &found->second;
  };
  if (RunBooksSideBySide(engine, stages, titles, books, progress, summary, prior)) return summary.errors;
  for (std::size_t i = 0; i < count; ++i) {
    WaitWhilePaused(engine);
    if (engine.StopFlag) break;  // a Stop at the pause starts no book, as the lanes hand out none
    const std::string& book = books[i];
    RememberLastBook(engine, book);
    ProcessListedBook(engine, stages, titles, book, i + 1, count, summary, priorOf(book));
    progress.step(i + 1, book, TallyText(summary));
    if (engine.StopFlag) break;
  }
  return summary.errors;
}

}  // namespace ambrel
