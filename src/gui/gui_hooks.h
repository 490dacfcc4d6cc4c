#pragma once
// The window's side of the engine's hooks. They know the window only as a widget: they find the
// memos, labels and buttons each operation's view names (operation_views.h), the list and panel
// 0 of the status bar ("StatusPanel0") by their names.

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "shell/ui_hooks.h"

class QWidget;

class GuiHooks : public ambrel::UiHooks {
 public:
  explicit GuiHooks(QWidget& window) : window_(window) {}

  // The list that LBFiles shows when the work list changed.
  void setWorkList(const std::vector<std::string>* list) { workList_ = list; }

  void appendLog(ambrel::OperationId log, std::string_view line) override;
  void clearLog(ambrel::OperationId log) override;
  // Panel 0 of the status bar.
  void showStatus(std::string_view text) override;
  // On the label or button the operation's view names (operation_views.h).
  void showCount(ambrel::OperationId operation, std::string_view text) override;
  void beep() override;
  bool askYesNo(std::string_view question) override;
  void reportError(std::string_view message) override;
  void workListChanged() override;
  void showProgress(const ambrel::Progress& progress) override;
  void endProgress() override;
  void bookFinished(const ambrel::BookOutcome& outcome) override {
    if (onBookFinished) onBookFinished(outcome);
  }

  // The results table follows the list and the batch.
  std::function<void()> onWorkListChanged;
  std::function<void(const ambrel::BookOutcome&)> onBookFinished;

  // Tests answer the dialogs instead of a person.
  std::function<bool(const QString&)> answerYesNo;
  std::function<void(const QString&)> showError;
  // Tests act when a status is shown.
  std::function<void(const QString&)> onStatus;

 private:
  QWidget& window_;
  const std::vector<std::string>* workList_ = nullptr;
};
