#include "cli/cli.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <exception>
#include <optional>

#include "basebuild/library_csv.h"
#include "basebuild/store_xml.h"
#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/catalogue_runs.h"
#include "batch/refind.h"
#include "batch/work_list.h"
#include "extract/tool_runner.h"
#include "lookup/mysql_catalogue.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "satellites/error_flag.h"
#include "satellites/move_found.h"
#include "satellites/satellite_visibility.h"
#include "shell/engine.h"
#include "shell/progress.h"
#include "shell/program_folder.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

constexpr std::string_view kOptions =
    "usage: ambrel-cli [OPTIONS] COMMAND [ARGS]     (ambrel-cli help COMMAND: one command in full)\n"
    "options:\n"
    "  --home DIR       program folder (settings file, work folders); default: AMBREL_HOME, the\n"
    "                   program's folder when writable, else ~/.local/share/ambrel\n"
    "  --set Key=Value  a setting as in ops.txt or ops2.txt, e.g. --set EditDir.Text=/books (repeatable)\n"
    "  --list FILE      work on the books of a list file (.LFs) instead of listing EditDir\n"
    "  --filter MODE    narrow the work list by filter mode 1..12 first (repeatable): 1 .txt,\n"
    "                   2 .ISBN, 3 .NameBook, 4 .tth, 5 .ED2K present; 6-10 the same missing;\n"
    "                   11 .Error present, 12 .Error missing\n"
    "  --quiet          no status or progress on standard error (errors still)\n";

// Every command: its words, one line on what it does, and the settings it reads.
struct CommandHelp {
  std::string_view name, args, what, settings;
};
constexpr CommandHelp kCommands[] = {
    {"settings", "", "print the effective settings (the password masked)", ""},
    {"save-settings", "", "write the effective settings to ops.txt and ops2.txt (the password sealed)", ""},
    {"list", "", "print the work list", "EditDir EditExt CheckBoxSubDir"},
    {"filter", "MODE", "print the list narrowed by filter mode 0..12",
     "EditDir EditExt CheckBoxSubDir CBoxInFinds"},
    {"save-list", "FILE", "save the work list as a list file (.LFs appended when missing)", "EditDir EditExt CheckBoxSubDir"},
    {"load-list", "FILE", "print the books of a list file", ""},
    {"load-base", "", "load the local ISBN base and print its size", "EditNBazaISBN"},
    {"batch", "", "text, ISBNs and titles of the listed books (the base loaded first when set)",
     "EditDir EditExt CheckBoxSubDir EditNBazaISBN CkBoxUseMySQL edtHostName EditPortMySQL edtDatabase edtUserName "
     "edtPassword EPathPdfToText EditCfgPdf EPathDjvuToText SpinEditStrBegin SpinEditStrEnd "
     "SditTimeWaitAndKill CBoxUseOCR CBoxUseOCRAll EditDirExchCuneiForm SpinEditScale "
     "SpinEditCompressionQuality SditTimeWaitOCR RGNameJPG RGroupSetFAtt CheckBoxFInfo CheckBoxFTxt "
     "CheckBoxFISBN CheckBoxFNameBook CheckBoxFTTH CheckBoxFED2K CheckBoxError SpinEditBooksAtOnce "
     "CBoxIsbnCheckDigit CBoxIsbnCrossLookup CBoxOcrDigitRepair"},
    {"hide", "", "hide the satellites of the listed books", "EditDir EditExt CheckBoxSubDir"},
    {"show", "", "show the satellites of the listed books", "EditDir EditExt CheckBoxSubDir"},
    {"delete-titles", "--yes", "delete the .NameBook satellites of the listed books", "EditDir EditExt CheckBoxSubDir RGroupSetFAtt"},
    {"move-found", "", "move the listed books with their satellites to EditDirForFind",
     "EditDir EditExt CheckBoxSubDir EditDirForFind"},
    {"refind", "", "look the titles of the listed books with an .ISBN up again",
     "EditDir EditExt CheckBoxSubDir EditNBazaISBN CkBoxUseMySQL (and the MySQL settings) RGroupSetFAtt CBoxIsbnCrossLookup"},
    {"lookup-library", "", "look titles up in the library catalogue", "EditDir EditExt CheckBoxSubDir EditScript"},
    {"lookup-union", "", "look titles up in the union catalogue",
     "EditDir EditExt CheckBoxSubDir EditUrlSigla SpinEditCountDSigla SpinEditWaitSigla"},
    {"test-mysql", "", "\"Тест MySQL\": sample rows and look-ups of tRGB",
     "edtHostName EditPortMySQL edtDatabase edtUserName edtPassword (or AMBREL_MYSQL_PASSWORD)"},
    {"load-mysql", "FILE...", "load MySQL load rows into tRGB, made when missing",
     "edtHostName EditPortMySQL edtDatabase edtUserName edtPassword (or AMBREL_MYSQL_PASSWORD)"},
    {"convert-csv", "", "the library CSV export into the local base (appended)",
     "EditFileRGB EditFileRGBTxt CBoxWithISBNOnly CBoxRGBtoMySQL"},
    {"convert-xml", "", "the store XML feed into the local base (replaced)",
     "EditFileOzon EditFileOzonTxt CBoxWithISBNOnlyOzon CkBoxOzonToMySQL CBoxNoBlank_name"},
    {"flag", "show|set|clear", "the error flag of the last book the batch worked on", ""},
};

std::string Usage() {
  std::string text(kOptions);
  text += "commands:\n";
  for (const CommandHelp& c : kCommands) {
    std::string words = std::string(c.name) + (c.args.empty() ? "" : " " + std::string(c.args));
    words.resize(std::max<std::size_t>(words.size() + 1, 22), ' ');
    text += "  " + words + std::string(c.what) + "\n";
  }
  return text;
}

// One command in full; empty for an unknown one.
std::string CommandUsage(std::string_view name) {
  for (const CommandHelp& c : kCommands) {
    if (c.name != name) continue;
    std::string text = "ambrel-cli [OPTIONS] " + std::string(c.name) + (c.args.empty() ? "" : " " + std::string(c.args)) +
                       "\n  " + std::string(c.what) + "\n";
    if (!c.settings.empty()) text += "settings it reads: " + std::string(c.settings) + "\n";
    return text;
  }
  return {};
}

class CliHooks : public UiHooks {
 public:
  CliHooks(std::ostream& out, std::ostream& err, bool terminal) : out_(out), err_(err), terminal_(terminal) {}
  ~CliHooks() override {
    endStatusLine();
    flushHeldBack();
  }

  // Status and progress: one line rewritten in place on a terminal, else plain lines no more
  // than once a second (a line held back is printed before anything else is, so the last word
  // of a step is never lost); nothing with --quiet.
  bool quiet = false;

  void appendLog(LogId, std::string_view line) override {
    endStatusLine();
    flushHeldBack();
    out_ << line << '\n';
    out_.flush();
  }
  void clearLog(LogId) override {}
  void showStatus(std::string_view text) override {
    if (quiet) return;
    if (terminal_) {
      err_ << "\r\033[K" << text;
      statusOpen_ = true;
    } else {
      const auto now = std::chrono::steady_clock::now();
      if (now - lastLine_ < std::chrono::seconds(1)) {
        heldBack_ = text;
        return;
      }
      lastLine_ = now;
      heldBack_.clear();
      err_ << text << '\n';
    }
    err_.flush();
  }
  void showProgress(const Progress& p) override {
    std::string line = std::to_string(p.done) + "/" + std::to_string(p.total);
    if (p.total > 0) line += " (" + std::to_string(p.done * 100 / p.total) + "%)";
    if (!p.current.empty()) line += " " + std::string(p.current);
    if (p.secondsLeft >= 0) line += ", осталось " + DurationText(p.secondsLeft);
    showStatus(line);
  }
  void endProgress() override {
    flushHeldBack();
    endStatusLine();
  }
  // In the log on standard output, and on standard error.
  void showSummary(LogId log, std::string_view text) override {
    appendLog(log, text);
    if (quiet) return;
    err_ << text << '\n';
    err_.flush();
  }
  // Progress shown in labels (LabelLog, LabelRGBInfo, ...) is status here.
  void setCaption(std::string_view, std::string_view text) override { showStatus(text); }
  // Nobody can untick "Пауза" here: a stop request releases it, so the stop can take its course.
  void processEvents() override {
    if (engine && engine->StopFlag && engine->settings().checked("CBoxWaitIfPause"))
      engine->settings().setChecked("CBoxWaitIfPause", false);
  }
  void beep() override {}
  // The command line has no one to ask: a question is answered by --yes on the command.
  bool askYesNo(std::string_view) override { return assumeYes; }
  void reportError(std::string_view message) override {
    endStatusLine();
    flushHeldBack();
    err_ << message << '\n';
  }
  void workListChanged() override {}

  bool assumeYes = false;
  Engine* engine = nullptr;

 private:
  void endStatusLine() {
    if (statusOpen_) err_ << '\n';
    statusOpen_ = false;
  }
  void flushHeldBack() {
    if (heldBack_.empty()) return;
    err_ << heldBack_ << '\n';
    heldBack_.clear();
    lastLine_ = std::chrono::steady_clock::now();
  }
  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  bool statusOpen_ = false;
  std::chrono::steady_clock::time_point lastLine_{};
  std::string heldBack_;
};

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
  std::optional<std::string> home;
  std::optional<std::string> list;
  std::vector<int> filters;  // --filter modes, in order
  std::vector<std::pair<std::string, std::string>> sets;
  std::string command;
  std::vector<std::string> commandArgs;
};

// Parses the options before the command; throws std::invalid_argument with the reason.
Options ParseArgs(const std::vector<std::string>& args) {
  Options o;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--home" || a == "--set" || a == "--list" || a == "--filter") {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--home") {
        o.home = v;
      } else if (a == "--filter") {
        int mode = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), mode);
        if (ec != std::errc() || end != v.data() + v.size() || !FilterModeOf(mode))
          throw std::invalid_argument("--filter takes a mode from 1 to 12, not \"" + v + "\"");
        o.filters.push_back(mode);
      } else if (a == "--list") {
        o.list = v;
      } else {
        const auto eq = v.find('=');
        if (eq == std::string::npos) throw std::invalid_argument("--set takes Key=Value, not \"" + v + "\"");
        o.sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
      }
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a.starts_with("--")) {
      throw std::invalid_argument("unknown option " + a);
    } else {
      break;
    }
  }
  if (i >= args.size()) throw std::invalid_argument("no command given");
  o.command = args[i];
  o.commandArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  return o;
}

// --home names the program folder; without it the usual rules apply.
std::string ProgramFolderFor(const Options& options) {
  if (!options.home) return ResolveProgramFolder();
  if (!MakeFolders(*options.home)) throw FileError("Не удалось создать папку программы " + *options.home);
  return WithTrailingSlash(*options.home);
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
struct NoBookFolder {};

// The work list of commands that walk it: a list file when --list names one, else EditDir;
// then narrowed by every --filter in turn.
void BuildWorkList(Engine& engine, const Options& options) {
  if (options.list) {
    if (!FileExists(*options.list)) throw FileError("Нет файла списка " + *options.list);
    LoadFileList(engine, *options.list);
  } else if (!RebuildFileList(engine)) {
    throw NoBookFolder{};
  }
  for (int mode : options.filters) NarrowWorkList(engine, *FilterModeOf(mode));
}

void LoadBase(Engine& engine, TitleSources& sources) {
  const std::string& path = engine.settings().text("EditNBazaISBN");
  if (!LoadBaseFromSettings(engine, sources)) throw FileError("Нет файла базы ISBN \"" + path + "\"");
}

std::string OneArgument(const Options& options) {
  if (options.commandArgs.size() != 1) throw std::invalid_argument(options.command + " takes one argument");
  return options.commandArgs[0];
}

int RunCommand(Engine& engine, TitleSources& sources, CliHooks& hooks, const Options& options, std::ostream& out,
               std::ostream& err) {
  const std::string& command = options.command;
  if (command == "settings") {
    PrintSettings(engine.settings(), out);
  } else if (command == "save-settings") {
    engine.SaveSettings();
  } else if (command == "list") {
    BuildWorkList(engine, options);
    PrintList(engine, out);
  } else if (command == "filter") {
    std::string error;
    if (!engine.settings().assign(*FindSetting("CBoxFFilter"), OneArgument(options), &error))
      throw std::invalid_argument(error);
    BuildWorkList(engine, options);
    if (!ApplyFileFilter(engine)) throw NoBookFolder{};
    PrintList(engine, out);
  } else if (command == "save-list") {
    const std::string file = OneArgument(options);
    BuildWorkList(engine, options);
    if (SaveFileList(engine, file).empty()) throw FileError("Не удалось записать список " + ListFileName(file));
  } else if (command == "load-list") {
    const std::string file = OneArgument(options);
    if (!FileExists(file)) throw FileError("Нет файла списка " + file);
    LoadFileList(engine, file);
    PrintList(engine, out);
  } else if (command == "load-base") {
    LoadBase(engine, sources);
    out << "records: " << sources.localBase().recordCount() << ", keys: " << sources.localBase().keyCount() << '\n';
  } else if (command == "batch") {
    if (!engine.settings().text("EditNBazaISBN").empty() && !engine.settings().checked("CkBoxUseMySQL"))
      LoadBase(engine, sources);
    BuildWorkList(engine, options);
    BookPipelines stages(engine, sources);
    RunBatch(engine, sources, stages);
  } else if (command == "refind") {
    if (!engine.settings().text("EditNBazaISBN").empty() && !engine.settings().checked("CkBoxUseMySQL"))
      LoadBase(engine, sources);
    BuildWorkList(engine, options);
    ReFindNameBooks(engine, sources);
  } else if (command == "lookup-library" || command == "lookup-union") {
    // The list as every list command builds it (EditDir, or --list, then every --filter).
    BuildWorkList(engine, options);
    if (!(command == "lookup-library" ? RunScriptLookup(engine, false) : RunUnionLookup(engine, false)))
      return kExitError;  // the log and the status said why
  } else if (command == "test-mysql") {
    TestMySQL(engine, sources);
  } else if (command == "load-mysql") {
    if (options.commandArgs.empty()) throw std::invalid_argument("load-mysql takes one or more files");
    const LoadCount count = LoadMySqlRows(engine, options.commandArgs);
    out << "rows loaded: " << count.loaded << ", skipped: " << count.skipped << '\n';
  } else if (command == "hide" || command == "show") {
    BuildWorkList(engine, options);
    SetSatellitesHiddenForList(engine, command == "hide");
  } else if (command == "delete-titles") {
    if (options.commandArgs != std::vector<std::string>{"--yes"})
      throw std::invalid_argument("delete-titles deletes .NameBook satellites: confirm with --yes");
    BuildWorkList(engine, options);
    hooks.assumeYes = true;
    DeleteTitleSatellites(engine);
  } else if (command == "move-found") {
    BuildWorkList(engine, options);
    if (!MoveFoundBooksAndRelist(engine)) return kExitError;
  } else if (command == "convert-csv") {
    ConvertLibraryCsv(engine, engine.settings().text("EditFileRGB"), engine.settings().text("EditFileRGBTxt"));
  } else if (command == "convert-xml") {
    if (!ConvertStoreXml(engine, engine.settings().text("EditFileOzon"), engine.settings().text("EditFileOzonTxt")))
      return kExitError;  // the log says the feed is missing
  } else if (command == "flag") {
    const std::string action = OneArgument(options);
    const std::string book = LastBookPath(engine);
    if (action == "set") {
      if (!SetErrorFlag(book) && !book.empty() && FileExists(book))
        throw FileError("Не удалось установить флаг ошибки у " + book);
    } else if (action == "clear") {
      ClearErrorFlag(book);
    } else if (action != "show") {
      throw std::invalid_argument("flag takes show, set or clear");
    }
    const std::string state = FlagState(book);
    out << book << '\n' << state << '\n';
    if (state == kFlagNoBook) return kExitError;
  } else {
    err << "ambrel-cli: unknown command " << command << '\n' << Usage();
    return kExitError;
  }
  return kExitOk;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool statusIsTerminal) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    if (args.size() == 2 && args[0] == "help") {
      const std::string one = CommandUsage(args[1]);
      if (one.empty()) {
        err << "ambrel-cli: unknown command " << args[1] << '\n' << Usage();
        return kExitError;
      }
      out << one;
      return kExitOk;
    }
    out << Usage();
    return kExitOk;
  }
  Options options;
  try {
    options = ParseArgs(args);
  } catch (const std::invalid_argument& e) {
    err << "ambrel-cli: " << e.what() << '\n' << Usage();
    return kExitError;
  }

  CliHooks hooks(out, err, statusIsTerminal);
  hooks.quiet = options.quiet;
  TitleSources sources;
  try {
    Engine engine(ProgramFolderFor(options), hooks);
    StopSignals signals(engine.StopFlag);
    hooks.engine = &engine;
    engine.LoadSettings();
    // The MySQL password from the environment, so that it never stands in the process list;
    // taken out of it at once, so that no tool, renderer or worker started later inherits it.
    if (const char* password = getenv("AMBREL_MYSQL_PASSWORD")) {
      engine.settings().setText("edtPassword", password);
      unsetenv("AMBREL_MYSQL_PASSWORD");
    }
    for (const auto& [key, value] : options.sets) {
      const SettingDef* def = FindSettingByKey(key);
      if (!def) {
        err << "ambrel-cli: unknown setting " << key << '\n';
        return kExitError;
      }
      std::string error;
      if (!engine.settings().assign(*def, value, &error)) {
        err << "ambrel-cli: " << error << '\n';
        return kExitError;
      }
    }

    int status;
    try {
      status = RunCommand(engine, sources, hooks, options, out, err);
    } catch (const NoBookFolder&) {
      return kExitError;
    }
    if (status != kExitOk) return status;
    out.flush();
    return engine.StopFlag ? kExitStopped : kExitOk;
  } catch (const std::invalid_argument& e) {
    hooks.reportError(std::string("ambrel-cli: ") + e.what());
    return kExitError;
  } catch (const std::exception& e) {
    hooks.reportError(e.what());
    return kExitError;
  }
}

}  // namespace ambrel
