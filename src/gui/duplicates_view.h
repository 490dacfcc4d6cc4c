#pragma once
// "Дубликаты", beside the results table: the groups of the last search, each with the copy it keeps
// ticked (the rule's choice, which the user may change), the folder the other copies go to, the
// dry run, the buttons and the log.

#include <QWidget>

#include "batch/duplicates.h"

class QTreeWidget;
class QTreeWidgetItem;

class DuplicatesPage : public QWidget {
 public:
  explicit DuplicatesPage(QWidget* parent = nullptr);

  // Shows the groups of a search (a stopped one shows none).
  void show(ambrel::DuplicateScan scan);
  // The groups with the copies the user keeps.
  const ambrel::DuplicateScan& scan() const { return scan_; }
  QTreeWidget& tree() { return *tree_; }

 private:
  void ticked(QTreeWidgetItem* item);

  ambrel::DuplicateScan scan_;
  QTreeWidget* tree_;
  bool filling_ = false;
};
