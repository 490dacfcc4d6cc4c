/*
 * Sets or clears the hidden attribute on a book's satellites and deletes title satellites across
 * the work list. Both list tools declare the book folder, reset engine.StopFlag, turn work-list
 * entries into paths and end with a timed summary through the hooks. They change attributes
 * through the same two per-book functions, which share one loop over the satellites that exist.
 * The stop flag is tested only between books, so a book once begun is finished.
 */
#include "satellites/satellite_visibility.h"

#include "shell/dos_attributes.h"
#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/satellites.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

template <class Change>
void ForEachHideable(const std::string& bookPath, Change change) {
  for (std::string_view ext : kHideableSatellites) {
    const std::string path = bookPath + std::string(ext);
    if (FileExists(path)) change(path);
  }
}

}  // namespace

bool HideSatellites(const std::string& bookPath) {
  ForEachHideable(bookPath, SetDosHidden);
  return true;
}

bool ShowSatellites(const std::string& bookPath) {
  ForEachHideable(bookPath, SetDosNormal);
  return true;
}

void SetSatellitesHiddenForList(Engine& engine, bool hidden) {
  const auto bookFolder = engine.DeclareBookFolder();
  engine.StopFlag = false;
  const auto& list = engine.workList();
  ProgressMeter progress(engine.hooks(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string book = engine.bookPath(list[i]);
    hidden ? HideSatellites(book) : ShowSatellites(book);
    progress.step(i + 1, book);
    if (engine.StopFlag) break;
    // Entries count from 0 here: with 250 books the status reads 0\249, 100\249 and 200\249.
    if (i % 100 == 0) engine.ShowStatus(std::to_string(i) + "\\" + std::to_string(list.size() - 1));
  }
  ReportSummary(engine.hooks(), OperationId::Batch,
                TrArgs(hidden ? Tr("Скрыты сателлиты книг: %1, время %2") : Tr("Показаны сателлиты книг: %1, время %2"),
                       {std::to_string(list.size()), DurationText(progress.elapsed())}));
}

bool DeleteTitleSatellites(Engine& engine) {
  const auto bookFolder = engine.DeclareBookFolder();
  if (!engine.hooks().askYesNo(Tr(kDeleteTitlesQuestion))) return false;
  engine.StopFlag = false;
  ProgressMeter progress(engine.hooks(), engine.workList().size());
  std::size_t deleted = 0;
  for (std::size_t i = 0; i < engine.workList().size(); ++i) {
    const std::string book = engine.bookPath(engine.workList()[i]);
    const std::string title = book + std::string(kNameBookExt);
    if (FileExists(title)) {
      // Attributes are cleared before the delete, on the title's companions too; a book with no
      // title is left untouched.
      ShowSatellites(book);
      deleted += DeleteFileRetry(title) ? 1 : 0;
      // Runs after the delete, so a title that went is passed over by the existence check and what
      // remains is hidden.
      if (engine.settings().number("RGroupSetFAtt") == 0) HideSatellites(book);
    }
    progress.step(i + 1, book);
    if (engine.StopFlag) break;
  }
  ReportSummary(
      engine.hooks(), OperationId::Batch,
      TrArgs("Удалено файлов *.NameBook: %1, время %2", {std::to_string(deleted), DurationText(progress.elapsed())}));
  return true;
}

}  // namespace ambrel
