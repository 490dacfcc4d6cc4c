#pragma once
// The settings of the program: the values of the window's controls. One table drives the
// settings file, the window's bindings and the command line's --set.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/settings_table.h"

namespace ambrel {

// Every setting: first the saved ones in the order of the settings file, then the others.
std::span<const SettingDef> SettingsTable();
// A setting by its key ("EditDir.Text"), letters without regard to case; null when unknown.
const SettingDef* FindSettingByKey(std::string_view key);
// A setting by its control name, exactly as spelled; null when unknown.
const SettingDef* FindSetting(std::string_view control);

class Settings {
 public:
  // `programFolder` (with its trailing "/") is the default book folder.
  explicit Settings(std::string programFolder);

  const std::string& text(ControlName control) const { return values_[control.index()].text; }
  bool checked(ControlName control) const { return values_[control.index()].number != 0; }
  int number(ControlName control) const { return values_[control.index()].number; }  // spin value or item index

  void setText(ControlName control, std::string value);
  void setChecked(ControlName control, bool value);
  // Spin values are held to their bounds; an index outside its items is ignored.
  void setNumber(ControlName control, int value);

  // The value as the settings file writes it (the password in clear: see fileLines).
  std::string valueText(const SettingDef& def) const;
  // Assigns a value written as in the settings file. False, with the reason, when the value is
  // not one the control can take (a number expected, a number outside the control's range);
  // with OutOfRange::Clamp a spin value out of range is brought into it instead.
  enum class OutOfRange { Refuse, Clamp };
  bool assign(const SettingDef& def, std::string_view value, std::string* error = nullptr,
              OutOfRange outOfRange = OutOfRange::Refuse);

  // Restores the settings kept in `file` from its lines: in "ops.txt" text keys are always
  // assigned (missing or empty gives an empty field), in the second file only when present (a
  // file of an older copy keeps the defaults of what it does not know); other keys only when
  // their value is a valid number; the first line of a key wins; only the first "=" separates
  // key and value.
  void restoreFromLines(const std::vector<std::string>& lines, SettingFile file = SettingFile::Main);
  // The lines of `file`, in the table's order; the password in its protected form.
  std::vector<std::string> fileLines(SettingFile file = SettingFile::Main) const;

  // Takes every value of `other`; the observer and the watcher are neither copied nor called (a
  // snapshot for work on another thread).
  void copyValuesFrom(const Settings& other);

  // Called after every change of a value, with the setting that changed.
  void setObserver(std::function<void(const SettingDef&)> observer) { observer_ = std::move(observer); }
  // The same for the engine that holds the settings, called before the observer: the face's
  // observer and the engine's own watch do not replace each other.
  void setWatcher(std::function<void(const SettingDef&)> watcher) { watcher_ = std::move(watcher); }

 private:
  struct Value {
    std::string text;
    int number = 0;
  };
  void changed(const SettingDef& def);

  std::vector<Value> values_;
  // A sealed password that could not be opened at start; written back unchanged so that a
  // missing key never silently deletes it.
  std::string unreadablePassword_;
  std::function<void(const SettingDef&)> observer_;
  std::function<void(const SettingDef&)> watcher_;
};

}  // namespace ambrel
