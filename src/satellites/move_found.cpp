#include "satellites/move_found.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <optional>

#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/file_retry.h"
#include "shell/messages.h"
#include "shell/shared_folder.h"
#include "shell/progress.h"
#include "shell/satellites.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

}  // namespace

bool MoveBookWithSatellites(const std::string& oldPath, const std::string& newPath, int* firstError) {
  int first = MoveFile(oldPath, newPath);
  for (std::string_view ext : kAllSatellites) {
    const std::string from = oldPath + std::string(ext);
    if (!FileExists(from)) continue;
    const int err = MoveFile(from, newPath + std::string(ext));
    if (first == 0) first = err;
  }
  if (firstError) *firstError = first;
  return first == 0;
}

bool MoveFoundBooks(Engine& engine, const std::string& targetFolder,
                    std::vector<std::pair<std::string, std::string>>* movedBooks) {
  const auto bookFolder = engine.DeclareBookFolder();
  struct stat st {};
  if (stat(targetFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    engine.Log(TrArgs("Папка не существует - %1", {targetFolder}));
    engine.hooks().beep();
    return false;
  }
  // The found books' folder is one others may write too: names beneath it are reached through it.
  const auto target = SharedFolder::IfThere(targetFolder);
  bool result = true;
  const std::size_t count = engine.workList().size();
  ProgressMeter progress(engine.hooks(), count);
  std::size_t moved = 0;
  // Anything thrown on the way ends the loop with a false result, its text in the log.
  try {
    for (std::size_t n = 1; n <= count && n <= engine.workList().size(); ++n) {
      const std::string oldPath = engine.bookPath(engine.workList()[n - 1]);
      // The book keeps its path beneath the book folder (two books of one name in two sub-folders
      // are two books); a list's ".." reaches no folder above the target.
      const std::optional<std::string> beneath = engine.itemOf(oldPath);
      if (!beneath) {
        engine.Log(TrArgs("ошибка переноса файла или его сателитов- %1", {oldPath}));
        engine.Log(TrArgs(" причина: %1", {TrArgs("путь не лежит в папке книг %1", {engine.bookFolder()})}));
        result = false;
        progress.step(n, oldPath);
        continue;
      }
      const std::string newPath = targetFolder + *beneath;
      if (Utf8Length(newPath) > kMaxMovedPathLength) {
        engine.Log(TrArgs("Длина нового полного имени файла слишком большая  - %1", {newPath}));
        engine.hooks().beep();
        result = false;
        progress.step(n, oldPath);
        continue;
      }
      const std::string into = newPath.substr(0, newPath.find_last_of('/'));
      int err = into == targetFolder ? 0 : MakeFolders(into);
      if (err == 0 && MoveBookWithSatellites(oldPath, newPath, &err)) {
        // "перенeс": the sixth letter is a Latin e, as the users know the line.
        engine.ShowStatus(
            TrArgs("перен"
                   "e"
                   "с %1/%2 %3",
                   {std::to_string(n), std::to_string(count), oldPath}));
        ++moved;
        if (movedBooks) movedBooks->emplace_back(oldPath, newPath);
      } else {
        engine.Log(TrArgs("ошибка переноса файла или его сателитов- %1", {oldPath}));
        engine.Log(TrArgs(" причина: %1", {FileErrorText(err)}));
        result = false;
      }
      progress.step(n, oldPath);
    }
  } catch (const std::exception& e) {
    engine.Log(e.what());
    result = false;
  }
  ReportSummary(engine.hooks(), OperationId::Batch,
                TrArgs("Перенесено книг: %1 из %2, время %3",
                       {std::to_string(moved), std::to_string(count), DurationText(progress.elapsed())}));
  return result;
}

}  // namespace ambrel
