#pragma once
// The error-flag dialog: shows the last book the batch worked on and sets or clears its
// ".Error" satellite. Created hidden at start, right after the main window.

#include <QDialog>
#include <functional>

class TFormSetFlag : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSetFlag(QWidget* parent = nullptr);

  // Shows the dialog (modal to the main window) for the book path.
  void showFor(const QString& bookPath);
  void RefreshFlagState();

  void ButtonSetFlagClick();
  void ButtonDelFlagClick();
  void ButtonOpenClick();
  void ButtonOpenDirClick();

  // Opens a file or folder with the desktop's program for it; tests look instead.
  std::function<void(const QString&)> openPath;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QString bookPath() const;
};
