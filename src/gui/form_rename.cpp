/*
 * Builds the dialog for renaming books by a template and carries out its three actions: preview,
 * rename and undo. Each click makes a shared result, hands the window a piece of work that fills
 * it, and hands over a second piece that shows it in the table or the summary label once the work
 * is over. Preview and rename pass through runWithTitles, which checks the template and sees to
 * the source of titles first; undo needs neither and goes to the window directly. A rename leaves
 * its journal in lastJournal_, where the undo finds its first suggestion.
 */
#include "gui/form_rename.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/dialog_host.h"
#include "gui/widgets.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "shell/engine.h"
#include "shell/errors.h"

namespace {

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is the
// name: "/books/a.pdf" and "a.pdf" both give "a.pdf".
QString FileName(const std::string& path) { return ToQString(path.substr(path.find_last_of('/') + 1)); }

}  // namespace

// The object names given here are a contract: the methods below look the widgets up by them, and
// the main window binds a setting to the field of the same name. Renaming a control in one place
// silently breaks the lookup in the other.
TFormRename::TFormRename(DialogHost& host, QWidget* parent) : QDialog(parent), owner_(host) {
  setObjectName("FormRename");
  setWindowTitle(Ui::tr("Переименовать найденные книги по шаблону"));
  resize(900, 520);
  auto* layout = new QVBoxLayout(this);

  auto* help = Named(new QLabel(this), "LabelRenameHelp");
  help->setWordWrap(true);
  help->setText(
      Ui::tr("Поля шаблона: %title% название, %author% автор, %year% год (из базы ISBN или MySQL по ISBN книги), "
             "%publisher% издательство (из .info книги), %isbn% первый ISBN, %namebook% первая строка .NameBook. "
             "Расширение остаётся своим, сателлиты переименовываются вместе с книгой, ничего не заменяется; "
             "каждое переименование пишет журнал, по которому его можно отменить."));
  layout->addWidget(help);

  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(Ui::tr("Шаблон:"), this));
  row->addWidget(Named(new QLineEdit(this), "EditRenameTemplate"), 1);
  row->addWidget(Button("ButtonRenamePreview", Ui::tr("Просмотр"), this));
  layout->addLayout(row);

  // The order of the three columns is fixed by showRows, which fills them by number.
  auto* table = Named(new QTableWidget(0, 3, this), "GridRenamePreview");
  table->setHorizontalHeaderLabels({Ui::tr("Имя сейчас"), Ui::tr("Новое имя"), Ui::tr("Примечание")});
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setColumnWidth(0, 260);
  table->setColumnWidth(1, 340);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->hide();
  layout->addWidget(table, 1);

  layout->addWidget(Named(new QLabel(this), "LabelRenameSummary"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button("ButtonRenameStart", Ui::tr("Переименовать"), this));
  buttons->addWidget(Button("ButtonRenameUndo", Ui::tr("Отменить переименование..."), this,
                            Ui::tr("Вернуть прежние имена по журналу переименования")));
  buttons->addStretch(1);
  auto* close = Button("ButtonRenameClose", Ui::tr("Закрыть"), this);
  buttons->addWidget(close);
  layout->addLayout(buttons);

  // The buttons are looked up by name, so these connections have to follow their creation above.
  connect(findChild<QPushButton*>("ButtonRenamePreview"), &QPushButton::clicked, this,
          &TFormRename::ButtonRenamePreviewClick);
  connect(findChild<QPushButton*>("ButtonRenameStart"), &QPushButton::clicked, this,
          &TFormRename::ButtonRenameStartClick);
  connect(findChild<QPushButton*>("ButtonRenameUndo"), &QPushButton::clicked, this,
          &TFormRename::ButtonRenameUndoClick);
  // These three wait while a run goes. The close button is not handed over, so the dialog can be
  // closed during a run.
  for (const char* name : {"ButtonRenamePreview", "ButtonRenameStart", "ButtonRenameUndo"})
    owner_.waitWithRuns(findChild<QPushButton*>(name));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
}

std::string TFormRename::templateText() const {
  return ToStdString(findChild<QLineEdit*>("EditRenameTemplate")->text());
}

// Replaces the contents of the table: the row count is set to the new number first, then each cell
// gets a new item. An empty list leaves only the headers.
void TFormRename::showRows(const std::vector<ambrel::RenameRow>& rows) {
  auto* table = findChild<QTableWidget*>("GridRenamePreview");
  table->setRowCount(static_cast<int>(rows.size()));
  const std::string folder = owner_.engine().bookPath("");
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const ambrel::RenameRow& row = rows[static_cast<std::size_t>(r)];
    // The common folder is cut off the front to keep the column short. A path that does not begin
    // with it is shown whole.
    const std::string shown = row.oldPath.starts_with(folder) ? row.oldPath.substr(folder.size()) : row.oldPath;
    QString note = ToQString(row.note);
    QString newName = FileName(row.newPath);
    // For a book that has its name already, both the new name and the note of the row are
    // replaced, so the table shows the present name on both sides and says why nothing happens.
    if (row.state == ambrel::RenameState::AlreadyNamed) {
      newName = FileName(row.oldPath);
      note = Ui::tr("уже назван так");
    }
    // The table takes ownership of the items and deletes the ones they replace.
    table->setItem(r, 0, new QTableWidgetItem(ToQString(shown)));
    table->setItem(r, 1, new QTableWidgetItem(newName));
    table->setItem(r, 2, new QTableWidgetItem(note));
  }
}

// Common frame of preview and rename. The template is copied on the window's thread, and the work
// then gets the copy, so typing in the field afterwards has no effect on it. The work writes
// sourceNote_ and the final step reads it after the work has ended.
void TFormRename::runWithTitles(const char* button, Renaming run, std::function<void()> then) {
  // What the work needs of the dialog is read here: the work touches no widget.
  std::string tpl = templateText();
  ambrel::TitleSources& sources = owner_.titleSources();
  owner_.runFromDialog(
      button,
      [this, &sources, tpl = std::move(tpl), run = std::move(run)](ambrel::Engine& engine) {
        // Comes before the base is loaded, which can take long.
        ambrel::CheckRenameTemplate(tpl);
        // A source only for the fields that need one; MySQL is connected for the run alone.
        sourceNote_.clear();
        const ambrel::Settings& settings = engine.settings();
        // The base is loaded only when three things hold: the template has a field that needs a
        // source, MySQL is not in use, and no records are in memory. A base that is already loaded
        // is used as it is.
        if (ambrel::TemplateNeedsSource(tpl) && !ambrel::TitleSources::UsesMySQL(settings) &&
            sources.localBase().recordCount() == 0) {
          // The base the settings name is loaded here, as "Загрузка в память" does (its progress
          // in the status bar), instead of every book being left for want of it.
          const std::string& base = settings.text("EditNBazaISBN");
          // No base named is not an error: the run goes on and the note explains the outcome. A
          // base that is named but cannot be loaded ends the run with an exception.
          if (base.empty()) {
            sourceNote_ = ToStdString(
                Ui::tr("Нет источника названий для %title%, %author%, %year%: укажите базу ISBN на странице "
                       "\"Настройки\" и нажмите \"Загрузка в память\" или включите \"Исп. MySQL\""));
          } else if (!ambrel::LoadBaseFromSettings(engine, sources)) {
            throw ambrel::FileError(ToStdString(Ui::tr("Нет файла базы ISBN \"%1\"").arg(ToQString(base))));
          }
        }
        // Declared before the lookup is opened, so its destructor runs at the end of the work
        // whether the run returns or throws.
        ambrel::DisconnectAtEnd disconnect(sources);
        // A null lookup tells the run that the template uses no field from a source.
        run(engine, tpl, ambrel::TemplateNeedsSource(tpl) ? &sources.OpenLookup(engine.settings()) : nullptr);
      },
      std::move(then));
}

// The rows are shared by both lambdas, because this method may have returned before the work fills
// them.
void TFormRename::ButtonRenamePreviewClick() {
  auto rows = std::make_shared<std::vector<ambrel::RenameRow>>();
  runWithTitles(
      "ButtonRenamePreview",
      [rows](ambrel::Engine& engine, const std::string& tpl, const ambrel::TitleLookup* titles) {
        *rows = ambrel::PlanRenames(engine, titles, tpl);
      },
      [this, rows] {
        showRows(*rows);
        // Counts the rows in one state; the summary needs it for three states.
        const auto count = [&](ambrel::RenameState s) {
          return std::count_if(rows->begin(), rows->end(), [s](const ambrel::RenameRow& r) { return r.state == s; });
        };
        findChild<QLabel*>("LabelRenameSummary")
            ->setText(QString(Ui::tr("Будет переименовано: %1, уже названы: %2, оставлены: %3"))
                          .arg(count(ambrel::RenameState::Rename))
                          .arg(count(ambrel::RenameState::AlreadyNamed))
                          .arg(count(ambrel::RenameState::Left)) +
                      (sourceNote_.empty() ? QString() : "\n" + ToQString(sourceNote_)));
      });
}

// Works from the template as it stands at the click, not from the rows of an earlier preview, so a
// preview is not required and an edit made after it counts.
void TFormRename::ButtonRenameStartClick() {
  auto done = std::make_shared<ambrel::RenameSummary>();
  runWithTitles(
      "ButtonRenameStart",
      [done](ambrel::Engine& engine, const std::string& tpl, const ambrel::TitleLookup* titles) {
        *done = ambrel::RenameBooks(engine, titles, tpl, false);
      },
      [this, done] {
        showRows(done->rows);
        // A run without a journal leaves the previous one in place, so an earlier renaming can
        // still be undone.
        if (!done->journal.empty()) lastJournal_ = done->journal;
        // With 5 renamed, 0 failed and no journal the third placeholder becomes empty and the line
        // ends after "ошибок: 0".
        findChild<QLabel*>("LabelRenameSummary")
            ->setText(QString(Ui::tr("Переименовано: %1, ошибок: %2%3"))
                          .arg(done->renamed)
                          .arg(done->failed)
                          .arg(done->journal.empty() ? QString() : Ui::tr("; журнал: ") + ToQString(done->journal)));
      });
}

// The choice starts at the journal of the last renaming, or in the program folder when there has
// been none in this window. Any other journal can be picked as well.
void TFormRename::ButtonRenameUndoClick() {
  const QString start = ToQString(lastJournal_.empty() ? owner_.engine().programFolder() : lastJournal_);
  QString chosen;
  if (const auto choose = owner_.fileChooser()) {
    chosen = choose(Ui::tr("Журнал переименования (rename-*.txt)"), start);
  } else {
    chosen = QFileDialog::getOpenFileName(this, Ui::tr("Журнал переименования"), start,
                                          Ui::tr("Журнал переименования (rename-*.txt);;Все файлы (*)"));
  }
  // An empty answer means the choice was cancelled, and no run is started.
  if (chosen.isEmpty()) return;
  auto count = std::make_shared<ambrel::UndoCount>();
  owner_.runFromDialog(
      "ButtonRenameUndo",
      [count, journal = ToStdString(chosen)](ambrel::Engine& engine) { *count = ambrel::UndoRenames(engine, journal); },
      [this, count] {
        findChild<QLabel*>("LabelRenameSummary")
            ->setText(QString(Ui::tr("Возвращено файлов: %1, уже на месте: %2, не возвращено: %3 (причины в логе)"))
                          .arg(count->restored)
                          .arg(count->alreadyBack)
                          .arg(count->refused));
      });
}
