#include "cli/cli.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>

#include "basebuild/library_csv.h"
#include "basebuild/open_library.h"
#include "basebuild/store_xml.h"
#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/book_results.h"
#include "batch/catalogue_runs.h"
#include "batch/duplicates.h"
#include "batch/references.h"
#include "batch/refind.h"
#include "batch/rename_run.h"
#include "batch/review.h"
#include "batch/title_by_text.h"
#include "batch/work_list.h"
#include "cli/cli_hooks.h"
#include "extract/tool_runner.h"
#include "lookup/mysql_catalogue.h"
#include "lookup/title_index.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "satellites/error_flag.h"
#include "satellites/move_found.h"
#include "satellites/satellite_visibility.h"
#include "shell/book_outcome.h"
#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/program_folder.h"
#include "shell/progress.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

// A word of the command line that cannot be used (status 2). A UsageError the engine throws while
// a command works (a port in the settings that is no number, say) is a failure of the run (status 1).
struct CommandLineError : UsageError {
  using UsageError::UsageError;
};

constexpr std::string_view kOptions =
    "usage: ambrel-cli [OPTIONS] COMMAND [ARGS] [FOLDER]   (ambrel-cli help COMMAND: one command in full)\n"
    "options:\n"
    "  --home DIR       program folder (settings, outcomes, undo journals, work folders); default:\n"
    "                   AMBREL_HOME, else the program's own folder when it holds an ops.txt (a\n"
    "                   portable install), else ~/.local/share/ambrel; repeated for report and\n"
    "                   save-list: the outcomes of every part of a collection\n"
    "  --set Key=Value  a setting as in ops.txt or ops2.txt, e.g. --set EditDir.Text=/books (repeatable)\n"
    "  --list FILE      work on the books of a list file (.LFs) instead of listing EditDir\n"
    "  --filter MODE    narrow the work list by filter mode 1..12 first (repeatable): 1 .txt,\n"
    "                   2 .ISBN, 3 .NameBook, 4 .tth, 5 .ED2K present; 6-10 the same missing;\n"
    "                   11 .Error present, 12 .Error missing\n"
    "  --shard K/N      keep part K of N of the list (by a hash of each book's path in the book\n"
    "                   folder): N machines with K = 1..N share one collection\n"
    "  --quiet          no status or progress on standard error (errors still)\n"
    "  --log FILE       the work log into FILE (appended) instead of standard output\n"
    "  --verbose        the work log on standard output on a terminal too; without it a batch on\n"
    "                   a terminal shows one live line and keeps its log in ambrel-cli.log of the\n"
    "                   program folder\n";

// Ctrl+C and SIGTERM act like the Stop button. A second signal ends the program at once, and
// the tool running then with it (it runs in a process group of its own, which the terminal's
// Ctrl+C does not reach).
std::atomic<bool>* g_stopFlag = nullptr;
std::atomic<int> g_stopSignals{0};

extern "C" void OnStopSignal(int) {
  if (g_stopSignals.fetch_add(1) > 0 || !g_stopFlag) {
    KillRunningTools();
    _exit(kExitStopped);
  }
  g_stopFlag->store(true);
}

class StopSignals {
 public:
  explicit StopSignals(std::atomic<bool>& flag) {
    g_stopFlag = &flag;
    g_stopSignals = 0;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sa.sa_flags = 0;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    g_stopFlag = nullptr;
  }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

struct Options {
  bool quiet = false;
  std::vector<std::string> homes;  // --home, in order: the first is the program folder
  std::optional<std::string> list;
  std::vector<int> filters;  // --filter modes, in order
  std::vector<std::pair<std::string, std::string>> sets;
  std::optional<std::string> log;  // --log FILE
  bool verbose = false;            // --verbose: the log on standard output, on a terminal too
  std::string command;
  std::vector<std::string> commandArgs;
};

// Parses the options before the command; throws CommandLineError with the reason.
Options ParseArgs(const std::vector<std::string>& args) {
  Options o;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--home" || a == "--set" || a == "--list" || a == "--filter" || a == "--shard" || a == "--log") {
      if (i + 1 >= args.size()) throw CommandLineError(a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--home") {
        o.homes.push_back(v);
      } else if (a == "--log") {
        o.log = v;
      } else if (a == "--filter") {
        int mode = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), mode);
        if (ec != std::errc() || end != v.data() + v.size() || !FilterModeOf(mode))
          throw CommandLineError("--filter takes a mode from 1 to 12, not \"" + v + "\"");
        o.filters.push_back(mode);
      } else if (a == "--list") {
        o.list = v;
      } else if (a == "--shard") {
        int k = 0, n = 0;
        const auto slash = v.find('/');
        const char* end = v.data() + v.size();
        const bool parsed =
            slash != std::string::npos && std::from_chars(v.data(), v.data() + slash, k).ptr == v.data() + slash &&
            std::from_chars(v.data() + slash + 1, end, n).ptr == end && slash > 0 && slash + 1 < v.size();
        if (!parsed || n < 1 || n > 1000 || k < 1 || k > n)
          throw CommandLineError("--shard takes K/N with 1 <= K <= N <= 1000, not \"" + v + "\"");
        o.sets.emplace_back("SpinEditShardIndex.Value", std::to_string(k));
        o.sets.emplace_back("SpinEditShardCount.Value", std::to_string(n));
      } else {
        const auto eq = v.find('=');
        if (eq == std::string::npos) throw CommandLineError("--set takes Key=Value, not \"" + v + "\"");
        o.sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
      }
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--help" || a == "-h") {
      o.command = "help";  // after options, as "help"
      return o;
    } else if (a.starts_with("--")) {
      throw CommandLineError("unknown option " + a);
    } else {
      break;
    }
  }
  if (i >= args.size()) throw CommandLineError("no command given");
  o.command = args[i];
  o.commandArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  return o;
}

// --home names the program folder; without it the usual rules apply.
std::string ProgramFolderFor(const Options& options) {
  if (options.homes.empty()) return ResolveProgramFolder();
  const std::string& home = options.homes.front();
  if (MakeFolders(home) != 0) throw FileError(TrArgs("Не удалось создать папку программы %1", {home}));
  return WithTrailingSlash(home);
}

void PrintSettings(const Settings& settings, std::ostream& out) {
  for (const SettingDef& def : SettingsTable()) {
    std::string value = settings.valueText(def);
    if (def.control == "edtPassword" && !value.empty()) value = "********";
    out << def.key() << '=' << value << '\n';
  }
}

void PrintList(const Engine& engine, std::ostream& out) {
  for (const std::string& item : engine.workList()) out << item << '\n';
}

// Thrown when the book folder is missing: the line naming it is in the log and the status
// already, so nothing more is printed.
struct NoBookFolder : Error {
  NoBookFolder() : Error(std::string(Tr("нет папки с книгами"))) {}
};

// The work list of commands that walk it: a list file when --list names one, else EditDir;
// then narrowed by every --filter in turn.
void BuildWorkList(Engine& engine, const Options& options) {
  if (options.list) {
    if (!FileExists(*options.list)) throw FileError(TrArgs("Нет файла списка %1", {*options.list}));
    LoadFileList(engine, *options.list);
  } else if (!RebuildFileList(engine)) {
    throw NoBookFolder{};
  }
  for (int mode : options.filters) NarrowWorkList(engine, *FilterModeOf(mode));
}

void LoadBase(Engine& engine, TitleSources& sources) {
  const std::string& path = engine.settings().text("EditNBazaISBN");
  if (!LoadBaseFromSettings(engine, sources)) throw FileError(TrArgs("Нет файла базы ISBN \"%1\"", {path}));
}

std::string OneArgument(const Options& options) {
  if (options.commandArgs.size() != 1) throw CommandLineError(options.command + " takes one argument");
  return options.commandArgs[0];
}

// The outcome files report and save-list read: those of every --home when several are given (the
// program folders of the parts of one collection), else the program folder's own. A folder that
// is not there is an error: a typo would show its part's books as never worked on. (A folder
// without the file is a part none of whose books has finished yet.)
std::vector<std::string> OutcomeFiles(const Options& options) {
  std::vector<std::string> files;
  if (options.homes.size() < 2) return files;
  for (const std::string& home : options.homes) {
    if (std::error_code ec; !std::filesystem::is_directory(home, ec))
      throw FileError(TrArgs("Нет папки программы %1", {home}));
    files.push_back(WithTrailingSlash(home) + std::string(kOutcomeFileName));
  }
  return files;
}

// The words of report and save-list: --format (report only), --state, and the rest.
struct ReportArgs {
  ReportFormat format = ReportFormat::Tsv;
  std::optional<ReferenceFormat> references;  // --format bibtex, csljson or ris
  std::optional<BookState> state;
  std::vector<std::string> rest;
};

// What --format may say: the report's formats, or also the references'.
constexpr int kTableFormats = 1, kReportFormats = 2;

ReportArgs ParseReportArgs(const Options& options, int formats) {
  ReportArgs r;
  const auto& a = options.commandArgs;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] == "--format" && formats != 0) || a[i] == "--state") {
      if (i + 1 >= a.size()) throw CommandLineError(a[i] + " needs a value");
      const std::string& v = a[++i];
      if (a[i - 1] == "--state") {
        r.state = StateOfName(v);
        if (!r.state)
          throw CommandLineError("--state takes title, matched, isbn, no-isbn, failed, stopped, skipped or new, not \"" +
                                 v + "\"");
      } else if (v == "tsv" || v == "csv") {
        r.format = v == "csv" ? ReportFormat::Csv : ReportFormat::Tsv;
      } else if (formats == kReportFormats && (v == "bibtex" || v == "csljson" || v == "ris")) {
        r.references = v == "bibtex" ? ReferenceFormat::Bibtex : v == "csljson" ? ReferenceFormat::CslJson : ReferenceFormat::Ris;
      } else {
        throw CommandLineError(formats == kReportFormats ? "--format takes tsv, csv, bibtex, csljson or ris, not \"" + v + "\""
                                                         : "--format takes tsv or csv, not \"" + v + "\"");
      }
    } else if (a[i].starts_with("--")) {
      throw CommandLineError(options.command + ": unknown option " + a[i]);
    } else {
      r.rest.push_back(a[i]);
    }
  }
  return r;
}

// What a command works with.
struct CommandContext {
  Engine& engine;
  TitleSources& sources;
  CliHooks& hooks;
  const Options& options;
  std::ostream& out;
  std::ostream& err;
};

// Every command: its words, one line on what it does, the settings it reads (those of the work
// list first when it walks the list), and what it does (an exit status; an error that ends it is
// thrown). Help and dispatch read this one table; the catalogues' commands come from their own
// table (kCatalogues) and stand in it at the row of their `run`.
struct Command {
  std::string_view name, args, what, settings;
  bool walksList;
  int (*run)(CommandContext&);
  const Catalogue* catalogue = nullptr;
  std::string_view more = {};  // what `help COMMAND` says besides
};

constexpr std::string_view kListSettings = "EditDir EditExt CheckBoxSubDir SpinEditShardIndex SpinEditShardCount";

// The work list of the batch, re-finding and renaming, and the local base when it is set and
// MySQL is not in use. What the settings name is checked before anything is loaded: the base's
// file first, then the list is built (a book folder that is not there ends it), then `check`
// (the tools the listed books need); the base, which can take seconds to load, comes last, and
// not at all for an empty list.
void BuildListThenLoadBase(CommandContext& c, const std::function<void()>& check = {}) {
  const Settings& s = c.engine.settings();
  const bool base = !s.text("EditNBazaISBN").empty() && !TitleSources::UsesMySQL(s);
  if (base && !FileExists(s.text("EditNBazaISBN")))
    throw FileError(TrArgs("Нет файла базы ISBN \"%1\"", {s.text("EditNBazaISBN")}));
  BuildWorkList(c.engine, c.options);
  if (check) check();
  if (base && !c.engine.workList().empty()) LoadBase(c.engine, c.sources);
}

// A catalogue's run over the list as every list command builds it (EditDir, or --list, then
// every --filter).
int Lookup(CommandContext& c, const Catalogue& catalogue) {
  BuildWorkList(c.engine, c.options);
  return RunCatalogueLookup(c.engine, catalogue, false) ? kExitOk : kExitError;  // the log said why
}

// The row that stands for the catalogues' commands (never run itself).
int CatalogueCommands(CommandContext&) { return kExitError; }

constexpr Command kCommands[] = {
    {"settings", "", "print the effective settings (the password masked)", "", false,
     [](CommandContext& c) {
       PrintSettings(c.engine.settings(), c.out);
       return kExitOk;
     }},
    {"save-settings", "", "write the effective settings to ops.txt and ops2.txt (the password sealed)", "", false,
     [](CommandContext& c) {
       c.engine.SaveSettings();
       c.out << TrArgs("Настройки записаны: %1, %2", {c.engine.settingsPath(), c.engine.secondSettingsPath()}) << '\n';
       return kExitOk;
     }},
    {"list", "", "print the work list", "", true,
     [](CommandContext& c) {
       c.hooks.logToStandardError = true;  // the list alone on standard output
       BuildWorkList(c.engine, c.options);
       PrintList(c.engine, c.out);
       return kExitOk;
     }},
    {"filter", "MODE", "print the list narrowed by filter mode 0..12", "CBoxInFinds", true,
     [](CommandContext& c) {
       std::string error;
       if (!c.engine.settings().assign(*FindSetting("CBoxFFilter"), OneArgument(c.options), &error))
         throw CommandLineError(error);
       c.hooks.logToStandardError = true;  // the list alone on standard output
       BuildWorkList(c.engine, c.options);
       if (!ApplyFileFilter(c.engine)) throw NoBookFolder{};
       PrintList(c.engine, c.out);
       return kExitOk;
     }},
    {"save-list", "[--state STATE] FILE",
     "save the work list (only its books in that state) as a list file (.LFs appended when missing)", "", true,
     [](CommandContext& c) {
       const ReportArgs args = ParseReportArgs(c.options, 0);
       if (args.rest.size() != 1) throw CommandLineError("save-list takes one file");
       const std::string& file = args.rest[0];
       BuildWorkList(c.engine, c.options);
       const std::string saved =
           args.state ? SaveListFile(file, c.engine.settings().text("EditDir"),
                                     ItemsInState(c.engine, *args.state, OutcomeFiles(c.options)))
                      : SaveFileList(c.engine, file);
       if (saved.empty()) throw FileError(TrArgs("Не удалось записать список %1", {ListFileName(file)}));
       c.out << TrArgs("Список записан: %1", {saved}) << '\n';
       return kExitOk;
     }},
    {"report", "[--format tsv|csv|bibtex|csljson|ris] [--state STATE]",
     "one row a listed book: file, folder, pages, isbn, title, state (title, matched, isbn, no-isbn, "
     "failed, stopped, skipped, new), reason; or the titled books as references (BibTeX, CSL JSON, RIS)",
     "EditNBazaISBN CkBoxUseMySQL (and the MySQL settings, for references)", true,
     [](CommandContext& c) {
       const ReportArgs args = ParseReportArgs(c.options, kReportFormats);
       if (!args.rest.empty()) throw CommandLineError("report takes no file");
       c.hooks.logToStandardError = true;  // the rows alone on standard output
       if (args.references) {
         // The records of books titled by their ISBN come from the title source.
         DisconnectAtEnd disconnect(c.sources);
         BuildListThenLoadBase(c);
         const TitleLookup& titles = c.sources.OpenLookup(c.engine.settings());
         std::size_t untitled = 0;
         std::vector<Reference> refs = ListReferences(c.engine, &titles, untitled);
         if (args.state) {
           const auto outcomes = LatestOutcomes(c.engine, OutcomeFiles(c.options));
           std::erase_if(refs, [&](const Reference& r) { return BookStateNow(r.book, outcomes).state != *args.state; });
         }
         WriteReferences(refs, *args.references, c.out);
         c.err << TrArgs("Выгружено ссылок: %1, книг без названия (не выгружены): %2",
                         {std::to_string(refs.size()), std::to_string(untitled)})
               << '\n';
         return kExitOk;
       }
       BuildWorkList(c.engine, c.options);
       std::vector<BookResult> rows = ListResults(c.engine, OutcomeFiles(c.options));
       if (args.state) std::erase_if(rows, [&](const BookResult& r) { return r.state != *args.state; });
       WriteReport(rows, args.format, c.out);
       return kExitOk;
     }},
    {"duplicates", "[--format tsv|csv]",
     "the listed books that are the same file or the same edition, in groups: group, kind (file, edition), path, "
     "size, pages, state, title, keep (the copy the group keeps)",
     "", true,
     [](CommandContext& c) {
       const ReportArgs args = ParseReportArgs(c.options, kTableFormats);
       if (args.state || !args.rest.empty()) throw CommandLineError("duplicates takes only --format");
       c.hooks.logToStandardError = true;  // the table alone on standard output
       BuildWorkList(c.engine, c.options);
       const DuplicateScan scan = FindDuplicates(c.engine);
       if (scan.stopped) return kExitStopped;
       WriteDuplicates(scan, args.format, c.out);
       return kExitOk;
     },
     nullptr,
     "The copy a group keeps: a title before none, a text layer before OCR before nothing, then more\n"
     "pages, then the larger file, then the shorter path. move-duplicates moves the others aside.\n"},
    {"move-duplicates", "--to DIR [--dry-run]",
     "move every listed duplicate its group does not keep, with its satellites, into DIR under its path in the "
     "book folder; the journal is for undo-rename",
     "", true,
     [](CommandContext& c) {
       std::string to;
       bool dryRun = false;
       const auto& a = c.options.commandArgs;
       for (std::size_t i = 0; i < a.size(); ++i) {
         if (a[i] == "--dry-run") {
           dryRun = true;
         } else if (a[i] == "--to" && i + 1 < a.size()) {
           to = a[++i];
         } else {
           throw CommandLineError("move-duplicates takes --to DIR and --dry-run, not \"" + a[i] + "\"");
         }
       }
       if (to.empty()) throw CommandLineError("move-duplicates needs --to DIR");
       BuildWorkList(c.engine, c.options);
       const DuplicateScan scan = FindDuplicates(c.engine);
       if (scan.stopped) return kExitStopped;
       const DuplicateMoves moves = MoveDuplicates(c.engine, scan, to, dryRun);
       if (c.engine.StopFlag) return kExitStopped;
       return moves.failed > 0 ? kExitError : kExitOk;
     }},
    {"load-list", "FILE", "print the books of a list file", "", false,
     [](CommandContext& c) {
       const std::string file = OneArgument(c.options);
       if (!FileExists(file)) throw FileError(TrArgs("Нет файла списка %1", {file}));
       c.hooks.logToStandardError = true;  // the list alone on standard output
       LoadFileList(c.engine, file);
       PrintList(c.engine, c.out);
       return kExitOk;
     }},
    {"load-base", "", "load the local ISBN base and print its size", "EditNBazaISBN", false,
     [](CommandContext& c) {
       LoadBase(c.engine, c.sources);
       const LocalIsbnBase& base = c.sources.localBase();
       c.out << "records: " << base.recordCount() << ", keys: " << base.keyCount();
       if (base.unkeyedCount()) c.out << ", records without a key: " << base.unkeyedCount();
       c.out << '\n';
       return kExitOk;
     }},
    {"index-base", "",
     "build the title index of the local ISBN base (beside it: EditNBazaISBN.titles), or with CkBoxUseMySQL "
     "the FULLTEXT index of tRGB, for books without an ISBN",
     "EditNBazaISBN CkBoxUseMySQL (and the MySQL settings)", false,
     [](CommandContext& c) {
       if (!TitleSources::UsesMySQL(c.engine.settings()) && c.engine.settings().text("EditNBazaISBN").empty())
         throw CommandLineError("index-base: no base is set (EditNBazaISBN.Text)");
       const std::optional<std::string> done = BuildTitleIndexOfSource(c.engine);
       if (!done) {
         c.hooks.reportError(Tr("Индекс названий не построен: остановлено (прежний индекс оставлен как был)"));
         return kExitStopped;
       }
       c.out << *done << '\n';
       return kExitOk;
     }},
    {"match-titles", "",
     "titles for the listed books without one, by their title pages, descriptions and file names matched "
     "against the title index (from the satellites they have; no tool runs)",
     "EditNBazaISBN CkBoxUseMySQL (and the MySQL settings) RGroupSetFAtt", true,
     [](CommandContext& c) {
       BuildListThenLoadBase(c);
       (void)MatchTitlesOfList(c.engine, c.sources);
       return c.engine.StopFlag ? kExitStopped : kExitOk;
     }},
    {"candidates", "[--format tsv|csv]",
     "the titles matching by text found close but not sure, for the listed books without a title: file, "
     "folder, choice, score, title, why",
     "", true,
     [](CommandContext& c) {
       const ReportArgs args = ParseReportArgs(c.options, kTableFormats);
       if (args.state || !args.rest.empty()) throw CommandLineError("candidates takes only --format");
       c.hooks.logToStandardError = true;  // the table alone on standard output
       BuildWorkList(c.engine, c.options);
       WriteCandidates(ListCandidates(c.engine), args.format, c.out);
       return kExitOk;
     }},
    {"choose-title", "BOOK N",
     "give the book the title of its candidate N (see candidates), or with N 0 reject the title its text found; BOOK "
     "as named from here or in the book folder",
     "RGroupSetFAtt", false,
     [](CommandContext& c) {
       const auto& a = c.options.commandArgs;
       if (a.size() != 2) throw CommandLineError("choose-title takes a book and a number");
       std::size_t n = 0;
       const auto [end, ec] = std::from_chars(a[1].data(), a[1].data() + a[1].size(), n);
       if (ec != std::errc() || end != a[1].data() + a[1].size())
         throw CommandLineError("choose-title: N is a candidate's number (1, 2, ...) or 0, not \"" + a[1] + "\"");
       // The book as named from here, or else in the book folder.
       std::filesystem::path book = std::filesystem::absolute(a[0]);
       const std::string folder = c.engine.settings().text("EditDir");
       if (!std::filesystem::exists(book) && !folder.empty() && std::filesystem::path(a[0]).is_relative() &&
           std::filesystem::exists(std::filesystem::path(folder) / a[0]))
         book = std::filesystem::path(folder) / a[0];
       if (n == 0) {
         RejectMatchedTitle(c.engine, book.lexically_normal().string());
       } else {
         ChooseTitle(c.engine, book.lexically_normal().string(), n);
       }
       return kExitOk;
     }},
    {"batch", "",
     "text, ISBNs and titles of the listed books (the base loaded first when set); {own formats and} too "
     "with their masks: --set 'EditExt.Text={masks}'",
     "EditNBazaISBN CkBoxUseMySQL edtHostName EditPortMySQL edtDatabase edtUserName "
     "edtPassword EPathPdfToText EditCfgPdf EPathDjvuToText SpinEditStrBegin SpinEditStrEnd "
     "SditTimeWaitAndKill CBoxUseOCR CBoxUseOCRAll EditDirExchCuneiForm SpinEditScale "
     "SpinEditCompressionQuality SditTimeWaitOCR RGNameJPG RGroupSetFAtt CheckBoxFInfo CheckBoxFTxt "
     "CheckBoxFISBN CheckBoxFNameBook CheckBoxFTTH CheckBoxFED2K CheckBoxError SpinEditBooksAtOnce "
     "CBoxIsbnCheckDigit CBoxIsbnCrossLookup CBoxOcrDigitRepair CBoxOcrCleanup CBoxTitleFromBook CBoxTextInProcess "
     "CBoxTitleByText",
     true,
     [](CommandContext& c) {
       BookPipelines stages(c.engine);
       BuildListThenLoadBase(c, [&] { stages.CheckTools(c.engine.workList()); });
       // A run in which books failed says so in its status, as every command with a failure does.
       // (A stopped run ends with the stop's status all the same.)
       return RunBatch(c.engine, c.sources, stages) == 0 || c.engine.StopFlag ? kExitOk : kExitError;
     },
     nullptr,
     "A stopped run is resumed by skipping the books a run has finished (each has its .info, a stopped\n"
     "book none):  ambrel-cli --set CheckBoxFInfo.Checked=1 batch [FOLDER]\n"
     "After a crash, the book it cut short keeps its .Error flag: ambrel-cli --filter 11 batch [FOLDER]\n"
     "Everything again: every skip setting 0 (the default; ops.txt may keep one ticked in the window):\n"
     "  ambrel-cli --set CheckBoxFInfo.Checked=0 --set CheckBoxFTxt.Checked=0 --set CheckBoxFISBN.Checked=0 \\\n"
     "    --set CheckBoxFNameBook.Checked=0 --set CheckBoxFTTH.Checked=0 --set CheckBoxFED2K.Checked=0 \\\n"
     "    --set CheckBoxError.Checked=0 batch [FOLDER]\n"
     "The skip settings: a book is skipped when it has any satellite ticked (CheckBoxFInfo .info,\n"
     "CheckBoxFTxt .txt, CheckBoxFISBN .ISBN, CheckBoxFNameBook .NameBook, CheckBoxFTTH .tth,\n"
     "CheckBoxFED2K .ED2K, CheckBoxError .Error).\n"},
    {"hide", "", "hide the satellites of the listed books", "", true,
     [](CommandContext& c) {
       BuildWorkList(c.engine, c.options);
       SetSatellitesHiddenForList(c.engine, true);
       return kExitOk;
     }},
    {"show", "", "show the satellites of the listed books", "", true,
     [](CommandContext& c) {
       BuildWorkList(c.engine, c.options);
       SetSatellitesHiddenForList(c.engine, false);
       return kExitOk;
     }},
    {"delete-titles", "--yes", "delete the .NameBook satellites of the listed books", "RGroupSetFAtt", true,
     [](CommandContext& c) {
       if (c.options.commandArgs != std::vector<std::string>{"--yes"})
         throw CommandLineError("delete-titles deletes .NameBook satellites: confirm with --yes");
       BuildWorkList(c.engine, c.options);
       c.hooks.assumeYes = true;
       DeleteTitleSatellites(c.engine);
       return kExitOk;
     }},
    {"move-found", "", "move the listed books with their satellites to EditDirForFind", "EditDirForFind", true,
     [](CommandContext& c) {
       BuildWorkList(c.engine, c.options);
       return MoveFoundBooksAndRelist(c.engine) ? kExitOk : kExitError;
     }},
    {"rename", "[--template T] [--dry-run]",
     "rename the listed books that have a title by a template of %title% %author% %year% %publisher% "
     "%isbn% %namebook% (default EditRenameTemplate), each with its satellites; the journal is for undo-rename",
     "EditRenameTemplate EditNBazaISBN CkBoxUseMySQL (and the MySQL settings, for %title% %author% %year%)", true,
     [](CommandContext& c) {
       std::optional<std::string> tpl;
       bool dryRun = false;
       const auto& a = c.options.commandArgs;
       for (std::size_t i = 0; i < a.size(); ++i) {
         if (a[i] == "--dry-run") {
           dryRun = true;
         } else if (a[i] == "--template") {
           if (i + 1 >= a.size()) throw CommandLineError("--template needs a value");
           tpl = a[++i];
         } else {
           throw CommandLineError("rename takes --template T and --dry-run, not \"" + a[i] + "\"");
         }
       }
       if (!tpl) tpl = c.engine.settings().text("EditRenameTemplate");
       try {
         CheckRenameTemplate(*tpl);
       } catch (const UsageError& e) {
         throw CommandLineError(e.what());  // the template is a word of the command (or its setting)
       }
       DisconnectAtEnd disconnect(c.sources);
       const TitleLookup* titles = nullptr;
       if (TemplateNeedsSource(*tpl)) {
         BuildListThenLoadBase(c);
         titles = &c.sources.OpenLookup(c.engine.settings());
       } else {
         BuildWorkList(c.engine, c.options);
       }
       const RenameSummary done = RenameBooks(c.engine, titles, *tpl, dryRun);
       if (done.failed > 0) return kExitError;
       return done.stopped ? kExitStopped : kExitOk;
     }},
    {"undo-rename", "JOURNAL", "put the files a rename run renamed back where its journal says", "", false,
     [](CommandContext& c) {
       const UndoCount count = UndoRenames(c.engine, OneArgument(c.options));
       return count.refused > 0 ? kExitError : kExitOk;
     }},
    {"refind", "", "look the titles of the listed books with an .ISBN up again",
     "EditNBazaISBN CkBoxUseMySQL (and the MySQL settings) RGroupSetFAtt CBoxIsbnCrossLookup", true,
     [](CommandContext& c) {
       BuildListThenLoadBase(c);
       ReFindNameBooks(c.engine, c.sources);
       return kExitOk;
     }},
    {"", "", "", "", true, CatalogueCommands},
    {"test-mysql", "", TrLater("\"Тест MySQL\": sample rows and look-ups of tRGB"),
     "edtHostName EditPortMySQL edtDatabase edtUserName edtPassword (or AMBREL_MYSQL_PASSWORD)", false,
     [](CommandContext& c) {
       TestMySQL(c.engine, c.sources);
       return kExitOk;
     }},
    {"load-mysql", "FILE...", "load MySQL load rows into tRGB, made when missing",
     "edtHostName EditPortMySQL edtDatabase edtUserName edtPassword (or AMBREL_MYSQL_PASSWORD)", false,
     [](CommandContext& c) {
       if (c.options.commandArgs.empty()) throw CommandLineError("load-mysql takes one or more files");
       const LoadCount count = LoadMySqlRows(c.engine, c.options.commandArgs);
       c.out << "rows loaded: " << count.loaded << ", skipped: " << count.skipped << '\n';
       return kExitOk;
     }},
    {"convert-csv", "", "the library CSV export into the local base (appended)",
     "EditFileRGB EditFileRGBTxt CBoxWithISBNOnly CBoxRGBtoMySQL", false,
     [](CommandContext& c) {
       ConvertLibraryCsv(c.engine, c.engine.settings().text("EditFileRGB"), c.engine.settings().text("EditFileRGBTxt"));
       return kExitOk;
     }},
    {"convert-xml", "", "the store XML feed into the local base (replaced)",
     "EditFileOzon EditFileOzonTxt CBoxWithISBNOnlyOzon CkBoxOzonToMySQL CBoxNoBlank_name", false,
     [](CommandContext& c) {
       const Settings& s = c.engine.settings();
       // A missing feed: the log says so.
       return ConvertStoreXml(c.engine, s.text("EditFileOzon"), s.text("EditFileOzonTxt")) ? kExitOk : kExitError;
     }},
    {"convert-openlibrary", "", "the Open Library editions dump (and authors dump) into a UTF-8 local base",
     "EditFileOpenLibrary EditFileOpenLibraryAuthors EditFileOpenLibraryTxt CBoxWithISBNOnlyOpenLibrary "
     "CBoxAppendOpenLibrary",
     false,
     [](CommandContext& c) {
       const Settings& s = c.engine.settings();
       // A missing dump, a damaged one or Stop: the log says so, the base stays as it was.
       return ConvertOpenLibrary(c.engine, s.text("EditFileOpenLibrary"), s.text("EditFileOpenLibraryAuthors"),
                                 s.text("EditFileOpenLibraryTxt"))
                  ? kExitOk
                  : kExitError;
     }},
    {"flag", "show|set|clear", "the error flag of the last book the batch worked on", "", false,
     [](CommandContext& c) {
       const std::string action = OneArgument(c.options);
       const std::string book = LastBookPath(c.engine);
       if (action == "set") {
         if (!SetErrorFlag(book) && !book.empty() && FileExists(book))
           throw FileError(TrArgs("Не удалось установить флаг ошибки у %1", {book}));
       } else if (action == "clear") {
         ClearErrorFlag(book);
       } else if (action != "show") {
         throw CommandLineError("flag takes show, set or clear");
       }
       const std::string state = FlagState(book);
       c.out << book << '\n' << state << '\n';
       return state == Tr(kFlagNoBook) ? kExitError : kExitOk;
     }},
};

// Every command in the order of the help: the table, the catalogues at their row.
const std::vector<Command>& Commands() {
  static const std::vector<Command> all = [] {
    std::vector<Command> rows;
    for (const Command& c : kCommands) {
      if (c.run != CatalogueCommands) {
        rows.push_back(c);
        continue;
      }
      for (const Catalogue& catalogue : kCatalogues)
        rows.push_back({catalogue.command, "", catalogue.what, catalogue.settings, true, nullptr, &catalogue});
    }
    return rows;
  }();
  return all;
}

const Command* FindCommand(std::string_view name) {
  for (const Command& c : Commands()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string Usage() {
  std::string text(kOptions);
  text += "commands:\n";
  for (const Command& c : Commands()) {
    std::string words = std::string(c.name) + (c.args.empty() ? "" : " " + std::string(c.args));
    words.resize(std::max<std::size_t>(words.size() + 1, 22), ' ');
    text += "  " + words + WithFormatLists(Tr(c.what), " and ") + "\n";
  }
  return text;
}

// One command in full; empty for an unknown one.
std::string CommandUsage(std::string_view name) {
  const Command* c = FindCommand(name);
  if (!c) return {};
  std::string text = "ambrel-cli [OPTIONS] " + std::string(c->name) +
                     (c->args.empty() ? "" : " " + std::string(c->args)) + (c->walksList ? " [FOLDER]" : "") + "\n  " +
                     WithFormatLists(Tr(c->what), " and ") + "\n";
  std::string settings(c->walksList ? kListSettings : "");
  if (!c->settings.empty()) settings += (settings.empty() ? "" : " ") + std::string(c->settings);
  if (!settings.empty()) text += "settings it reads: " + settings + "\n";
  if (c->walksList) text += "FOLDER after the command: the book folder for this run (EditDir.Text)\n";
  text += c->more;
  return text;
}

// What a command's words in its help (Command::args) allow: its options, those followed by a
// value word in the same brackets taking one ("[--state STATE]"), and how many plain words it
// takes (-1: one or more, "FILE...").
struct CommandWords {
  std::vector<std::pair<std::string, bool>> options;  // the option, whether it takes a value
  int plain = 0;
};

CommandWords WordsOf(std::string_view args) {
  const std::vector<std::string> tokens = SplitOnBlanks(args);
  CommandWords w;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    std::string t = tokens[i];
    const bool closes = t.ends_with(']');
    std::erase(t, '[');
    std::erase(t, ']');
    if (t.starts_with("--")) {
      const bool value = !closes && i + 1 < tokens.size() && !tokens[i + 1].starts_with('[') &&
                         !tokens[i + 1].starts_with("--");
      w.options.emplace_back(t, value);
      if (value) ++i;
    } else {
      w.plain = t.ends_with("...") ? -1 : w.plain + 1;
    }
  }
  return w;
}

// Checks the words after a command against its help and takes a list command's book folder off
// them: one plain word beyond the command's own, which stands for EditDir.Text this run. Throws
// CommandLineError for an option the command does not know, one without its value, or a word too many.
std::optional<std::string> TakeFolder(const Command& command, std::vector<std::string>& words) {
  const CommandWords allowed = WordsOf(command.args);
  std::vector<std::size_t> plain;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!words[i].starts_with("--")) {
      plain.push_back(i);
      continue;
    }
    const auto known = std::find_if(allowed.options.begin(), allowed.options.end(),
                                    [&](const auto& o) { return o.first == words[i]; });
    if (known == allowed.options.end()) throw CommandLineError(std::string(command.name) + ": unknown option " + words[i]);
    if (known->second && ++i >= words.size()) throw CommandLineError(words[i - 1] + " needs a value");
  }
  if (allowed.plain < 0) return std::nullopt;
  const std::size_t own = static_cast<std::size_t>(allowed.plain);
  if (plain.size() <= own) return std::nullopt;
  // The commands over the list, and choose-title for the book folder its candidates belong to.
  const bool folderAfter = command.walksList || command.name == "choose-title";
  const std::size_t most = own + (folderAfter ? 1 : 0);
  if (plain.size() > most) {
    std::string what = own == 0 ? "" : std::string(command.args);
    if (folderAfter) what += own == 0 ? "at most a book folder" : " and at most a book folder";
    throw CommandLineError(std::string(command.name) + " takes " + (what.empty() ? "no argument" : what) + ", not \"" +
                     words[plain[most]] + "\"");
  }
  std::string folder = words[plain.back()];
  words.erase(words.begin() + static_cast<std::ptrdiff_t>(plain.back()));
  return folder;
}

// A book folder given after a list command, as EditDir.Text: absolute, so that the books' paths
// in the outcome file and the lists do not hang on the folder the command was started in.
void SetBookFolder(Engine& engine, const Options& options, const std::string& folder) {
  if (options.list) throw CommandLineError("a book folder and --list " + *options.list + ": give one of them");
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(folder, ec);
  if (ec) path = folder;
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  engine.settings().setText("EditDir", text);
}

int RunCommand(Engine& engine, TitleSources& sources, CliHooks& hooks, Options options, std::ostream& out,
               std::ostream& err) {
  const Command* command = FindCommand(options.command);
  if (!command) throw CommandLineError("unknown command " + options.command);
  if (const auto folder = TakeFolder(*command, options.commandArgs)) SetBookFolder(engine, options, *folder);
  if (options.homes.size() > 1 && command->name != "report" && command->name != "save-list")
    throw CommandLineError("--home given " + std::to_string(options.homes.size()) +
                     " times: only report and save-list read several program folders");
  CommandContext context{engine, sources, hooks, options, out, err};
  return command->catalogue ? Lookup(context, *command->catalogue) : command->run(context);
}

// The help's language: RGroupLanguage as --set gives it, else as the settings of the program
// folder keep it. The help makes no program folder and writes nothing.
Language HelpLanguage(const Options& options, UiHooks& hooks) {
  int item = 0;
  const std::string folder = options.homes.empty() ? ExistingProgramFolder() : WithTrailingSlash(options.homes.front());
  if (!folder.empty()) {
    Engine saved(folder, hooks);
    saved.LoadSettings();  // what is missing or unreadable keeps its default
    item = saved.settings().number("RGroupLanguage");
  }
  for (const auto& [key, value] : options.sets) {
    if (key == "RGroupLanguage.ItemIndex") item = std::atoi(value.c_str());
  }
  return LanguageOfSetting(item, getenv("LANG"),  // NOLINT(concurrency-mt-unsafe): no thread of ours runs yet
                           getenv("LANGUAGE"));   // NOLINT(concurrency-mt-unsafe): as above
}

// The line after a usage mistake's reason: where the whole story is.
std::string HelpHint(const std::string& command) {
  return FindCommand(command) ? " (ambrel-cli help " + command + ": the command in full)"
                              : " (ambrel-cli help: every option and command)";
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool statusIsTerminal,
           bool outIsTerminal) {
  Options options;
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    options.command = "help";
    if (args.size() == 2 && args[0] == "help") options.commandArgs.push_back(args[1]);
  } else {
    try {
      options = ParseArgs(args);
    } catch (const CommandLineError& e) {
      err << "ambrel-cli: " << e.what() << HelpHint(options.command) << '\n';
      return kExitUsage;
    }
  }
  // The help, first or after options: in the language they or the saved settings choose.
  if (options.command == "help" && options.commandArgs.size() <= 1) {
    CliHooks hooks(out, err, statusIsTerminal);
    SetLanguage(HelpLanguage(options, hooks));
    const std::string text = options.commandArgs.empty() ? Usage() : CommandUsage(options.commandArgs[0]);
    SetLanguage(Language::Russian);
    if (text.empty()) {
      err << "ambrel-cli: unknown command " << options.commandArgs[0] << HelpHint({}) << '\n';
      return kExitUsage;
    }
    out << text;
    return kExitOk;
  }

  CliHooks hooks(out, err, statusIsTerminal);
  hooks.quiet = options.quiet;
  TitleSources sources;
  try {
    Engine engine(ProgramFolderFor(options), hooks);
    StopSignals signals(engine.StopFlag);
    engine.LoadSettings();
    // The MySQL password from the environment, so that it never stands in the process list;
    // taken out of it at once, so that no tool, renderer or worker started later inherits it.
    if (const char* password = getenv("AMBREL_MYSQL_PASSWORD")) {
      engine.settings().setText("edtPassword", password);
      unsetenv("AMBREL_MYSQL_PASSWORD");  // NOLINT(concurrency-mt-unsafe): no thread of ours runs yet
    }
    // The language first, so that what the other settings say of their values is in it.
    const auto assign = [&](const std::string& key, const std::string& value) {
      const SettingDef* def = FindSettingByKey(key);
      if (!def) throw CommandLineError("unknown setting " + key);
      std::string error;
      if (!engine.settings().assign(*def, value, &error)) throw CommandLineError(error);
    };
    const auto speak = [&] {
      SetLanguage(LanguageOfSetting(engine.settings().number("RGroupLanguage"),
                                    getenv("LANG"),        // NOLINT(concurrency-mt-unsafe): no thread of ours runs yet
                                    getenv("LANGUAGE")));  // NOLINT(concurrency-mt-unsafe): as above
    };
    for (const auto& [key, value] : options.sets) {
      if (key == "RGroupLanguage.ItemIndex") assign(key, value);
    }
    speak();
    for (const auto& [key, value] : options.sets) {
      if (key != "RGroupLanguage.ItemIndex") assign(key, value);
    }

    // A batch on a terminal: one live line, the log in its file (a flood of thousands of books'
    // lines says nothing of the progress); in a pipe, a file or a job the log stays on standard output.
    if (options.log) {
      hooks.logFile = *options.log;
    } else if (outIsTerminal && statusIsTerminal && !options.verbose && !options.quiet && options.command == "batch") {
      hooks.logFile = engine.programFile("ambrel-cli.log");
    }
    if (!hooks.logFile.empty() && statusIsTerminal && !options.quiet)
      err << TrArgs("Журнал работы: %1 (--verbose: на экран)", {hooks.logFile}) << '\n';
    int status;
    try {
      status = RunCommand(engine, sources, hooks, options, out, err);
    } catch (const NoBookFolder&) {
      return kExitError;
    }
    if (status != kExitOk) return status;
    out.flush();
    return engine.StopFlag ? kExitStopped : kExitOk;
  } catch (const CommandLineError& e) {
    hooks.reportError(std::string("ambrel-cli: ") + e.what() + HelpHint(options.command));
    return kExitUsage;
  } catch (const UsageError& e) {
    hooks.reportError(std::string("ambrel-cli: ") + e.what());
    return kExitError;
  } catch (const std::exception& e) {
    hooks.reportError(e.what());
    return kExitError;
  }
}

}  // namespace ambrel
