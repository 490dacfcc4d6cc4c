#pragma once
// Renaming the listed books that have a title by a template ("%author% - %title% (%year%)"), each
// with its satellites, with a dry run, a journal of every run and its undo.
//
// Fields: %title%, %author%, %year% and %publisher% of the book's reference (ReferenceSources:
// the paper's answer, the record its words matched or a choice took, the record of its own ISBN,
// its own description; the same record the exports write); %isbn%, the first line of ".ISBN";
// %namebook%, the first line of ".NameBook" as it stands. A book whose template needs a field it
// lacks is left as it is, with a line saying which.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "satellites/book_rename.h"

namespace ambrel {

class Engine;
class TitleLookup;

inline constexpr std::string_view kRenameFields[] = {"%title%",     "%author%", "%year%",
                                                     "%publisher%", "%isbn%",   "%namebook%"};

// Throws UsageError for an empty template, one without any field, or a %word% that is no field.
void CheckRenameTemplate(std::string_view tpl);
// Whether the template needs a title source (%title%, %author% or %year%).
bool TemplateNeedsSource(std::string_view tpl);

enum class RenameState { Rename, AlreadyNamed, Left };

// What a run does with one listed book that has a title.
struct RenameRow {
  std::size_t item = 0;          // its place in the work list
  std::string oldPath, newPath;  // newPath: empty when the book is left
  RenameState state = RenameState::Left;
  std::string note;  // why it is left, or that the name got a number
};

// The rows of a run over the work list as it stands, touching no file. `titles` may be null (no
// source loaded): then the books titled by their ISBN have only %isbn%, %namebook% and
// %publisher%. A new name never is a
// name some file of the folder (a book or a satellite) has, nor one an earlier row takes: it gets
// " (2)", " (3)", ... and stays within kMaxFileNameBytes with the longest satellite suffix.
std::vector<RenameRow> PlanRenames(Engine& engine, const TitleLookup* titles, std::string_view tpl);

struct RenameSummary {
  std::vector<RenameRow> rows;
  std::size_t renamed = 0, failed = 0;
  std::string journal;  // empty when nothing was renamed (and always in a dry run)
  bool stopped = false;
};

// The plan, logged row by row in the work log; without `dryRun` carried out: the journal first,
// then each book with its satellites as one step, the work list and "NameFile.txt" (the error
// flag's book) following. A dry run writes
// nothing at all. Stop ends the run after the book in hand. Throws FileError when the journal
// cannot be written (what was renamed before stays in it).
RenameSummary RenameBooks(Engine& engine, const TitleLookup* titles, std::string_view tpl, bool dryRun);

// Puts back every file of a journal (see PutBackRenames; FileError when it cannot be read or is
// none), logs the count, and turns the items of the work list (and "NameFile.txt") that name a
// renamed book back to its old name.
UndoCount UndoRenames(Engine& engine, const std::string& journalPath);

}  // namespace ambrel
