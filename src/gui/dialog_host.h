#pragma once
// What a dialog of the window needs of it: the engine, the title sources, the window's guard over
// runs, and the choice of a file (a test answers it in place of the file dialog). The window
// implements it; a dialog gets it through its constructor and includes nothing of the window.

#include <QString>
#include <functional>

namespace ambrel {
class Engine;
class TitleSources;
}  // namespace ambrel

class QAbstractButton;

class DialogHost {
 public:
  virtual ~DialogHost() = default;

  virtual ambrel::Engine& engine() = 0;
  virtual ambrel::TitleSources& titleSources() = 0;
  // Runs `work` on a thread of its own under the window's guard (refused while another run
  // goes), `button` waiting; then `then` on the window's thread when the work ended without an
  // error. The work gets the run's engine and touches no widget.
  virtual void runFromDialog(const char* button, std::function<void(ambrel::Engine&)> work,
                             std::function<void()> then) = 0;
  // A file the user chooses (`filter` the dialog's caption and filter, `start` where it opens);
  // empty when none. Null: the dialog asks with a file dialog of its own.
  virtual std::function<QString(const QString& filter, const QString& start)> fileChooser() const = 0;
  // A button of the dialog that starts a run: it waits, greyed, while any run goes.
  virtual void waitWithRuns(QAbstractButton* button) = 0;
};
