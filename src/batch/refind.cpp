/*
 * Looks up the title for each listed book's ".ISBN" once more, through one look-up opened for the
 * whole run. The results feed two counters, the catalogue log and, where the book's latest outcome
 * was Matched, a new Title row in the outcome file and the bookFinished hook. Stop is tested at
 * the end of a book's turn, so the summary is written for a cut run too.
 */
#include "batch/refind.h"

#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "satellites/satellite_visibility.h"
#include "shell/book_outcome.h"
#include "shell/engine.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/satellites.h"
#include "shell/text_files.h"

namespace ambrel {

void ReFindNameBooks(Engine& engine, TitleSources& sources) {
  const auto bookFolder = engine.DeclareBookFolder();
  // Cleared first, or a Stop left from an earlier run would end this one after its first book.
  engine.StopFlag = false;
  DisconnectAtEnd disconnect(sources);
  const Settings& s = engine.settings();
  const TitleLookup& titles = sources.OpenLookup(s);
  ProgressMeter progress(engine.hooks(), engine.workList().size());
  std::size_t found = 0, missed = 0;
  // A book whose title was matched by its words and now has one by its ISBN is found, not matched.
  const OutcomeFile outcomeFile(engine.programFile(kOutcomeFileName));
  // A snapshot taken before the loop: rows appended below do not show up in it.
  const auto outcomes = outcomeFile.Latest();
  for (std::size_t i = 0; i < engine.workList().size(); ++i) {
    const std::string book = engine.bookPath(engine.workList()[i]);
    ShowSatellites(book);
    const std::string isbn = book + std::string(kIsbnExt);
    if (FileExists(isbn)) {
      bool ok = false;
      try {
        ok = ResolveNameBook(engine, titles, isbn, book + std::string(kNameBookExt));
      } catch (...) {
        RethrowNamingBook(book);
      }
      (ok ? found : missed) += 1;
      if (const auto last = outcomes.find(book); ok && last != outcomes.end() && last->second.state == BookState::Matched) {
        const BookOutcome now{book, BookState::Title, {}};
        // A failed write is logged and the run goes on; the hook still hears of the new state.
        if (!outcomeFile.Append(now)) engine.Log(TrArgs("Не удалось записать итог книги в %1", {outcomeFile.path()}));
        engine.hooks().bookFinished(now);
      }
      engine.hooks().appendLog(OperationId::LibraryCatalogue,
                               TrArgs(ok ? Tr("Найдено назв. для %1") : Tr("НЕ найдено назв. для %1"), {book}));
    }
    progress.step(i + 1, book);
    if (s.number("RGroupSetFAtt") == 0) HideSatellites(book);
    if (engine.StopFlag) break;
  }
  ReportSummary(engine.hooks(), OperationId::LibraryCatalogue,
                LookupSummary(engine.workList().size(), found, missed, progress.elapsed(), engine.StopFlag));
}

}  // namespace ambrel
