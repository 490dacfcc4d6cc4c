/*
 * Holds the state a run works with: settings, a pause gate, the temp number and the hooks to the
 * user interface. A main engine follows the pause setting and installs its hooks for file retries;
 * an engine made from it copies the settings but shares the gate. Book paths and list items are
 * converted into each other through the "EditDir" setting.
 */
#include "shell/engine.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {

// The gate is set once by hand because the watcher is installed only afterwards, to follow later
// changes.
Engine::Engine(std::string programFolder, UiHooks& hooks)
    : programFolder_(std::move(programFolder)),
      hooks_(hooks),
      settings_(programFolder_),
      pause_(std::make_shared<PauseGate>()),
      ownsRetryHooks_(true) {
  FileRetry().hooks = &hooks_;
  pause_->set(settings_.checked("CBoxWaitIfPause"));
  settings_.setWatcher([this](const SettingDef& def) {
    if (def.control == std::string_view("CBoxWaitIfPause")) pause_->set(settings_.checked("CBoxWaitIfPause"));
  });
}

// The shared gate makes a pause of the parent hold this engine too. It sets no watcher and leaves
// the retry hooks alone.
Engine::Engine(const Engine& parent, UiHooks& hooks)
    : programFolder_(parent.programFolder_),
      hooks_(hooks),
      settings_(programFolder_),
      pause_(parent.pause_),
      ownsRetryHooks_(false) {
  settings_.copyValuesFrom(parent.settings_);
}

// Clears the global hooks only while they are still this engine's, so hooks installed since by
// another stay.
Engine::~Engine() {
  if (ownsRetryHooks_ && FileRetry().hooks == &hooks_) FileRetry().hooks = nullptr;
}

std::string Engine::programFile(std::string_view name) const { return programFolder_ + std::string(name); }

std::string Engine::bookPath(const std::string& item) const { return settings_.text("EditDir") + item; }

std::string Engine::bookFolder() const {
  std::string folder = settings_.text("EditDir");
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The item keeps its leading slash: with the folder /books, "/books//a/b.txt" gives "/a/b.txt",
// and "/books2/a" gives nothing.
std::optional<std::string> Engine::itemOf(const std::string& bookPath) const {
  const std::string dir = bookFolder();
  if (dir.empty() || dir == "/" || !bookPath.starts_with(dir + "/")) return std::nullopt;
  std::string rel = bookPath.substr(dir.size());
  while (rel.starts_with("//")) rel.erase(0, 1);
  // With <= a trailing slash leaves one last empty step, so "/a/" and a bare "/" are refused, as
  // are "." and "..".
  for (std::size_t start = 1; start <= rel.size();) {
    std::size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    const std::string_view step = std::string_view(rel).substr(start, end - start);
    if (step.empty() || step == "." || step == "..") return std::nullopt;
    start = end + 1;
  }
  return rel;
}

// Trailing slashes are dropped on both sides, so "/books/" and "/books" are one folder; a list
// with no folder recorded passes.
bool Engine::listOfAnotherFolder() const {
  if (listFolder_.empty()) return false;
  std::string was = listFolder_;
  while (was.size() > 1 && was.back() == '/') was.pop_back();
  return was != bookFolder();
}

std::unique_ptr<SharedFolder> Engine::DeclareBookFolder() const {
  if (listOfAnotherFolder())
    throw UsageError(TrArgs("Список книг составлен для папки %1, а папка с книгами теперь %2: составьте список заново",
                            {listFolder_, settings_.text("EditDir")}));
  return SharedFolder::IfThere(settings_.text("EditDir"));
}

namespace {

bool RestoreFrom(Settings& settings, const std::string& path, SettingFile file) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  std::string bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (const FileError&) {
    return false;  // unreadable: start with the defaults, the file is written anew at exit
  }
  settings.restoreFromLines(SplitTextLines(DecodeTextFile(bytes)), file);
  return true;
}

void WriteTo(const Settings& settings, const std::string& path, SettingFile file) {
  WriteFileAtomically(path, EncodeTextFile(JoinTextLines(settings.fileLines(file)), TextFileForm::Cp1251OrUtf8Bom));
}

}  // namespace

// The result speaks for the main file alone; a missing second file goes unreported.
bool Engine::LoadSettings() {
  RestoreFrom(settings_, secondSettingsPath(), SettingFile::Second);
  return RestoreFrom(settings_, settingsPath(), SettingFile::Main);
}

void Engine::SaveSettings() const {
  WriteTo(settings_, settingsPath(), SettingFile::Main);
  WriteTo(settings_, secondSettingsPath(), SettingFile::Second);
}

std::string Engine::FormCaption(std::string_view designedCaption) {
  const std::string file(kCaptionFileName);
  if (!FileExists(file)) return std::string(designedCaption);
  return ReplaceAllText(LoadTextRetry(file), "\r\n", "") + " - " + std::string(designedCaption);
}

void Engine::ShowStatus(std::string_view text) { hooks_.showStatus(text); }

std::string Engine::ResetTempNumber() {
  TempCounter = 0;
  return CurrentTempNumber();
}

// Counts up before formatting, so the first number after a reset is 0000001, the reset itself
// having returned 0000000.
std::string Engine::NextTempNumber() {
  ++TempCounter;
  return CurrentTempNumber();
}

std::string Engine::CurrentTempNumber() const { return PadLeftChar(U'0', std::to_string(TempCounter), 7); }

// Returns before logging when nothing is paused. The line about continuing is logged whatever
// ended the wait, so the caller must check StopFlag itself.
void WaitWhilePaused(Engine& engine) {
  if (!engine.pause().paused()) return;
  engine.Log(LongTimeNow() + std::string(Tr(" Приостановлен ")));
  engine.pause().waitWhilePaused(engine.StopFlag);
  engine.Log(LongTimeNow() + std::string(Tr(" Продолжаю ")));
}

}  // namespace ambrel
