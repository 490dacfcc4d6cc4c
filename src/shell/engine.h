#pragma once
// The engine: the state the window's operations share (settings, work list, stop request,
// temporary-file counter, the hooks they report through) and the settings file.
// The window and the command line are two faces of one engine.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/book_state.h"
#include "shell/messages.h"
#include "shell/pause_gate.h"
#include "shell/program_folder.h"  // kSettingsFileName
#include "shell/settings.h"
#include "shell/shared_folder.h"
#include "shell/text_helpers.h"  // LongTimeNow, for the logs
#include "shell/ui_hooks.h"

namespace ambrel {

inline constexpr std::string_view kCaptionFileName = "NameForm.txt";
inline constexpr std::string_view kDesignedCaption = TrLater("Автоматический поиск названий  книг");

class Engine {
 public:
  // `programFolder` ends with "/". The engine's hooks also receive the file helpers' beeps and
  // give-up lines while the engine lives.
  Engine(std::string programFolder, UiHooks& hooks);
  // An engine for work on another thread on behalf of `parent`: the same program folder, a copy
  // of its settings, an empty work list, a stop flag and hooks of its own. It leaves the file
  // helpers' hooks alone (see ThreadRetryHooks).
  Engine(const Engine& parent, UiHooks& hooks);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Settings& settings() { return settings_; }
  const Settings& settings() const { return settings_; }
  UiHooks& hooks() { return hooks_; }
  const std::string& programFolder() const { return programFolder_; }
  // A file of the program folder.
  std::string programFile(std::string_view name) const;

  // Restores the settings from "ops.txt" and "ops2.txt" of the program folder, each when it
  // exists (an unreadable file leaves the defaults); returns whether "ops.txt" was read.
  bool LoadSettings();
  // Writes "ops.txt" and "ops2.txt", each whole. Throws FileError when one cannot be written.
  void SaveSettings() const;
  std::string settingsPath() const { return programFile(kSettingsFileName); }
  std::string secondSettingsPath() const { return programFile(kSecondSettingsFileName); }

  // The window caption: the text of "NameForm.txt" in the current folder with its line breaks
  // removed, then " - ", then the designed caption; the designed caption alone without the file.
  static std::string FormCaption(std::string_view designedCaption = kDesignedCaption);

  // Status bar panel 0.
  void ShowStatus(std::string_view text);
  void Log(std::string_view line) { hooks_.appendLog(OperationId::Batch, line); }

  // Set by every Stop button (and by SIGINT/SIGTERM on the command line), cleared by each long
  // operation when it starts, polled by every long loop.
  std::atomic<bool> StopFlag{false};
  // Sets the stop flag and wakes a run waiting at the pause, so that it ends at once.
  void RequestStop() {
    StopFlag = true;
    pause_->wake();
  }

  // The pause (CBoxWaitIfPause): its gate follows the setting of an engine made with a program
  // folder and is shared by every engine made from it, whose settings are snapshots.
  const PauseGate& pause() const { return *pause_; }
  void setPaused(bool paused) { pause_->set(paused); }

  // What went wrong with the book this engine works on (see BookTrouble): noted by the stages
  // and the tools they run, read by the stages when the book ends.
  BookTrouble bookTrouble;

  // Sequence numbers for temporary page images, as 7-digit texts.
  std::string ResetTempNumber();
  std::string NextTempNumber();
  std::string CurrentTempNumber() const;

  // The work list (the items of LBFiles): paths relative to EditDir, each beginning with "/".
  std::vector<std::string>& workList() { return workList_; }
  const std::vector<std::string>& workList() const { return workList_; }
  // The book folder the work list was made from (by listing it or by a list file's first line);
  // empty when the list was put together otherwise.
  const std::string& listFolder() const { return listFolder_; }
  void setListFolder(std::string folder) { listFolder_ = std::move(folder); }
  // True when the list was made from another folder than the book folder now (typed since; a
  // trailing "/" makes no other folder): its items name books that are not there.
  bool listOfAnotherFolder() const;
  // The book path of a list item: the current text of EditDir immediately followed by the item.
  std::string bookPath(const std::string& item) const;
  // The book folder (EditDir) without a trailing "/".
  std::string bookFolder() const;
  // The list item of a book path ("/sub/book.pdf", a doubled "/" as one): its path beneath the book
  // folder, when it lies plainly beneath it (no "." or ".." step, no empty name); nothing otherwise.
  std::optional<std::string> itemOf(const std::string& bookPath) const;
  // The book folder (EditDir) declared a folder others can write (shared_folder.h) for the life of
  // what is returned, by every operation that works on the listed books; null when it cannot be
  // opened (its books then fail one by one). Throws UsageError when the list is of another folder
  // (listOfAnotherFolder): no operation walks a list under a folder it was not made from.
  std::unique_ptr<SharedFolder> DeclareBookFolder() const;

 private:
  std::string programFolder_;
  UiHooks& hooks_;
  Settings settings_;
  std::shared_ptr<PauseGate> pause_;
  bool ownsRetryHooks_;
  std::int32_t TempCounter = 0;
  std::vector<std::string> workList_;
  std::string listFolder_;
};

// Holds while the engine's pause is asked for (until a stop), logging " Приостановлен " and
// " Продолжаю ".
void WaitWhilePaused(Engine& engine);

}  // namespace ambrel
