#include "shell/settings.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <strings.h>

#include "shell/secret_box.h"

namespace ambrel {
namespace {

using K = SettingKind;

constexpr std::string_view kDefaultUnionUrl =
    "http://www.sigla.ru/table.jsp?f=7&t=3&v0=%ISBN%&f=1003&t=1&v1=&f=4&t=2&v2=&f=21&t=3&v3=&f=1016&t=3&v4=&f=1016&t=3&"
    "v5=&bf=4&b=&d=0&ys=&ye=&lng=&ft=&mt=&dt=&vol=&pt=&iss=&ps=&pe=&tr=&tro=&cc=UNION&i=1&v=tagged&s=0&ss=0&st=0&i18n=ru&"
    "rlf=&psz=20&bs=20&ce=&debug=false";

// The first 35 rows are the settings file, in its order.
constexpr std::array kTable = {
    SettingDef{"EditDir", K::Text, ""},  // default: the program folder
    SettingDef{"EditNBazaISBN", K::Text, ""},
    SettingDef{"EditExt", K::Text, "*.pdf;*.djv*;"},
    SettingDef{"EPathPdfToText", K::Text, ""},
    SettingDef{"CheckBoxSubDir", K::Check, "", 0, 0, 1},
    SettingDef{"SpinEditStrBegin", K::Spin, "", 5},
    SettingDef{"SpinEditStrEnd", K::Spin, "", 3},
    SettingDef{"RGNameJPG", K::Index, "", 0, 0, 2},
    SettingDef{"RGroupSetFAtt", K::Index, "", 0, 0, 1},
    SettingDef{"EditCfgPdf", K::Text, ""},
    SettingDef{"EPathDjvuToText", K::Text, ""},
    SettingDef{"EditDirExchCuneiForm", K::Text, ""},
    SettingDef{"SditTimeWaitAndKill", K::Spin, "", 60},
    SettingDef{"SditTimeWaitOCR", K::Spin, "", 60},
    SettingDef{"EditDirForFind", K::Text, ""},
    SettingDef{"EditScript", K::Text, ""},
    SettingDef{"EditFileRGB", K::Text, ""},
    SettingDef{"EditFileRGBTxt", K::Text, ""},
    SettingDef{"EditFileOzonTxt", K::Text, ""},
    SettingDef{"EditFileOzon", K::Text, ""},
    SettingDef{"edtHostName", K::Text, "127.0.0.1"},
    SettingDef{"edtDatabase", K::Text, "isbn_base"},
    SettingDef{"edtUserName", K::Text, "root"},
    SettingDef{"edtPassword", K::Text, ""},
    SettingDef{"CkBoxUseMySQL", K::Check, "", 0, 0, 1},
    SettingDef{"CBoxUseOCRAll", K::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxFInfo", K::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxFTxt", K::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxFISBN", K::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxFNameBook", K::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxFTTH", K::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxFED2K", K::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxError", K::Check, "", 0, 0, 1},
    SettingDef{"SpinEditCompressionQuality", K::Spin, "", 80, 1, 100},
    SettingDef{"SpinEditScale", K::Spin, "", 300, 75, 600},
    // Not saved: every start begins with these defaults.
    SettingDef{"CBoxUseOCR", K::Check, "", 1, 0, 1, false},
    SettingDef{"EditPortMySQL", K::Text, "3306", 0, INT_MIN, INT_MAX, false},
    SettingDef{"CBoxFFilter", K::Index, "", 0, 0, 12, false},
    SettingDef{"CBoxInFinds", K::Check, "", 0, 0, 1, false},
    SettingDef{"CBoxWaitIfPause", K::Check, "", 0, 0, 1, false},
    SettingDef{"CBoxWithISBNOnly", K::Check, "", 0, 0, 1, false},
    SettingDef{"CBoxRGBtoMySQL", K::Check, "", 0, 0, 1, false},
    SettingDef{"CBoxWithISBNOnlyOzon", K::Check, "", 0, 0, 1, false},
    SettingDef{"CkBoxOzonToMySQL", K::Check, "", 0, 0, 1, false},
    SettingDef{"CBoxNoBlank_name", K::Check, "", 1, 0, 1, false},
    SettingDef{"EditUrlSigla", K::Text, kDefaultUnionUrl, 0, INT_MIN, INT_MAX, false},
    SettingDef{"SpinEditCountDSigla", K::Spin, "", 2, INT_MIN, INT_MAX, false},
    SettingDef{"SpinEditWaitSigla", K::Spin, "", 4, INT_MIN, INT_MAX, false},
};

constexpr std::size_t kSavedCount = 35;
constexpr std::string_view kPasswordControl = "edtPassword";

std::size_t IndexOf(const SettingDef& def) { return static_cast<std::size_t>(&def - kTable.data()); }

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

std::span<const SettingDef> SettingsTable() { return kTable; }
std::size_t SavedSettingsCount() { return kSavedCount; }

const SettingDef* FindSettingByKey(std::string_view key) {
  for (const auto& def : kTable) {
    const std::string k = def.key();
    if (k.size() == key.size() && strncasecmp(k.data(), key.data(), k.size()) == 0) return &def;
  }
  return nullptr;
}

const SettingDef* FindSetting(std::string_view control) {
  for (const auto& def : kTable) {
    if (def.control == control) return &def;
  }
  return nullptr;
}

Settings::Settings(std::string programFolder) : values_(kTable.size()) {
  for (const auto& def : kTable) {
    Value& v = values_[IndexOf(def)];
    v.text = def.defaultText;
    v.number = def.defaultNumber;
  }
  values_[IndexOf(*FindSetting("EditDir"))].text = std::move(programFolder);
}

Settings::Value& Settings::slot(std::string_view control) {
  const SettingDef* def = FindSetting(control);
  if (!def) throw std::logic_error("unknown setting " + std::string(control));
  return values_[IndexOf(*def)];
}

const Settings::Value& Settings::slot(std::string_view control) const {
  return const_cast<Settings*>(this)->slot(control);
}

void Settings::changed(const SettingDef& def) {
  if (observer_) observer_(def);
}

const std::string& Settings::text(std::string_view control) const { return slot(control).text; }
bool Settings::checked(std::string_view control) const { return slot(control).number != 0; }
int Settings::number(std::string_view control) const { return slot(control).number; }

void Settings::setText(std::string_view control, std::string value) {
  Value& v = slot(control);
  if (v.text == value) return;
  v.text = std::move(value);
  if (control == kPasswordControl && !v.text.empty()) unreadablePassword_.clear();
  changed(*FindSetting(control));
}

void Settings::setChecked(std::string_view control, bool value) {
  Value& v = slot(control);
  if (v.number == int(value)) return;
  v.number = value ? 1 : 0;
  changed(*FindSetting(control));
}

void Settings::setNumber(std::string_view control, int value) {
  const SettingDef& def = *FindSetting(control);
  if (def.kind == K::Index && (value < def.min || value > def.max)) return;
  if (value < def.min) value = def.min;
  if (value > def.max) value = def.max;
  Value& v = slot(control);
  if (v.number == value) return;
  v.number = value;
  changed(def);
}

std::string Settings::valueText(const SettingDef& def) const {
  const Value& v = values_[IndexOf(def)];
  return def.kind == K::Text ? v.text : std::to_string(v.number);
}

bool Settings::assign(const SettingDef& def, std::string_view value, std::string* error) {
  if (def.kind == K::Text) {
    setText(def.control, std::string(value));
    return true;
  }
  int n = 0;
  if (!ParseInt(value, n)) {
    if (error) *error = "значение " + def.key() + " должно быть целым числом: \"" + std::string(value) + "\"";
    return false;
  }
  if ((def.kind == K::Check || def.kind == K::Index) && (n < def.min || n > def.max)) {
    if (error) {
      *error = "значение " + def.key() + " должно быть от " + std::to_string(def.min) + " до " + std::to_string(def.max) +
               ": " + std::string(value);
    }
    return false;
  }
  if (def.kind == K::Check) {
    setChecked(def.control, n != 0);
  } else {
    setNumber(def.control, n);
  }
  return true;
}

void Settings::restoreFromLines(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < kSavedCount; ++i) {
    const SettingDef& def = kTable[i];
    const std::string key = def.key();
    const std::string* found = nullptr;
    std::string value;
    for (const auto& line : lines) {
      const auto eq = line.find('=');
      if (eq == std::string::npos || eq != key.size()) continue;
      if (strncasecmp(line.data(), key.data(), key.size()) != 0) continue;
      found = &line;
      value = line.substr(eq + 1);
      break;
    }
    if (def.kind == K::Text) {
      if (def.control == kPasswordControl) {
        const auto plain = UnprotectSecret(value);
        setText(def.control, plain.value_or(std::string()));
        unreadablePassword_ = plain ? std::string() : value;
      } else {
        setText(def.control, value);
      }
    } else if (found && !value.empty()) {
      assign(def, value);  // a value that is not a number is ignored
    }
  }
}

std::vector<std::string> Settings::fileLines() const {
  std::vector<std::string> lines;
  lines.reserve(kSavedCount);
  for (std::size_t i = 0; i < kSavedCount; ++i) {
    const SettingDef& def = kTable[i];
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
