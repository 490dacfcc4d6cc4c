#pragma once
// The window's side of the engine's hooks.

#include <QString>
#include <functional>

#include "shell/ui_hooks.h"

class TFormAmbrel;

class GuiHooks : public ambrel::UiHooks {
 public:
  explicit GuiHooks(TFormAmbrel& form) : form_(form) {}

  void appendLog(ambrel::LogId log, std::string_view line) override;
  void clearLog(ambrel::LogId log) override;
  void showStatus(std::string_view text) override;
  void setCaption(std::string_view control, std::string_view text) override;
  void processEvents() override;
  void beep() override;
  bool askYesNo(std::string_view question) override;
  void reportError(std::string_view message) override;
  void workListChanged() override;

  // Tests answer the dialogs instead of a person.
  std::function<bool(const QString&)> answerYesNo;
  std::function<void(const QString&)> showError;

 private:
  TFormAmbrel& form_;
};

inline QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string ToStdString(const QString& text) { return text.toUtf8().toStdString(); }
