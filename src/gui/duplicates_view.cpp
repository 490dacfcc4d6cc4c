/*
 * Builds the duplicates page and keeps the user's choice of copies in step with the last search
 * result. show() takes a scan over and draws one top row per group with a tickable row per copy,
 * each copy row carrying its group and copy index. A tick comes back through itemChanged to
 * ticked(), which uses those indices to change the kept copy inside the held scan, so scan()
 * returns the choice as it stands. Both raise filling_ while they change rows, because a change
 * made by code sends the same signal as a click.
 */
#include "gui/duplicates_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/widgets.h"

namespace {

constexpr int kGroupRole = Qt::UserRole, kCopyRole = Qt::UserRole + 1;
// The order is the order of the header labels; ColumnCount has to stay last, since it serves as
// the number of columns.
enum Column { Path, Size, Pages, State, Title, ColumnCount };

}  // namespace

DuplicatesPage::DuplicatesPage(QWidget* parent) : QWidget(parent) {
  setObjectName("TabDuplicates");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* controls = new QGridLayout;
  controls->addWidget(Button("ButtonFindDuplicates", Ui::tr("Найти дубликаты"), this,
                             Ui::tr("Одинаковые файлы и одно издание в разных файлах среди книг списка")),
                      0, 0);
  controls->addWidget(new QLabel(Ui::tr("Переносить лишние в папку"), this), 0, 1);
  controls->addWidget(Named(new QLineEdit(this), "EditDirDuplicates",
                            Ui::tr("Лишние копии переносятся сюда со своими сателлитами, с путями как в папке книг")),
                      0, 2);
  controls->addWidget(PickButton("ButtonGetDirDuplicates", this), 0, 3);
  controls->addWidget(Named(new QCheckBox(Ui::tr("Только показать"), this), "CBoxDuplicatesDryRun",
                            Ui::tr("Сказать в протоколе, что было бы перенесено, ничего не трогая")),
                      1, 0);
  controls->addWidget(
      Button("ButtonMoveDuplicates", Ui::tr("Перенести лишние"), this,
             Ui::tr("Перенести все копии, кроме отмеченных, в папку для дубликатов (журнал - для отмены)")),
      1, 1);
  controls->addWidget(Button("ButtonUndoDuplicates", Ui::tr("Вернуть перенесённые"), this,
                             Ui::tr("Вернуть на место всё, что перенёс последний перенос дубликатов")),
                      1, 2);
  controls->setColumnStretch(2, 1);
  layout->addLayout(controls);
  tree_ = Named(new QTreeWidget(this), "TreeDuplicates",
                Ui::tr("Группы дубликатов; отмечена копия, которая остаётся (можно отметить другую)"));
  tree_->setColumnCount(ColumnCount);
  tree_->setHeaderLabels(
      {Ui::tr("Группа / книга"), Ui::tr("Размер"), Ui::tr("Страниц"), Ui::tr("Состояние"), Ui::tr("Название")});
  tree_->setUniformRowHeights(true);
  tree_->header()->setStretchLastSection(true);
  tree_->setColumnWidth(Path, 420);
  layout->addWidget(tree_, 1);
  // A few lines of log under the groups: the summary, the books left out, what was moved.
  auto* log = Memo("MemoDuplicatesLog", this, true);
  // Four text lines, the frame above and below, and 8 pixels to spare: with a line spacing of 16
  // and a frame of 1 that is 64 + 2 + 8 = 74.
  log->setFixedHeight(log->fontMetrics().lineSpacing() * 4 + 2 * log->frameWidth() + 8);
  layout->addWidget(log);
  // The signal comes for a change in any column; the tick boxes sit in Path, so the rest is
  // dropped here.
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column == Path) ticked(item);
  });
}

// Replaces rows and scan together, so the indices kept in the rows match scan_. The name hides
// QWidget::show() for calls made on a DuplicatesPage.
void DuplicatesPage::show(ambrel::DuplicateScan scan) {
  scan_ = std::move(scan);
  filling_ = true;
  tree_->clear();
  for (std::size_t g = 0; g < scan_.groups.size(); ++g) {
    const ambrel::DuplicateGroup& group = scan_.groups[g];
    auto* top = new QTreeWidgetItem(tree_);
    top->setText(Path,
                 QString::number(g + 1) + ". " +
                     (group.kind == ambrel::DuplicateKind::File ? Ui::tr("одинаковые файлы") : Ui::tr("одно издание")));
    for (std::size_t i = 0; i < group.copies.size(); ++i) {
      const ambrel::DuplicateCopy& c = group.copies[i];
      auto* item = new QTreeWidgetItem(top);
      item->setText(Path, ToQString(c.book));
      item->setText(Size, QString::number(c.stamp.size));
      item->setText(Pages, c.pages > 0 ? QString::number(c.pages) : QString());
      item->setText(State, ToQString(ambrel::StateCaption(c.state)));
      item->setText(Title, ToQString(c.title));
      item->setToolTip(Path, ToQString(c.book));
      item->setData(Path, kGroupRole, static_cast<int>(g));
      item->setData(Path, kCopyRole, static_cast<int>(i));
      // Only copy rows get a check state; a group row shows no box.
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Path, i == group.keep ? Qt::Checked : Qt::Unchecked);
    }
    top->setExpanded(true);
  }
  filling_ = false;
}

// Top rows have no parent and stand for whole groups, so they are passed over.
void DuplicatesPage::ticked(QTreeWidgetItem* item) {
  if (filling_ || !item->parent()) return;
  const auto g = static_cast<std::size_t>(item->data(Path, kGroupRole).toInt());
  const auto i = static_cast<std::size_t>(item->data(Path, kCopyRole).toInt());
  if (g >= scan_.groups.size()) return;
  ambrel::DuplicateGroup& group = scan_.groups[g];
  // One copy of a group stays: ticking one unticks the others, and the kept one cannot be unticked.
  if (item->checkState(Path) == Qt::Checked) group.keep = i;
  // Rows were added in copy order, so child k is copy k. With copy 0 kept, ticking row 2 makes
  // keep 2 and clears row 0; unticking row 2 leaves keep at 2 and the loop ticks it again.
  filling_ = true;
  QTreeWidgetItem* top = item->parent();
  for (int k = 0; k < top->childCount(); ++k)
    top->child(k)->setCheckState(Path, static_cast<std::size_t>(k) == group.keep ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
  // Summed anew over all groups: copies of 10, 12 and 11 bytes with the second kept add 21.
  scan_.bytesToFree = 0;
  for (const ambrel::DuplicateGroup& each : scan_.groups)
    for (std::size_t k = 0; k < each.copies.size(); ++k)
      if (k != each.keep) scan_.bytesToFree += each.copies[k].stamp.size;
}
