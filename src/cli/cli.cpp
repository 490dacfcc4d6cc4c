#include "cli/cli.h"

#include <csignal>
#include <exception>
#include <optional>

#include "shell/engine.h"
#include "shell/program_folder.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

constexpr std::string_view kUsage =
    "usage: ambrel-cli [--home DIR] [--set Key=Value]... COMMAND [ARGS]\n"
    "  --home DIR         program folder (settings file, scripts, temporary files)\n"
    "  --set Key=Value    a setting as in the settings file, e.g. EditDir.Text=/books\n"
    "commands:\n"
    "  settings           print the effective settings (the password masked)\n"
    "  save-settings      write the effective settings to ops.txt of the program folder\n";

class CliHooks : public UiHooks {
 public:
  CliHooks(std::ostream& out, std::ostream& err, bool terminal) : out_(out), err_(err), terminal_(terminal) {}
  ~CliHooks() override { endStatusLine(); }

  void appendLog(LogId, std::string_view line) override {
    endStatusLine();
    out_ << line << '\n';
    out_.flush();
  }
  void showStatus(std::string_view text) override {
    if (terminal_) {
      err_ << "\r\033[K" << text;
      statusOpen_ = true;
    } else {
      err_ << text << '\n';
    }
    err_.flush();
  }
  void setCaption(std::string_view, std::string_view) override {}
  void processEvents() override {}
  void beep() override {}
  bool askYesNo(std::string_view) override { return false; }
  void reportError(std::string_view message) override {
    endStatusLine();
    err_ << message << '\n';
  }
  void workListChanged() override {}

 private:
  void endStatusLine() {
    if (statusOpen_) err_ << '\n';
    statusOpen_ = false;
  }
  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
  bool statusOpen_ = false;
};

// Ctrl+C and SIGTERM act like the Stop button. A second signal ends the program at once.
std::atomic<bool>* g_stopFlag = nullptr;

extern "C" void OnStopSignal(int) {
  if (g_stopFlag) g_stopFlag->store(true);
}

class StopSignals {
 public:
  explicit StopSignals(std::atomic<bool>& flag) {
    g_stopFlag = &flag;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sa.sa_flags = SA_RESETHAND;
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
  std::optional<std::string> home;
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
    if (a == "--home" || a == "--set") {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--home") {
        o.home = v;
      } else {
        const auto eq = v.find('=');
        if (eq == std::string::npos) throw std::invalid_argument("--set takes Key=Value, not \"" + v + "\"");
        o.sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
      }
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

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool statusIsTerminal) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    out << kUsage;
    return kExitOk;
  }
  Options options;
  try {
    options = ParseArgs(args);
  } catch (const std::invalid_argument& e) {
    err << "ambrel-cli: " << e.what() << '\n' << kUsage;
    return kExitError;
  }

  CliHooks hooks(out, err, statusIsTerminal);
  try {
    Engine engine(ProgramFolderFor(options), hooks);
    StopSignals signals(engine.StopFlag);
    engine.LoadSettings();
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

    if (options.command == "settings") {
      PrintSettings(engine.settings(), out);
    } else if (options.command == "save-settings") {
      engine.SaveSettings();
    } else {
      err << "ambrel-cli: unknown command " << options.command << '\n' << kUsage;
      return kExitError;
    }
    out.flush();
    return engine.StopFlag ? kExitStopped : kExitOk;
  } catch (const std::exception& e) {
    hooks.reportError(e.what());
    return kExitError;
  }
}

}  // namespace ambrel
