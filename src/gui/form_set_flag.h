#pragma once
// The error-flag dialog: shows the last book the batch worked on and sets or clears its
// ".Error" satellite. Created hidden at start, right after the main window.

#include <QDialog>

namespace ambrel {
class Engine;
}

class TFormSetFlag : public QDialog {
  Q_OBJECT
 public:
  TFormSetFlag(ambrel::Engine& engine, QWidget* parent = nullptr);

 private:
  ambrel::Engine& engine_;
};
