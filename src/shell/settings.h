#pragma once
// The settings of the program: the values of the window's controls. One table drives the
// settings file, the window's bindings and the command line's --set.

#include <climits>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

enum class SettingKind {
  Text,   // a text field, key "<control>.Text"
  Check,  // a check box, "1" or "0", key "<control>.Checked"
  Index,  // a radio group or drop-down, the item index, key "<control>.ItemIndex"
  Spin,   // a spin edit, the value, key "<control>.Value"
};

struct SettingDef {
  std::string_view control;
  SettingKind kind;
  std::string_view defaultText;  // Text
  int defaultNumber = 0;         // Check (0/1), Index, Spin
  int min = INT_MIN;             // Index and Spin
  int max = INT_MAX;
  bool saved = true;  // written to and restored from the settings file

  std::string key() const;
};

// Every setting: first the saved ones in the order of the settings file, then the others.
std::span<const SettingDef> SettingsTable();
// Number of settings written to the settings file.
std::size_t SavedSettingsCount();
// A setting by its key ("EditDir.Text"), letters without regard to case; null when unknown.
const SettingDef* FindSettingByKey(std::string_view key);
// A setting by its control name, exactly as spelled; null when unknown.
const SettingDef* FindSetting(std::string_view control);

class Settings {
 public:
  // `programFolder` (with its trailing "/") is the default book folder.
  explicit Settings(std::string programFolder);

  const std::string& text(std::string_view control) const;
  bool checked(std::string_view control) const;
  int number(std::string_view control) const;  // spin value or item index

  void setText(std::string_view control, std::string value);
  void setChecked(std::string_view control, bool value);
  // Spin values are held to their bounds; an index outside its items is ignored.
  void setNumber(std::string_view control, int value);

  // The value as the settings file writes it (the password in clear: see fileLines).
  std::string valueText(const SettingDef& def) const;
  // Assigns a value written as in the settings file. False, with the reason, when the value is
  // not one the control can take (a number expected, an item index out of range).
  bool assign(const SettingDef& def, std::string_view value, std::string* error = nullptr);

  // Restores from the lines of a settings file: text keys are always assigned (missing or empty
  // gives an empty field), other keys only when their value is a valid number; the first line of
  // a key wins; only the first "=" separates key and value.
  void restoreFromLines(const std::vector<std::string>& lines);
  // The lines of the settings file, in order; the password in its protected form.
  std::vector<std::string> fileLines() const;

  // Called after every change of a value, with the setting that changed.
  void setObserver(std::function<void(const SettingDef&)> observer) { observer_ = std::move(observer); }

 private:
  struct Value {
    std::string text;
    int number = 0;
  };
  Value& slot(std::string_view control);
  const Value& slot(std::string_view control) const;
  void changed(const SettingDef& def);

  std::vector<Value> values_;
  // A sealed password that could not be opened at start; written back unchanged so that a
  // missing key never silently deletes it.
  std::string unreadablePassword_;
  std::function<void(const SettingDef&)> observer_;
};

}  // namespace ambrel
