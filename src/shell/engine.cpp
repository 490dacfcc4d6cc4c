#include "shell/engine.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {

Engine::Engine(std::string programFolder, UiHooks& hooks)
    : programFolder_(std::move(programFolder)),
      hooks_(hooks),
      settings_(programFolder_) {
  FileRetry().hooks = &hooks_;
}

Engine::~Engine() {
  if (FileRetry().hooks == &hooks_) FileRetry().hooks = nullptr;
}

std::string Engine::programFile(std::string_view name) const { return programFolder_ + std::string(name); }

std::string Engine::bookPath(const std::string& item) const { return settings_.text("EditDir") + item; }

bool Engine::LoadSettings() {
  const std::string path = settingsPath();
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  std::string bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (const FileError&) {
    return false;  // unreadable: start with the defaults, the file is written anew at exit
  }
  settings_.restoreFromLines(SplitTextLines(DecodeTextFile(bytes)));
  return true;
}

void Engine::SaveSettings() const {
  WriteFileAtomically(settingsPath(), EncodeTextFile(JoinTextLines(settings_.fileLines()), TextFileForm::Cp1251OrUtf8Bom));
}

std::string Engine::FormCaption(std::string_view designedCaption) {
  const std::string file(kCaptionFileName);
  if (!FileExists(file)) return std::string(designedCaption);
  return ReplaceAllText(LoadTextRetry(file), "\r\n", "") + " - " + std::string(designedCaption);
}

void Engine::ShowStatus(std::string_view text) {
  hooks_.showStatus(text);
  hooks_.processEvents();
}

std::string Engine::ResetTempNumber() {
  TempCounter = 0;
  return CurrentTempNumber();
}

std::string Engine::NextTempNumber() {
  ++TempCounter;
  return CurrentTempNumber();
}

std::string Engine::CurrentTempNumber() const { return PadLeftChar(U'0', std::to_string(TempCounter), 7); }

std::string LongTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%X", &local);
  return std::string(buf, n);
}

void WaitWhilePaused(Engine& engine) {
  auto paused = [&] { return engine.settings().checked("CBoxWaitIfPause"); };
  const bool wasPaused = paused();
  if (wasPaused) engine.Log(LongTimeNow() + " Приостановлен ");
  while (paused()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    engine.hooks().processEvents();
  }
  if (wasPaused) engine.Log(LongTimeNow() + " Продолжаю ");
}

}  // namespace ambrel
