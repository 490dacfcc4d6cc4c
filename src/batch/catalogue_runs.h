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
// its command, its settings, its page and log, its start and stop buttons.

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

// A field of a catalogue's page: a line edit, or a spin box when its control's name starts with
// "Spin"; `grouped`, in a group box of its own captioned `caption` instead of a row of the page's form.
struct CatalogueField {
  std::string_view control;
  std::string_view caption;
  bool grouped = false;
};

// How the window shows a catalogue: a page of its own (`sheet`, captioned `tab`, its tab after
// that of the page `after`, or last), or, with `host`, a group captioned `tab` at the foot of
// the page `host`. A page, top to bottom: the note (in a label named `noteName`), the fields, the
// log (in a group captioned `logCaption`, or with a help text beside it, in a memo named
// `helpName`), then Start and Stop. A group: its fields with Start and Stop in one row, its log.
struct CatalogueView {
  std::string_view sheet, tab, host, after;
  std::string_view note, noteName;
  std::array<CatalogueField, 4> fields;
  std::string_view logCaption;
  std::string_view help, helpName;
  std::string_view startCaption, stopButton, stopCaption;
};

struct Catalogue {
  std::string_view command;      // the command line's command
  std::string_view what;         // its line of help
  std::string_view settings;     // the settings it reads besides those of the list
  LogId log;                     // the run's log
  std::string_view startButton;  // the window's start button, whose caption shows the progress
  ControlName requestTemplate;   // the URL template, "%ISBN%" standing for the ISBN
  // Looks up the identifiers of one satellite (`input`) and writes what it finds to the
  // ".NameBook"; true when something was found. A download that failed leaves its reason in the page.
  bool (*findNameBook)(CataloguePage& page, const std::string& inputPath, const std::string& nameBookPath);
  CatalogueView view;
  std::string_view input = kIsbnExt;  // the satellite of the identifiers it asks for
  // Makes that satellite for a book that lacks it from the satellites it has; true when it is
  // there afterwards. Null: a book without it is passed over.
  bool (*makeInput)(const std::string& bookPath) = nullptr;
};

inline constexpr Catalogue kCatalogues[] = {
    {"lookup-library",
     "look titles up in the library catalogue",
     "EditScript",
     LogId::MemoScriptLog,
     "ButtonStartScript",
     "EditScript",
     FindNameBookScript,
     {"TabSheet10",
      TrLater("aleph.rsl.ru"),  // the tab's caption, said in English as what it is
      "",
      "TabSheet4",
      kScriptInfoText,
      "STextInfo",
      {{{"EditScript", TrLater("Ссылка на скрип который возвращает Html  с названием книги"), true}}},
      TrLater("Ход выполнения поиска с использованием Script-а"),
      "",
      "",
      "Start Script",
      "ButtonStopScript",
      "Stop Script"}},
    {"lookup-union",
     "look titles up in the union catalogue",
     "EditUrlSigla SpinEditCountDSigla SpinEditWaitSigla",
     LogId::MemoLogSigla,
     "ButtonStartSigla",
     "EditUrlSigla",
     FindNameBookUnion,
     {"TabSheet11",
      TrLater("sigla.ru"),
      "",
      "TabSheet10",
      "",
      "",
      {{{"EditUrlSigla", "UrlSigla", true},
        {"SpinEditCountDSigla", TrLater("Кол.повторных загр.")},
        {"SpinEditWaitSigla", TrLater("Интервал между пов. загр. (сек.)")}}},
      "",
      kSiglaHelpText,
      "MemoHelpSigla",
      "Start Sigla",
      "Button2",
      "Stop Sigla"}},
    {"lookup-openlibrary",
     "look titles up in Open Library (its JSON books API, one ISBN at a time)",
     "EditUrlOpenLibrary SpinEditWaitOpenLibrary",
     LogId::MemoOpenLibraryLookupLog,
     "ButtonStartOpenLibraryLookup",
     "EditUrlOpenLibrary",
     FindNameBookOpenLibrary,
     {"",
      TrLater(" Поиск названий в Open Library онлайн (книги с ISBN, но без названия) "),
      "TabSheetOpenLibrary",
      "",
      "",
      "",
      {{{"EditUrlOpenLibrary", TrLater("Адрес")},
        {"SpinEditWaitOpenLibrary", TrLater("Пауза между запросами (сек.)")}}},
      "",
      "",
      "",
      "Start Open Library",
      "ButtonStopOpenLibraryLookup",
      "Stop"}},
    {"lookup-doi",
     "look papers up: DOIs in Crossref, arXiv identifiers in arXiv (.DOI; made from .txt and .info when missing)",
     "EditUrlCrossref EditMailtoCrossref EditUrlArxiv SpinEditWaitArxiv",
     LogId::MemoDoiLog,
     "ButtonStartDoi",
     "EditUrlCrossref",
     FindNameBookPaper,
     {"TabSheetDoi",
      "DOI",
      "",
      "",
      kDoiInfoText,
      "",
      {{{"EditUrlCrossref", "Crossref (DOI)"},
        {"EditMailtoCrossref", TrLater("Адрес e-mail для Crossref (mailto)")},
        {"EditUrlArxiv", "arXiv"},
        {"SpinEditWaitArxiv", TrLater("Пауза между запросами к arXiv (сек.)")}}},
      TrLater("Ход поиска статей по DOI и arXiv"),
      "",
      "",
      "Start DOI",
      "ButtonStopDoi",
      "Stop"},
     kDoiExt,
     PaperIdsFromSatellites},
};

// The row of a command ("lookup-library"), or of a start button ("ButtonStartScript"); null
// when no row has it.
constexpr const Catalogue* FindCatalogue(std::string_view commandOrButton) {
  for (const Catalogue& c : kCatalogues) {
    if (c.command == commandOrButton || c.startButton == commandOrButton) return &c;
  }
  return nullptr;
}

// The run of one catalogue. False when the book folder is missing or the template empty (the
// logs and the status say so), or when any download failed.
bool RunCatalogueLookup(Engine& engine, const Catalogue& catalogue, bool rebuildList = true);

// "Start Script": the library catalogue of EditScript; log MemoScriptLog.
inline bool RunScriptLookup(Engine& engine, bool rebuildList = true) {
  return RunCatalogueLookup(engine, *FindCatalogue("lookup-library"), rebuildList);
}
// "Start Sigla": the union catalogue of EditUrlSigla; log MemoLogSigla.
inline bool RunUnionLookup(Engine& engine, bool rebuildList = true) {
  return RunCatalogueLookup(engine, *FindCatalogue("lookup-union"), rebuildList);
}

}  // namespace ambrel
