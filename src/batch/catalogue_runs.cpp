#include "batch/catalogue_runs.h"

#include "batch/work_list.h"
#include "lookup/catalogues.h"
#include "shell/engine.h"
#include "shell/progress.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "shell/work_folder.h"

namespace ambrel {
namespace {

using Find = bool (*)(CataloguePage&, const std::string&, const std::string&);

bool RunLookup(Engine& engine, Find find, LogId log, std::string_view startButton) {
  engine.StopFlag = false;
  if (!RebuildFileList(engine)) return false;
  // The page file is the run's own: two runs side by side never read each other's page.
  WorkFolder work(engine.programFolder());
  CataloguePage page{engine, work.file("temp.htm")};
  const std::size_t count = engine.workList().size();
  ProgressMeter progress(engine.hooks(), count);
  std::size_t found = 0, missed = 0;
  for (std::size_t i = 0; i < count && i < engine.workList().size(); ++i) {
    const std::string book = engine.bookPath(engine.workList()[i]);
    const std::string isbn = book + std::string(kIsbnExt), nameBook = book + std::string(kNameBookExt);
    if (FileExists(isbn) && !FileExists(nameBook)) {
      const bool ok = find(page, isbn, nameBook);
      if (engine.StopFlag && !ok) break;
      (ok ? found : missed) += 1;
      engine.hooks().appendLog(log, (ok ? "Найдено назв. для " : "НЕ найдено назв. для ") + book);
    }
    progress.step(i + 1, book);
    engine.hooks().setCaption(startButton, std::to_string(i + 1) + "/" + std::to_string(count));
    engine.hooks().processEvents();
    if (engine.StopFlag) break;
  }
  ReportSummary(engine.hooks(), log, LookupSummary(count, found, missed, progress.elapsed()));
  return true;
}

}  // namespace

bool RunScriptLookup(Engine& engine) { return RunLookup(engine, FindNameBookScript, LogId::MemoScriptLog, "ButtonStartScript"); }

bool RunUnionLookup(Engine& engine) { return RunLookup(engine, FindNameBookUnion, LogId::MemoLogSigla, "ButtonStartSigla"); }

}  // namespace ambrel
