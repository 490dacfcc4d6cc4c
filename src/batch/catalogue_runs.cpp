#include "batch/catalogue_runs.h"

#include "batch/work_list.h"
#include "lookup/catalogues.h"
#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"
#include "shell/work_folder.h"

namespace ambrel {

bool RunCatalogueLookup(Engine& engine, const Catalogue& catalogue, bool rebuildList) {
  const auto bookFolder = engine.DeclareBookFolder();
  const OperationId log = catalogue.operation;
  const ControlName templateControl = catalogue.requestTemplate;
  engine.StopFlag = false;
  // Without a request template every look-up would fail: that is no run at all.
  if (TrimControl(engine.settings().text(templateControl)).empty()) {
    const std::string line = TrArgs("Не задан шаблон запроса (%1)", {templateControl.text()});
    engine.hooks().appendLog(log, line);
    engine.ShowStatus(line);
    return false;
  }
  if (rebuildList && !RebuildFileList(engine)) return false;
  // The page file is the run's own: two runs side by side never read each other's page.
  WorkFolder work(engine.programFolder());
  CataloguePage page{engine, work.file("temp.htm"), {}, {}};
  const std::size_t count = engine.workList().size();
  ProgressMeter progress(engine.hooks(), count);
  std::size_t found = 0, missed = 0, failed = 0, withoutInput = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string book = engine.bookPath(engine.workList()[i]);
    const std::string input = book + std::string(catalogue.input), nameBook = book + std::string(kNameBookExt);
    const bool titled = FileExists(nameBook);
    if (!titled && !FileExists(input) && !(catalogue.makeInput && catalogue.makeInput(book))) ++withoutInput;
    if (!titled && FileExists(input)) {
      page.failure.clear();
      const bool ok = catalogue.findNameBook(page, input, nameBook);
      if (engine.StopFlag && !ok) break;
      if (ok) {
        ++found;
        engine.hooks().appendLog(log, TrArgs("Найдено назв. для %1", {book}));
      } else if (!page.failure.empty()) {
        ++failed;  // asked again by the next run, as a book nothing was found for
        engine.hooks().appendLog(log, TrArgs("Ошибка загрузки для %1: %2", {book, page.failure}));
      } else {
        ++missed;
        engine.hooks().appendLog(log, TrArgs("НЕ найдено назв. для %1", {book}));
      }
    }
    progress.step(i + 1, book);
    engine.hooks().showCount(catalogue.operation, std::to_string(i + 1) + "/" + std::to_string(count));
    if (engine.StopFlag) break;
  }
  std::string summary = LookupSummary(count, found, missed, progress.elapsed(), engine.StopFlag, failed);
  // Books with nothing to ask for: their identifiers come from a batch over them.
  if (withoutInput > 0)
    summary += TrArgs("; без %1: %2 (сначала batch)", {std::string(catalogue.input), std::to_string(withoutInput)});
  ReportSummary(engine.hooks(), log, summary);
  return failed == 0;
}

}  // namespace ambrel
