/*
 * Turns a template into new file names and carries them out. Pieces cuts the template into
 * literals and fields, PlanRenames fills the fields for each titled book and picks a free name,
 * and RenameBooks walks the finished plan, renaming through a journal unless it is a dry run.
 * UndoRenames starts from such a journal, then brings the work list, the book rows and the
 * remembered last book in line with what is on disk. The order of kRenameFields ties the parts
 * together: its indexes select the values, and the tests for a needed source rely on them.
 */
#include "batch/rename_run.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "batch/book_results.h"
#include "batch/references.h"
#include "extract/book_format.h"
#include "lookup/title_lookup.h"
#include "satellites/error_flag.h"
#include "shell/engine.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/satellites.h"
#include "shell/text_codec.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

// Satellites are small; one that is not is not ours to read whole.
constexpr std::uint64_t kMaxSatelliteBytes = std::uint64_t{1} << 20;

// A piece of a template: a field (its index in kRenameFields) or literal text.
struct Piece {
  // -1 marks literal text.
  int field = -1;
  // A view into the template, which must outlive the pieces; for a field it is the %word% itself,
  // used when a missing field is reported.
  std::string_view text;
};

// Splits a template; a %word% of letters that is no field is `unknown`.
std::vector<Piece> Pieces(std::string_view tpl, std::string* unknown = nullptr) {
  // "%author% - %title%" becomes {1, "%author%"}, {-1, " - "}, {0, "%title%"}.
  std::vector<Piece> pieces;
  std::size_t literal = 0;
  for (std::size_t i = 0; i < tpl.size(); ++i) {
    if (tpl[i] != '%') continue;
    const auto close = tpl.find('%', i + 1);
    if (close == std::string_view::npos) break;
    const std::string_view word = tpl.substr(i, close - i + 1);
    // A rejected word stays in the literal, and the scan moves on by one character, so its closing
    // '%' may open the next word: "100%%title%" gives the literal "100%" and then the field
    // %title%.
    if (word.size() < 3 || !std::all_of(word.begin() + 1, word.end() - 1,
                                        [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }))
      continue;
    const auto* field = std::find(std::begin(kRenameFields), std::end(kRenameFields), word);
    if (field == std::end(kRenameFields)) {
      // The first unknown word is the one kept for the message.
      if (unknown && unknown->empty()) *unknown = std::string(word);
      continue;
    }
    if (i > literal) pieces.push_back({-1, tpl.substr(literal, i - literal)});
    pieces.push_back({static_cast<int>(field - std::begin(kRenameFields)), word});
    literal = close + 1;
    i = close;
  }
  if (literal < tpl.size()) pieces.push_back({-1, tpl.substr(literal)});
  return pieces;
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symlink counts as an existing file and its name as
  // taken.
  return lstat(path.c_str(), &st) == 0;
}

std::optional<std::string> ReadSatellite(const std::string& path) {
  // A missing satellite gives nullopt, which callers can tell from an empty one.
  if (!Exists(path)) return std::nullopt;
  ReadLimits limits;
  limits.noLinks = true;
  limits.maxBytes = kMaxSatelliteBytes;
  return LoadTextRetry(path, limits);
}

// The first line holding more than spaces and tabs, trimmed of them; empty when there is none.
std::string FirstLine(const std::string& text) {
  const std::vector<std::string> lines = SplitTextLines(text);
  for (const std::string& line : lines) {
    const auto begin = line.find_first_not_of(" \t");
    if (begin != std::string::npos) return line.substr(begin, line.find_last_not_of(" \t") + 1 - begin);
  }
  return {};
}

std::string Trimmed(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(" \t") + 1 - begin));
}

// A record's value, trimmed; a store feed's "blank_name" (any case) is none.
std::string Known(std::string_view value) {
  std::string text = Trimmed(value);
  return strcasecmp(text.c_str(), std::string(kBlankName).c_str()) == 0 ? std::string() : text;
}

// The values of the fields for one book, by the index of kRenameFields; empty where unknown. The
// author, title, year and publisher are the book's reference's: the same record the exports take.
std::vector<std::string> FieldValues(const ReferenceSources* sources, const std::string& book,
                                     const std::string& nameBook) {
  // Indexes follow kRenameFields: 0 title, 1 author, 2 year, 3 publisher, 4 ISBN, 5 the
  // ".NameBook" line. Without sources 0 to 3 stay empty.
  std::vector<std::string> values(std::size(kRenameFields));
  values[5] = FirstLine(nameBook);
  if (const std::optional<std::string> isbns = ReadSatellite(book + std::string(kIsbnExt)))
    values[4] = FirstLine(*isbns);
  if (!sources) return values;
  const Reference ref = sources->Of(book, values[5]);
  // Without a record the reference's title is just the ".NameBook" line, so title, author and year
  // stay empty, and a template that asks for them leaves the book alone.
  if (ref.fromRecord) {
    values[0] = Known(ref.title);
    std::string authors = ref.authorText;
    for (const PersonName& p : ref.authors) {
      // The record's own wording of the authors wins; the names are joined only when it is empty,
      // family name first: "Knuth" and "Donald E." give "Knuth Donald E.".
      if (!ref.authorText.empty()) break;
      authors += (authors.empty() ? "" : ", ") + p.family + (p.given.empty() ? "" : " " + p.given);
    }
    values[1] = Known(authors);
    values[2] = Known(ref.year);
  }
  // Taken even without a record, since the publisher can also be read out of the title line or the
  // book's own description.
  values[3] = Known(ref.publisher);
  return values;
}

// For a path without a slash, npos + 1 wraps to 0: the whole path is the name, and FolderOf gives
// an empty folder. Otherwise FolderOf keeps the trailing slash, so a name can be appended
// directly.
std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

// A name some file of the folder has: the book's own name or any of its satellites'.
bool NameTaken(const std::string& path) {
  // Satellites are tested too, because a leftover one under the new name would collide with the
  // one the book brings along.
  if (Exists(path)) return true;
  return std::any_of(kAllSatellites.begin(), kAllSatellites.end(),
                     [&](std::string_view ext) { return Exists(path + std::string(ext)); });
}

}  // namespace

void CheckRenameTemplate(std::string_view tpl) {
  std::string fields;
  for (std::string_view f : kRenameFields) fields += (fields.empty() ? "" : " ") + std::string(f);
  std::string unknown;
  const std::vector<Piece> pieces = Pieces(tpl, &unknown);
  // Tested before the "no field" case, so a template of one misspelt field is told which word is
  // wrong.
  if (!unknown.empty()) throw UsageError(TrArgs("нет такого поля %1 (поля: %2)", {unknown, fields}));
  if (std::none_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.field >= 0; }))
    throw UsageError(TrArgs("в шаблоне нет ни одного поля (поля: %1)", {fields}));
}

bool TemplateNeedsSource(std::string_view tpl) {
  const std::vector<Piece> pieces = Pieces(tpl);
  // 0 to 2 are title, author and year; a literal's -1 is kept out by the first test.
  return std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.field >= 0 && p.field <= 2; });
}

std::vector<RenameRow> PlanRenames(Engine& engine, const TitleLookup* titles, std::string_view tpl) {
  const auto bookFolder = engine.DeclareBookFolder();
  CheckRenameTemplate(tpl);
  const std::vector<Piece> pieces = Pieces(tpl);
  const bool needsSource = TemplateNeedsSource(tpl);
  // The publisher needs ReferenceSources but is not counted by TemplateNeedsSource, as it can be
  // had without a title source.
  const bool needsPublisher = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.field == 3; });
  std::optional<ReferenceSources> sources;
  if (needsSource || needsPublisher) sources.emplace(engine, titles);
  std::vector<RenameRow> rows;
  std::set<std::string> planned;  // new paths of earlier rows
  const auto& list = engine.workList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string book = engine.bookPath(list[i]);
    const std::optional<std::string> nameBook = ReadSatellite(book + std::string(kNameBookExt));
    // Such a book gets no row at all, so rows may be fewer than list items; row.item is the way
    // back to the list.
    if (!nameBook || FirstLine(*nameBook).empty()) continue;  // no title: nothing to name it by
    RenameRow row;
    row.item = i;
    row.oldPath = book;
    const std::vector<std::string> values = FieldValues(sources ? &*sources : nullptr, book, *nameBook);
    std::string name, missing;
    for (const Piece& p : pieces) {
      if (p.field < 0) {
        name += p.text;
      } else if (values[static_cast<std::size_t>(p.field)].empty()) {
        // A field used twice in the template is named once. One missing field is enough to leave
        // the book, whatever the others hold.
        if (missing.find(p.text) == std::string::npos) missing += (missing.empty() ? "" : " ") + std::string(p.text);
      } else {
        name += values[static_cast<std::size_t>(p.field)];
      }
    }
    if (!missing.empty()) {
      row.note =
          TrArgs("нет поля %1", {missing}) +
          std::string(needsSource && !(titles && titles->HasTitles()) ? Tr(" (источник названий не загружен)") : "");
      rows.push_back(std::move(row));
      continue;
    }
    const std::string oldName = FileNameOf(book), folder = FolderOf(book);
    const std::string ext(BookExtension(oldName));
    // Room for the stem once the extension and the ".NameBook" suffix are set aside: for ".pdf"
    // that is 4 + 9 = 13 bytes less than the limit. The inner min keeps the unsigned subtraction
    // from wrapping when the two exceed the limit.
    const std::size_t room = kMaxFileNameBytes - std::min(kMaxFileNameBytes, ext.size() + kNameBookExt.size());
    const std::string stem = SafeNameStem(name, room);
    if (stem.empty()) {
      row.note = Tr("пустое имя");
      rows.push_back(std::move(row));
      continue;
    }
    // The bare name is tried first, then numbers from 2. The stem is cut again by the suffix's
    // length, 4 bytes for " (2)", so a numbered name keeps within the same room.
    for (int n = 1; n <= 1000; ++n) {
      const std::string suffix = n == 1 ? "" : " (" + std::to_string(n) + ")";
      const std::string candidate = (n == 1 ? stem : SafeNameStem(stem, room - suffix.size()) + suffix) + ext;
      // Must come before NameTaken, which would find the book's own file and call its name taken.
      // It also lets a book already named "Title (2).pdf" keep that name while "Title.pdf" belongs
      // to another.
      if (candidate == oldName) {
        row.state = RenameState::AlreadyNamed;
        break;
      }
      const std::string path = folder + candidate;
      // The disk does not yet show what earlier rows will take, hence the second check against the
      // planned paths.
      if (planned.count(path) || NameTaken(path)) continue;
      row.state = RenameState::Rename;
      row.newPath = path;
      // substr(1) drops the leading blank, so the note reads "(2)".
      if (n > 1) row.note = TrArgs("имя занято, добавлен номер %1", {suffix.substr(1)});
      planned.insert(path);
      break;
    }
    // Left is the row's initial state and both exits of the loop change it, so here it means that
    // no number was free.
    if (row.state == RenameState::Left) row.note = Tr("все имена с номерами до 1000 заняты");
    rows.push_back(std::move(row));
  }
  return rows;
}

RenameSummary RenameBooks(Engine& engine, const TitleLookup* titles, std::string_view tpl, bool dryRun) {
  const auto bookFolder = engine.DeclareBookFolder();
  engine.StopFlag = false;
  RenameSummary summary;
  // The whole plan is made before the first rename, so a name that an earlier row of this run will
  // vacate still counts as taken.
  summary.rows = PlanRenames(engine, titles, tpl);
  std::optional<RenameJournal> journal;
  ProgressMeter progress(engine.hooks(), summary.rows.size());
  std::size_t already = 0, left = 0, done = 0;
  bool listChanged = false;
  std::vector<BookMove> moved;
  const std::string lastBook = dryRun ? std::string() : LastBookPath(engine);  // the error flag's book
  for (RenameRow& row : summary.rows) {
    if (row.state == RenameState::AlreadyNamed) {
      ++already;
      engine.Log(TrArgs("уже назван: %1", {row.oldPath}));
    } else if (row.state == RenameState::Left) {
      ++left;
      engine.Log(TrArgs("оставлен: %1 (%2)", {row.oldPath, row.note}));
    } else if (dryRun) {
      engine.Log(row.oldPath + " -> " + row.newPath + (row.note.empty() ? "" : " (" + row.note + ")"));
    } else {
      // Opened at the first row to be renamed, so a run with nothing to rename creates no journal
      // and summary.journal stays empty.
      if (!journal) {
        journal.emplace(engine.programFolder(), JournalScope{JournalKind::Rename, engine.bookFolder(), {}, true});
        summary.journal = journal->path();
        engine.Log(TrArgs("Журнал переименования: %1", {summary.journal}));
      }
      // An empty string means success; otherwise it is the reason, which goes into the row's note
      // while the run continues with the next book.
      const std::string why = RenameBookWithSatellites(row.oldPath, row.newPath, &*journal);
      if (why.empty()) {
        ++summary.renamed;
        moved.push_back({row.oldPath, row.newPath});
        engine.Log(row.oldPath + " -> " + row.newPath);
        // The list holds items, not full paths, so the new path is converted back before it
        // replaces the item at the row's place.
        if (const auto item = engine.itemOf(row.newPath)) {
          engine.workList()[row.item] = *item;
          listChanged = true;
        }
        if (row.oldPath == lastBook) RememberLastBook(engine, row.newPath);
      } else {
        ++summary.failed;
        row.note = why;
        engine.Log(TrArgs("не переименован: %1 (%2)", {row.oldPath, why}));
      }
    }
    progress.step(++done, row.oldPath);
    if (engine.StopFlag) {
      summary.stopped = true;
      break;
    }
  }
  // Done once for all moved books, after a Stop as well; in a dry run `moved` is empty.
  CarryBookRows(engine, moved);
  if (listChanged) engine.hooks().workListChanged();
  const std::size_t planned = summary.rows.size() - already - left;
  ReportSummary(
      engine.hooks(), OperationId::Batch,
      (dryRun ? TrArgs("Будет переименовано книг: %1", {std::to_string(planned)})
              : TrArgs("Переименовано книг: %1 из %2", {std::to_string(summary.renamed), std::to_string(planned)}) +
                    (summary.failed ? TrArgs(", ошибок: %1", {std::to_string(summary.failed)}) : std::string())) +
          TrArgs(", уже названы: %1, оставлены: %2", {std::to_string(already), std::to_string(left)}) +
          std::string(summary.stopped ? Tr(", остановлено") : "") +
          TrArgs(", время %1", {DurationText(progress.elapsed())}));
  return summary;
}

UndoCount UndoRenames(Engine& engine, const std::string& journalPath) {
  const Journal journal = ReadRenameJournal(journalPath);
  const std::vector<FileRename>& renames = journal.renames;
  // The predicate tells books from satellites by their extension.
  const UndoCount count = PutBackRenames(engine, journal, [](std::string_view name) {
    return FormatOfExtension(std::string(name)) != nullptr;  // a book of the listed formats
  });
  // The list items of books that are back under their old names, and the error flag's book.
  std::map<std::string, std::string> back;
  std::vector<BookMove> moved;
  for (const FileRename& r : renames) {
    // The disk decides, not the count: a file is back when its old name exists and its new one
    // does not. One that was refused is skipped, and its list item keeps the new name.
    if (!Exists(r.from) || Exists(r.to)) continue;
    back[r.to] = r.from;
    // `back` takes satellites as well, but the book rows are carried for books alone.
    if (FormatOfExtension(r.from) != nullptr) moved.push_back({r.to, r.from});
  }
  CarryBookRows(engine, moved);
  if (const auto it = back.find(LastBookPath(engine)); it != back.end()) RememberLastBook(engine, it->second);
  bool changed = false;
  for (std::string& item : engine.workList()) {
    const auto it = back.find(engine.bookPath(item));
    if (it == back.end()) continue;
    // When the old path has no item form, the list entry stays as it is.
    if (const auto old = engine.itemOf(it->second)) {
      item = *old;
      changed = true;
    }
  }
  if (changed) engine.hooks().workListChanged();
  ReportSummary(
      engine.hooks(), OperationId::Batch,
      TrArgs("Возвращено файлов: %1, уже на месте: %2, не возвращено: %3",
             {std::to_string(count.restored), std::to_string(count.alreadyBack), std::to_string(count.refused)}));
  return count;
}

}  // namespace ambrel
