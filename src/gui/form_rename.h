#pragma once
// "Переименовать найденные...": the listed books that have a title renamed by a template, with a
// preview table (old name, new name, what stands in the way), the renaming itself and the undo of
// a run by its journal. Its template field is the setting EditRenameTemplate.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "batch/rename_run.h"

class DialogHost;
namespace ambrel {
class TitleLookup;
}

class TFormRename : public QDialog {
  Q_OBJECT
 public:
  // `host` is the window it belongs to (its parent widget too).
  TFormRename(DialogHost& host, QWidget* parent);

  void ButtonRenamePreviewClick();
  void ButtonRenameStartClick();
  void ButtonRenameUndoClick();

  // The journal of the last renaming run of this window (the undo's first choice).
  const std::string& lastJournal() const { return lastJournal_; }

 private:
  // Runs `run` on the run's thread under the window's guard, with the template checked and the
  // title source it needs open (none when it needs none); then `then` on the window's thread.
  using Renaming = std::function<void(ambrel::Engine&, const std::string& tpl, const ambrel::TitleLookup* titles)>;
  void runWithTitles(const char* button, Renaming run, std::function<void()> then);
  void showRows(const std::vector<ambrel::RenameRow>& rows);
  std::string templateText() const;

  DialogHost& owner_;
  std::string lastJournal_;
  // Why the fields of the titles stay empty (no base set, MySQL not in use); empty when a source is there.
  std::string sourceNote_;
};
