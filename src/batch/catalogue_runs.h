#pragma once
// The runs of the online catalogues over the work list, rebuilt from the book folder first
// (unless the caller has built it: the command line's --list and --filter): every book with the
// catalogue's satellite of identifiers (".ISBN"; ".DOI" for papers) and no ".NameBook" is looked up, and the run's log
// says whether a title was found, or that a download failed and why (counted apart from "not found"; the book is asked
// again next time). The caption of the start button shows the progress. Stop ends the run after
// the book in hand; a book whose look-up a stop cut short gets no satellite and no log line, so
// the next run asks for it again. A run without a request template does not start.
//
// Every catalogue is one row of kCatalogues, which the window and the command line both read:
// its command, its settings, the operation its log and count are of; how the window lays it out
// is the window's (gui/catalogue_views.h).

#include <array>
#include <string>
#include <string_view>

#include "extract/paper_ids.h"
#include "lookup/catalogues.h"
#include "lookup/open_library_titles.h"
#include "lookup/paper_catalogues.h"
#include "shell/messages.h"
#include "shell/satellites.h"
#include "shell/settings_table.h"
#include "shell/ui_hooks.h"

namespace ambrel {

class Engine;

struct Catalogue {
  std::string_view command;      // the command line's command
  std::string_view what;         // its line of help
  std::string_view settings;     // the settings it reads besides those of the list
  OperationId operation;         // what its log lines and its count are about
  ControlName requestTemplate;   // the URL template, "%ISBN%" standing for the ISBN
  // Looks up the identifiers of one satellite (`input`) and writes what it finds to the
  // ".NameBook"; true when something was found. A download that failed leaves its reason in the page.
  bool (*findNameBook)(CataloguePage& page, const std::string& inputPath, const std::string& nameBookPath);
  std::string_view input = kIsbnExt;  // the satellite of the identifiers it asks for
  // Makes that satellite for a book that lacks it from the satellites it has; true when it is
  // there afterwards. Null: a book without it is passed over.
  bool (*makeInput)(const std::string& bookPath) = nullptr;
};

inline constexpr Catalogue kCatalogues[] = {
    {.command = "lookup-library",
     .what = "look titles up in the library catalogue",
     .settings = "EditScript",
     .operation = OperationId::LibraryCatalogue,
     .requestTemplate = "EditScript",
     .findNameBook = FindNameBookScript},
    {.command = "lookup-union",
     .what = "look titles up in the union catalogue",
     .settings = "EditUrlSigla SpinEditCountDSigla SpinEditWaitSigla",
     .operation = OperationId::UnionCatalogue,
     .requestTemplate = "EditUrlSigla",
     .findNameBook = FindNameBookUnion},
    {.command = "lookup-openlibrary",
     .what = "look titles up in Open Library (its JSON books API, one ISBN at a time)",
     .settings = "EditUrlOpenLibrary SpinEditWaitOpenLibrary",
     .operation = OperationId::OpenLibraryLookup,
     .requestTemplate = "EditUrlOpenLibrary",
     .findNameBook = FindNameBookOpenLibrary},
    {.command = "lookup-doi",
     .what =
         "look papers up: DOIs in Crossref, arXiv identifiers in arXiv (.DOI; made from .txt and .info when missing)",
     .settings = "EditUrlCrossref EditMailtoCrossref EditUrlArxiv SpinEditWaitArxiv",
     .operation = OperationId::Papers,
     .requestTemplate = "EditUrlCrossref",
     .findNameBook = FindNameBookPaper,
     .input = kDoiExt,
     .makeInput = PaperIdsFromSatellites},
};

// The row of a command ("lookup-library"); null when no row has it.
constexpr const Catalogue* FindCatalogue(std::string_view command) {
  for (const Catalogue& c : kCatalogues) {
    if (c.command == command) return &c;
  }
  return nullptr;
}

// The run of one catalogue. False when the book folder is missing or the template empty (the
// logs and the status say so), or when any download failed.
bool RunCatalogueLookup(Engine& engine, const Catalogue& catalogue, bool rebuildList = true);

// "Start Script": the library catalogue of EditScript.
inline bool RunScriptLookup(Engine& engine, bool rebuildList = true) {
  return RunCatalogueLookup(engine, *FindCatalogue("lookup-library"), rebuildList);
}
// "Start Sigla": the union catalogue of EditUrlSigla.
inline bool RunUnionLookup(Engine& engine, bool rebuildList = true) {
  return RunCatalogueLookup(engine, *FindCatalogue("lookup-union"), rebuildList);
}

}  // namespace ambrel
