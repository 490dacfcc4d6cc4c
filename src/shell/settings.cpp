/*
 * Holds the current value of every row of the settings table and turns the values into lines of a
 * settings file and back. Values sit in a vector parallel to the table, so a row's position is the
 * index of its value. Restored lines go through the same setters as other changes, which drop a
 * value equal to the old one and otherwise store first and notify after. The password alone takes
 * a detour: it is opened on restoring and sealed again on writing.
 */
#include "shell/settings.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <thread>

#include "shell/cpu_count.h"
#include "shell/messages.h"
#include "shell/secret_box.h"

namespace ambrel {
namespace {

using K = SettingKind;

constexpr std::string_view kPasswordControl = "edtPassword";

// The whole text must be one number that fits an int: "+5" gives 5, while "5x", " 5", "+" and an
// empty text fail and leave `out` as it was.
bool ParseInt(std::string_view text, int& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string SettingDef::key() const {
  std::string k(control);
  switch (kind) {
    case K::Text: return k + ".Text";
    case K::Check: return k + ".Checked";
    case K::Index: return k + ".ItemIndex";
    case K::Spin: return k + ".Value";
  }
  return k;
}

std::span<const SettingDef> SettingsTable() { return kSettingsTable; }

const SettingDef* FindSettingByKey(std::string_view key) {
  // The sizes are compared first because strncasecmp looks only at the given length, and a key
  // that merely begins alike would match.
  for (const auto& def : kSettingsTable) {
    const std::string k = def.key();
    if (k.size() == key.size() && strncasecmp(k.data(), key.data(), k.size()) == 0) return &def;
  }
  return nullptr;
}

const SettingDef* FindSetting(std::string_view control) {
  for (const auto& def : kSettingsTable) {
    if (def.control == control) return &def;
  }
  return nullptr;
}

Settings::Settings(std::string programFolder) : values_(kSettingsTable.size()) {
  // ControlName finds the index from the row's address, so the loop must take references; a copy
  // of a row would give a meaningless index. The same holds for every SettingDef passed to the
  // methods below.
  for (const auto& def : kSettingsTable) {
    Value& v = values_[ControlName(def).index()];
    v.text = def.defaultText;
    v.number = def.defaultNumber;
  }
  values_[ControlName("EditDir").index()].text = std::move(programFolder);
  // Replaces the table's default of 1 with the processor count, held to the row's maximum: 96
  // processors give 64.
  values_[ControlName("SpinEditBooksAtOnce").index()].number =
      std::clamp(static_cast<int>(UsableCpuCount()), 1, ControlName("SpinEditBooksAtOnce").row().max);
}

void Settings::copyValuesFrom(const Settings& other) {
  values_ = other.values_;
  unreadablePassword_ = other.unreadablePassword_;
}

void Settings::changed(const SettingDef& def) {
  if (watcher_) watcher_(def);
  if (observer_) observer_(def);
}

void Settings::setText(ControlName control, std::string value) {
  Value& v = values_[control.index()];
  if (v.text == value) return;
  v.text = std::move(value);
  // A new password replaces the sealed one that could not be opened, so that one must no longer be
  // written back. An empty text leaves it alone, which restoreFromLines and fileLines rely on.
  if (control.text() == kPasswordControl && !v.text.empty()) {
    unreadablePassword_.clear();
    KeepSecretsOutOfCoreDumps();
  }
  changed(control.row());
}

void Settings::setChecked(ControlName control, bool value) {
  Value& v = values_[control.index()];
  if (v.number == int(value)) return;
  v.number = value ? 1 : 0;
  changed(control.row());
}

void Settings::setNumber(ControlName control, int value) {
  const SettingDef& def = control.row();
  // An index has no nearest meaningful item, so 5 for RGNameJPG (0 to 2) changes nothing, while
  // 1000 for SpinEditScale becomes 600 below.
  if (def.kind == K::Index && (value < def.min || value > def.max)) return;
  if (value < def.min) value = def.min;
  if (value > def.max) value = def.max;
  Value& v = values_[control.index()];
  if (v.number == value) return;
  v.number = value;
  changed(def);
}

std::string Settings::valueText(const SettingDef& def) const {
  const Value& v = values_[ControlName(def).index()];
  return def.kind == K::Text ? v.text : std::to_string(v.number);
}

bool Settings::assign(const SettingDef& def, std::string_view value, std::string* error, OutOfRange outOfRange) {
  if (def.kind == K::Text) {
    setText(ControlName(def), std::string(value));
    return true;
  }
  int n = 0;
  if (!ParseInt(value, n)) {
    if (error) *error = TrArgs("значение %1 должно быть целым числом: \"%2\"", {def.key(), value});
    return false;
  }
  // Only spin values can be clamped; a check box given "2" or an index outside its items is
  // refused in both modes. A number too big for an int has already failed in ParseInt.
  const bool clamps = def.kind == K::Spin && outOfRange == OutOfRange::Clamp;
  if (!clamps && (n < def.min || n > def.max)) {
    if (error) {
      *error = TrArgs("значение %1 должно быть от %2 до %3: %4",
                      {def.key(), std::to_string(def.min), std::to_string(def.max), value});
    }
    return false;
  }
  if (def.kind == K::Check) {
    setChecked(ControlName(def), n != 0);
  } else {
    setNumber(ControlName(def), n);
  }
  return true;
}

void Settings::restoreFromLines(const std::vector<std::string>& lines, SettingFile file) {
  for (const SettingDef& def : kSettingsTable) {
    if (def.file != file) continue;
    const std::string key = def.key();
    const std::string* found = nullptr;
    std::string value;
    for (const auto& line : lines) {
      const auto eq = line.find('=');
      // The first "=" must stand right where the key ends, so "SpinEditScale.Value=300" matches
      // with it at position 19, and any further "=" stays in the value.
      if (eq == std::string::npos || eq != key.size()) continue;
      if (strncasecmp(line.data(), key.data(), key.size()) != 0) continue;
      found = &line;
      value = line.substr(eq + 1);
      break;
    }
    if (def.kind == K::Text && (found || file == SettingFile::Main)) {
      if (def.control == kPasswordControl) {
        const auto plain = UnprotectSecret(value);
        setText(ControlName(def), plain.value_or(std::string()));
        // Keeps the sealed text as it was read when it could not be opened; the field itself is
        // then empty, and fileLines takes that as the sign to write this text back.
        unreadablePassword_ = plain ? std::string() : value;
      } else {
        setText(ControlName(def), value);
      }
    } else if (def.kind != K::Text && found && !value.empty()) {
      // A value that is not a number is ignored; a spin value out of range is brought into it,
      // as the window's spin box does with what another copy of the program wrote.
      assign(def, value, nullptr, OutOfRange::Clamp);
    }
  }
}

std::vector<std::string> Settings::fileLines(SettingFile file) const {
  std::vector<std::string> lines;
  for (const SettingDef& def : kSettingsTable) {
    if (def.file != file) continue;
    std::string value = valueText(def);
    if (def.control == kPasswordControl) {
      if (value.empty()) {
        value = unreadablePassword_;
      } else {
        // Without a key (no writable config folder) the password is left out rather than
        // written in the clear.
        value = ProtectSecret(value).value_or(std::string());
      }
    }
    lines.push_back(def.key() + "=" + value);
  }
  return lines;
}

}  // namespace ambrel
