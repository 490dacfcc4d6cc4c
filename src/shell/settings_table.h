#pragma once
// The table of settings: one row a control of the window whose value the program keeps. It
// drives the settings file, the window's bindings and the command line's --set, and it is
// visible to the compiler, so a control name written in the code is checked when compiling.

#include <array>
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace ambrel {

enum class SettingKind {
  Text,   // a text field, key "<control>.Text"
  Check,  // a check box, "1" or "0", key "<control>.Checked"
  Index,  // a radio group or drop-down, the item index, key "<control>.ItemIndex"
  Spin,   // a spin edit, the value, key "<control>.Value"
};

// Where a setting is kept between starts.
enum class SettingFile {
  Main,    // "ops.txt": its lines and their order are fixed, other copies of the program read it
  Second,  // "ops2.txt" beside it, of the same form: the options added since
  None,    // not kept: every start begins with the default
};

struct SettingDef {
  std::string_view control;
  SettingKind kind;
  std::string_view defaultText;  // Text
  int defaultNumber = 0;         // Check (0/1), Index, Spin
  int min = INT_MIN;             // Index and Spin
  int max = INT_MAX;
  SettingFile file = SettingFile::Main;

  std::string key() const;
};

inline constexpr std::string_view kDefaultUnionUrl =
    "http://www.sigla.ru/table.jsp?f=7&t=3&v0=%ISBN%&f=1003&t=1&v1=&f=4&t=2&v2=&f=21&t=3&v3=&f=1016&t=3&v4=&f=1016&t=3&"
    "v5=&bf=4&b=&d=0&ys=&ye=&lng=&ft=&mt=&dt=&vol=&pt=&iss=&ps=&pe=&tr=&tro=&cc=UNION&i=1&v=tagged&s=0&ss=0&st=0&i18n=ru&"
    "rlf=&psz=20&bs=20&ce=&debug=false";

// Every setting: first the saved ones in the order of the settings file, then the others.
inline constexpr std::array kSettingsTable = {
    SettingDef{"EditDir", SettingKind::Text, ""},  // default: the program folder
    SettingDef{"EditNBazaISBN", SettingKind::Text, ""},
    SettingDef{"EditExt", SettingKind::Text, "*.pdf;*.djv*;"},
    SettingDef{"EPathPdfToText", SettingKind::Text, ""},
    SettingDef{"CheckBoxSubDir", SettingKind::Check, "", 0, 0, 1},
    SettingDef{"SpinEditStrBegin", SettingKind::Spin, "", 5},
    SettingDef{"SpinEditStrEnd", SettingKind::Spin, "", 3},
    SettingDef{"RGNameJPG", SettingKind::Index, "", 0, 0, 2},
    SettingDef{"RGroupSetFAtt", SettingKind::Index, "", 0, 0, 1},
    SettingDef{"EditCfgPdf", SettingKind::Text, ""},
    SettingDef{"EPathDjvuToText", SettingKind::Text, ""},
    SettingDef{"EditDirExchCuneiForm", SettingKind::Text, ""},
    SettingDef{"SditTimeWaitAndKill", SettingKind::Spin, "", 60},
    SettingDef{"SditTimeWaitOCR", SettingKind::Spin, "", 60},
    SettingDef{"EditDirForFind", SettingKind::Text, ""},
    SettingDef{"EditScript", SettingKind::Text, ""},
    SettingDef{"EditFileRGB", SettingKind::Text, ""},
    SettingDef{"EditFileRGBTxt", SettingKind::Text, ""},
    SettingDef{"EditFileOzonTxt", SettingKind::Text, ""},
    SettingDef{"EditFileOzon", SettingKind::Text, ""},
    SettingDef{"edtHostName", SettingKind::Text, "127.0.0.1"},
    SettingDef{"edtDatabase", SettingKind::Text, "isbn_base"},
    SettingDef{"edtUserName", SettingKind::Text, "root"},
    SettingDef{"edtPassword", SettingKind::Text, ""},
    SettingDef{"CkBoxUseMySQL", SettingKind::Check, "", 0, 0, 1},
    SettingDef{"CBoxUseOCRAll", SettingKind::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxFInfo", SettingKind::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxFTxt", SettingKind::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxFISBN", SettingKind::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxFNameBook", SettingKind::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxFTTH", SettingKind::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxFED2K", SettingKind::Check, "", 0, 0, 1},
    SettingDef{"CheckBoxError", SettingKind::Check, "", 0, 0, 1},
    SettingDef{"SpinEditCompressionQuality", SettingKind::Spin, "", 80, 1, 100},
    SettingDef{"SpinEditScale", SettingKind::Spin, "", 300, 75, 600},
    // Kept in the second settings file.
    // Books worked on at once by the batch; the default is the number of cores (see Settings).
    SettingDef{"SpinEditBooksAtOnce", SettingKind::Spin, "", 1, 1, 64, SettingFile::Second},
    // Finding more ISBNs and titles than the plain detection; all off: exactly the plain one.
    SettingDef{"CBoxIsbnCheckDigit", SettingKind::Check, "", 0, 0, 1, SettingFile::Second},
    SettingDef{"CBoxIsbnCrossLookup", SettingKind::Check, "", 0, 0, 1, SettingFile::Second},
    SettingDef{"CBoxOcrDigitRepair", SettingKind::Check, "", 0, 0, 1, SettingFile::Second},
    // Page images cleaned (background, skew, binarising, specks) before they go to OCR.
    SettingDef{"CBoxOcrCleanup", SettingKind::Check, "", 0, 0, 1, SettingFile::Second},
    // An EPUB's, FB2's or MOBI's own title when no title source has one.
    SettingDef{"CBoxTitleFromBook", SettingKind::Check, "", 0, 0, 1, SettingFile::Second},
    // The Open Library dumps and the base built from them.
    SettingDef{"EditFileOpenLibrary", SettingKind::Text, "", 0, INT_MIN, INT_MAX, SettingFile::Second},
    SettingDef{"EditFileOpenLibraryAuthors", SettingKind::Text, "", 0, INT_MIN, INT_MAX, SettingFile::Second},
    SettingDef{"EditFileOpenLibraryTxt", SettingKind::Text, "", 0, INT_MIN, INT_MAX, SettingFile::Second},
    // Open Library online: the service's address and the pause between two requests (seconds).
    SettingDef{"EditUrlOpenLibrary", SettingKind::Text, "https://openlibrary.org", 0, INT_MIN, INT_MAX,
               SettingFile::Second},
    SettingDef{"SpinEditWaitOpenLibrary", SettingKind::Spin, "", 1, 0, 60, SettingFile::Second},
    // Several machines over one collection: this one does part K (SpinEditShardIndex) of N.
    SettingDef{"SpinEditShardIndex", SettingKind::Spin, "", 1, 1, 1000, SettingFile::Second},
    SettingDef{"SpinEditShardCount", SettingKind::Spin, "", 1, 1, 1000, SettingFile::Second},
    // The template books are renamed by.
    SettingDef{"EditRenameTemplate", SettingKind::Text, "%author% - %title% (%year%)", 0, INT_MIN, INT_MAX,
               SettingFile::Second},
    // PDF and DjVu text layers read by the helper on the tools' libraries, not by the tools.
    SettingDef{"CBoxTextInProcess", SettingKind::Check, "", 0, 0, 1, SettingFile::Second},
    // Books without an ISBN matched against the base by their title pages, descriptions and file
    // names (through the base's title index).
    SettingDef{"CBoxTitleByText", SettingKind::Check, "", 0, 0, 1, SettingFile::Second},
    // Papers: the batch finds their DOI and arXiv identifiers (".DOI"); Crossref's and arXiv's
    // addresses, the address Crossref's polite clients give, and the pause arXiv asks for (seconds).
    SettingDef{"CBoxFindDoi", SettingKind::Check, "", 0, 0, 1, SettingFile::Second},
    SettingDef{"EditUrlCrossref", SettingKind::Text, "https://api.crossref.org", 0, INT_MIN, INT_MAX,
               SettingFile::Second},
    SettingDef{"EditMailtoCrossref", SettingKind::Text, "", 0, INT_MIN, INT_MAX, SettingFile::Second},
    SettingDef{"EditUrlArxiv", SettingKind::Text, "https://export.arxiv.org", 0, INT_MIN, INT_MAX, SettingFile::Second},
    SettingDef{"SpinEditWaitArxiv", SettingKind::Spin, "", 3, 0, 60, SettingFile::Second},
    // The folder the copies of duplicates are moved aside into.
    SettingDef{"EditDirDuplicates", SettingKind::Text, "", 0, INT_MIN, INT_MAX, SettingFile::Second},
    // The language of what the program says: 0 Russian, 1 English, 2 as the system's locale.
    SettingDef{"RGroupLanguage", SettingKind::Index, "", 0, 0, 2, SettingFile::Second},
    // Not saved: every start begins with these defaults.
    SettingDef{"CBoxUseOCR", SettingKind::Check, "", 1, 0, 1, SettingFile::None},
    SettingDef{"EditPortMySQL", SettingKind::Text, "3306", 0, INT_MIN, INT_MAX, SettingFile::None},
    SettingDef{"CBoxFFilter", SettingKind::Index, "", 0, 0, 12, SettingFile::None},
    SettingDef{"CBoxInFinds", SettingKind::Check, "", 0, 0, 1, SettingFile::None},
    SettingDef{"CBoxWaitIfPause", SettingKind::Check, "", 0, 0, 1, SettingFile::None},
    SettingDef{"CBoxWithISBNOnly", SettingKind::Check, "", 0, 0, 1, SettingFile::None},
    SettingDef{"CBoxRGBtoMySQL", SettingKind::Check, "", 0, 0, 1, SettingFile::None},
    SettingDef{"CBoxWithISBNOnlyOzon", SettingKind::Check, "", 0, 0, 1, SettingFile::None},
    SettingDef{"CkBoxOzonToMySQL", SettingKind::Check, "", 0, 0, 1, SettingFile::None},
    SettingDef{"CBoxNoBlank_name", SettingKind::Check, "", 1, 0, 1, SettingFile::None},
    SettingDef{"CBoxWithISBNOnlyOpenLibrary", SettingKind::Check, "", 1, 0, 1, SettingFile::None},
    SettingDef{"CBoxAppendOpenLibrary", SettingKind::Check, "", 0, 0, 1, SettingFile::None},
    SettingDef{"EditUrlSigla", SettingKind::Text, kDefaultUnionUrl, 0, INT_MIN, INT_MAX, SettingFile::None},
    SettingDef{"SpinEditCountDSigla", SettingKind::Spin, "", 2, INT_MIN, INT_MAX, SettingFile::None},
    SettingDef{"SpinEditWaitSigla", SettingKind::Spin, "", 4, INT_MIN, INT_MAX, SettingFile::None},
    SettingDef{"CBoxDuplicatesDryRun", SettingKind::Check, "", 0, 0, 1, SettingFile::None},
};

// The first rows are the settings file, in its order; other copies of the program read it.
inline constexpr std::size_t kSavedSettingsCount = 35;
static_assert([] {
  for (std::size_t i = 0; i < kSettingsTable.size(); ++i) {
    if ((kSettingsTable[i].file == SettingFile::Main) != (i < kSavedSettingsCount)) return false;
  }
  return true;
}(), "the rows of ops.txt come first, all of them");

// The name of a control of the table. Written in the code ("EditDir") it is looked up when
// compiling, and a name that is not in the table does not compile.
class ControlName {
 public:
  consteval ControlName(const char* name) : index_(Find(name)) {}
  // The control of a row of the table.
  explicit ControlName(const SettingDef& row) : index_(static_cast<std::size_t>(&row - kSettingsTable.data())) {}

  std::size_t index() const { return index_; }
  const SettingDef& row() const { return kSettingsTable[index_]; }
  std::string_view text() const { return row().control; }

 private:
  static consteval std::size_t Find(std::string_view name) {
    for (std::size_t i = 0; i < kSettingsTable.size(); ++i) {
      if (kSettingsTable[i].control == name) return i;
    }
    throw "no such control in the settings table";
  }

  std::size_t index_;
};

}  // namespace ambrel
