#pragma once
// How the window shows each online catalogue of kCatalogues: a page of its own, or a group at the
// foot of another page, with its note, fields, log, help and Start and Stop. The core's rows say
// what a catalogue does; these say how the window lays it out, one row a catalogue by its command.

#include <array>
#include <string_view>

#include "batch/catalogue_runs.h"
#include "lookup/catalogues.h"
#include "lookup/paper_catalogues.h"
#include "shell/messages.h"

// A field of a catalogue's page: a line edit, or a spin box when its control's name starts with
// "Spin"; `grouped`, in a group box of its own captioned `caption` instead of a row of the page's form.
struct CatalogueField {
  std::string_view control;
  std::string_view caption;
  bool grouped = false;
};

// A page of its own (`sheet`, captioned `tab`, its tab after that of the page `after`, or last),
// or, with `host`, a group captioned `tab` at the foot of the page `host`. A page, top to bottom:
// the note (in a label named `noteName`), the fields, the log (the memo `logName`, in a group
// captioned `logCaption`, or with a help text beside it, in a memo named `helpName`), then Start
// (`startButton`, whose caption counts the books while it runs) and Stop. A group: its
// fields with Start and Stop in one row, its log.
struct CatalogueView {
  std::string_view command;  // the catalogue's row of kCatalogues
  std::string_view sheet{}, tab{}, host{}, after{};
  std::string_view note{}, noteName{};
  std::array<CatalogueField, 4> fields{};
  std::string_view logCaption{};
  std::string_view help{}, helpName{};
  std::string_view logName{};
  std::string_view startButton{}, startCaption{}, stopButton{}, stopCaption{};
};

inline constexpr CatalogueView kCatalogueViews[] = {
    {.command = "lookup-library",
     .sheet = "TabSheet10",
     .tab = ambrel::TrLater("aleph.rsl.ru"),  // the tab's caption, said in English as what it is
     .after = "TabSheet4",
     .note = ambrel::kScriptInfoText,
     .noteName = "STextInfo",
     .fields = {{{"EditScript", ambrel::TrLater("Ссылка на скрип который возвращает Html  с названием книги"), true}}},
     .logCaption = ambrel::TrLater("Ход выполнения поиска с использованием Script-а"),
     .logName = "MemoScriptLog",
     .startButton = "ButtonStartScript",
     .startCaption = "Start Script",
     .stopButton = "ButtonStopScript",
     .stopCaption = "Stop Script"},
    {.command = "lookup-union",
     .sheet = "TabSheet11",
     .tab = ambrel::TrLater("sigla.ru"),
     .after = "TabSheet10",
     .fields = {{{"EditUrlSigla", "UrlSigla", true},
                 {"SpinEditCountDSigla", ambrel::TrLater("Кол.повторных загр.")},
                 {"SpinEditWaitSigla", ambrel::TrLater("Интервал между пов. загр. (сек.)")}}},
     .help = ambrel::kSiglaHelpText,
     .helpName = "MemoHelpSigla",
     .logName = "MemoLogSigla",
     .startButton = "ButtonStartSigla",
     .startCaption = "Start Sigla",
     .stopButton = "Button2",
     .stopCaption = "Stop Sigla"},
    {.command = "lookup-openlibrary",
     .tab = ambrel::TrLater(" Поиск названий в Open Library онлайн (книги с ISBN, но без названия) "),
     .host = "TabSheetOpenLibrary",
     .fields = {{{"EditUrlOpenLibrary", ambrel::TrLater("Адрес")},
                 {"SpinEditWaitOpenLibrary", ambrel::TrLater("Пауза между запросами (сек.)")}}},
     .logName = "MemoOpenLibraryLookupLog",
     .startButton = "ButtonStartOpenLibraryLookup",
     .startCaption = "Start Open Library",
     .stopButton = "ButtonStopOpenLibraryLookup",
     .stopCaption = "Stop"},
    {.command = "lookup-doi",
     .sheet = "TabSheetDoi",
     .tab = "DOI",
     .note = ambrel::kDoiInfoText,
     .fields = {{{"EditUrlCrossref", "Crossref (DOI)"},
                 {"EditMailtoCrossref", ambrel::TrLater("Адрес e-mail для Crossref (mailto)")},
                 {"EditUrlArxiv", "arXiv"},
                 {"SpinEditWaitArxiv", ambrel::TrLater("Пауза между запросами к arXiv (сек.)")}}},
     .logCaption = ambrel::TrLater("Ход поиска статей по DOI и arXiv"),
     .logName = "MemoDoiLog",
     .startButton = "ButtonStartDoi",
     .startCaption = "Start DOI",
     .stopButton = "ButtonStopDoi",
     .stopCaption = "Stop"},
};

// The view of a catalogue; every row of kCatalogues has one (checked as the program is built).
constexpr const CatalogueView& ViewOf(const ambrel::Catalogue& catalogue) {
  for (const CatalogueView& v : kCatalogueViews) {
    if (v.command == catalogue.command) return v;
  }
  return kCatalogueViews[0];  // unreachable: see the check below
}

constexpr bool EveryCatalogueHasAView() {
  for (const ambrel::Catalogue& c : ambrel::kCatalogues) {
    bool found = false;
    for (const CatalogueView& v : kCatalogueViews) found = found || v.command == c.command;
    if (!found) return false;
  }
  return std::size(kCatalogueViews) == std::size(ambrel::kCatalogues);
}
static_assert(EveryCatalogueHasAView(), "a catalogue without its view, or a view without its catalogue");
