#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "shell/cpu_count.h"
#include "shell/engine.h"
#include "shell/secret_box.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// The order is part of the file format. Tests also pick lines by position: index 23 is the
// password.
const std::vector<std::string> kFileKeys = {
    "EditDir.Text", "EditNBazaISBN.Text", "EditExt.Text", "EPathPdfToText.Text", "CheckBoxSubDir.Checked",
    "SpinEditStrBegin.Value", "SpinEditStrEnd.Value", "RGNameJPG.ItemIndex", "RGroupSetFAtt.ItemIndex",
    "EditCfgPdf.Text", "EPathDjvuToText.Text", "EditDirExchCuneiForm.Text", "SditTimeWaitAndKill.Value",
    "SditTimeWaitOCR.Value", "EditDirForFind.Text", "EditScript.Text", "EditFileRGB.Text", "EditFileRGBTxt.Text",
    "EditFileOzonTxt.Text", "EditFileOzon.Text", "edtHostName.Text", "edtDatabase.Text", "edtUserName.Text",
    "edtPassword.Text", "CkBoxUseMySQL.Checked", "CBoxUseOCRAll.Checked", "CheckBoxFInfo.Checked",
    "CheckBoxFTxt.Checked", "CheckBoxFISBN.Checked", "CheckBoxFNameBook.Checked", "CheckBoxFTTH.Checked",
    "CheckBoxFED2K.Checked", "CheckBoxError.Checked", "SpinEditCompressionQuality.Value", "SpinEditScale.Value"};

class SettingsFile : public ::testing::Test {
 protected:
  // Runs before any Settings is made, so that whatever is kept in the user's configuration folder
  // goes to a temporary one.
  void SetUp() override { setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1); }

  // Restores from the given file lines, as a start with that "ops.txt" would.
  Settings restored(const std::vector<std::string>& lines) {
    // The object starts with the defaults and the lines are laid over them, so a value that a line
    // does not change is the default.
    Settings s("/prog/");
    s.restoreFromLines(lines);
    return s;
  }

  test::TempDir config_;
  test::TempDir home_;
};

TEST_F(SettingsFile, AFirstSaveWritesTheThirtyFiveKeysInOrderWithTheDefaults) {
  Settings s("/prog/");
  const auto lines = s.fileLines();
  ASSERT_EQ(lines.size(), 35u);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(kFileKeys[i] + "=")) << lines[i];
  // The default folder is the path given to the constructor.
  EXPECT_EQ(lines[0], "EditDir.Text=/prog/");
  EXPECT_EQ(lines[2], "EditExt.Text=*.pdf;*.djv*;");
  EXPECT_EQ(lines[12], "SditTimeWaitAndKill.Value=60");
  EXPECT_EQ(lines[34], "SpinEditScale.Value=300");
  // These three controls have defaults but no key in the list above.
  EXPECT_TRUE(s.checked("CBoxUseOCR"));
  EXPECT_TRUE(s.checked("CBoxNoBlank_name"));
  EXPECT_EQ(s.text("EditPortMySQL"), "3306");
}

TEST_F(SettingsFile, RestoringAssignsTextKeysAlwaysAndOtherKeysOnlyWhenTheyHoldANumber) {
  const Settings s = restored({"SpinEditScale.Value=1000"});
  // A text key missing from the file is set to empty, so even "EditDir" loses its default
  // "/prog/"; the numbers below keep theirs.
  for (const char* text : {"EditDir", "EditExt", "edtHostName", "edtDatabase", "edtUserName", "EditScript"})
    EXPECT_EQ(s.text(ControlName(*FindSetting(text))), "") << text;
  // Above the range, so the value is pulled down to the upper bound of 600.
  EXPECT_EQ(s.number("SpinEditScale"), 600);
  EXPECT_EQ(s.number("SpinEditCompressionQuality"), 80);
  EXPECT_EQ(s.number("SditTimeWaitAndKill"), 60);
  EXPECT_FALSE(s.checked("CheckBoxSubDir"));

  struct Case {
    std::string line;
    std::string control;
    int expected;
  };
  // A number outside a bounded range is pulled to the bound, as quality 0 becomes 1, while a check
  // box value or an item that does not exist leaves the default. In the last case the carriage
  // return makes "9" no number, so 3 stays.
  const Case cases[] = {
      {"CheckBoxSubDir.Checked=", "CheckBoxSubDir", 0},        // empty: unchanged
      {"CheckBoxSubDir.Checked=1", "CheckBoxSubDir", 1},
      {"checkboxsubdir.checked=1", "CheckBoxSubDir", 1},       // keys without regard to case
      {"CheckBoxSubDir.Checked=7", "CheckBoxSubDir", 0},       // not a check box value: ignored
      {"SpinEditStrBegin.Value=abc", "SpinEditStrBegin", 5},   // not a number: ignored
      {"SpinEditStrBegin.Value=-4", "SpinEditStrBegin", -4},   // no bounds
      {"SpinEditCompressionQuality.Value=0", "SpinEditCompressionQuality", 1},
      {"RGNameJPG.ItemIndex=2", "RGNameJPG", 2},
      {"RGNameJPG.ItemIndex=3", "RGNameJPG", 0},               // no such item: ignored
      {"SpinEditStrEnd.Value=9\r", "SpinEditStrEnd", 3},
  };
  // Every case gets a fresh Settings, so no line can affect the next one. A check box is read here
  // as 0 or 1.
  for (const auto& c : cases) EXPECT_EQ(restored({c.line}).number(ControlName(*FindSetting(c.control))), c.expected) << c.line;
}

TEST_F(SettingsFile, OnlyTheFirstEqualsSignAndTheFirstLineOfAKeyCount) {
  // The address has three more equals signs after the first, and all of them must stay in the
  // value. "EDITEXT.TEXT" is the same key as "EditExt.Text", hence a repeat that is ignored, as
  // are the unknown key and the line without a sign.
  const Settings s = restored({"EditScript.Text=http://host/F/?func=find-b&request=%ISBN%&x=25", "EditExt.Text=*.djvu",
                               "EDITEXT.TEXT=*.pdf", "Unknown.Text=1", "no equals sign"});
  EXPECT_EQ(s.text("EditScript"), "http://host/F/?func=find-b&request=%ISBN%&x=25");
  EXPECT_EQ(s.text("EditExt"), "*.djvu");
}

TEST_F(SettingsFile, ThePasswordIsStoredSealedAndAPlainOneIsStillRead) {
  Settings s("/prog/");
  s.setText("edtPassword", "pa$$w0rd=1");
  const std::string line = s.fileLines()[23];
  EXPECT_TRUE(line.starts_with("edtPassword.Text=sodium:")) << line;
  EXPECT_EQ(line.find("pa$$w0rd"), std::string::npos);
  // Another Settings object opens the value, so the key must outlive the one that sealed it. The
  // prefix tells a sealed value from a plain one.
  EXPECT_EQ(restored({line}).text("edtPassword"), "pa$$w0rd=1");
  EXPECT_EQ(restored({"edtPassword.Text=plain secret"}).text("edtPassword"), "plain secret");

  // A sealed value that cannot be opened (another user's key) is not lost at the next save.
  const std::string foreign = "edtPassword.Text=sodium:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  const Settings other = restored({foreign});
  EXPECT_EQ(other.text("edtPassword"), "");
  // The caller sees an empty password, yet the line is written back exactly as it was read.
  EXPECT_EQ(other.fileLines()[23], foreign);
}

TEST_F(SettingsFile, AnEmptySealedPasswordReadsAsUnreadableNotAsAnything) {
  Settings settings(home_.path());
  // Nothing follows the prefix. Restoring must neither throw nor take the prefix itself for a
  // plain password.
  settings.restoreFromLines({"edtPassword.Text=sodium:"});
  EXPECT_EQ(settings.text("edtPassword"), "");
}

TEST_F(SettingsFile, TheEngineSavesAndRestoresPathsTheCodePageCannotHold) {
  QuietHooks hooks;
  {
    Engine engine(home_.path(), hooks);
    // False means that there was no file to load; the defaults then stay in force.
    EXPECT_FALSE(engine.LoadSettings());
    EXPECT_EQ(engine.settings().text("EditDir"), home_.path());
    engine.settings().setText("EditDirForFind", "/книги/найденные");
    engine.SaveSettings();
    const std::string bytes = ReadBytes(engine.settingsPath());
    EXPECT_NE(bytes.find("EditDirForFind.Text=/\xEA\xED\xE8\xE3\xE8/"), std::string::npos) << "Windows-1251 on disk";
    EXPECT_TRUE(bytes.ends_with("SpinEditScale.Value=300\r\n"));

    // Windows-1251 has neither Japanese nor Greek letters, so this save needs another encoding,
    // and loading has to tell which of the two was used.
    engine.settings().setText("EditDir", "/books/日本/Ελληνικά");
    engine.SaveSettings();
  }
  Engine again(home_.path(), hooks);
  EXPECT_TRUE(again.LoadSettings());
  EXPECT_EQ(again.settings().text("EditDir"), "/books/日本/Ελληνικά");
  EXPECT_EQ(again.settings().text("EditDirForFind"), "/книги/найденные");
}

// Under taskset, or as a Slurm task given some CPUs of a large node, "Книг одновременно" starts at
// the CPUs the process may use, not at the machine's cores.
TEST(UsableCpus, BooksAtOnceStartsAtTheCpusOfTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  // The lowest CPU the process may use now. A fixed CPU 0 could lie outside the mask, and then
  // setting the affinity would fail.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned narrowed = UsableCpuCount();
  // The default is worked out when a Settings is built, so it has to be built while the mask is
  // narrow.
  const int booksAtOnce = Settings("/prog/").number("SpinEditBooksAtOnce");
  // The mask is restored before anything is checked, so a failed check cannot leave the later
  // tests on one CPU.
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(narrowed, 1u);
  EXPECT_EQ(booksAtOnce, 1);
  EXPECT_EQ(UsableCpuCount(), std::min(static_cast<unsigned>(CPU_COUNT(&all)), std::thread::hardware_concurrency()));
}

TEST_F(SettingsFile, NewerOptionsLiveInASecondFileAndOpsTxtKeepsItsLines) {
  QuietHooks hooks;
  {
    Engine engine(home_.path(), hooks);
    EXPECT_EQ(engine.settings().number("SpinEditBooksAtOnce"), std::clamp(static_cast<int>(UsableCpuCount()), 1, 64));
    engine.settings().setNumber("SpinEditBooksAtOnce", 3);
    engine.SaveSettings();
    EXPECT_EQ(ReadBytes(engine.settingsPath()), JoinTextLines(Settings(home_.path()).fileLines()));
    EXPECT_EQ(ReadBytes(engine.secondSettingsPath()),
              "SpinEditBooksAtOnce.Value=3\r\nCBoxIsbnCheckDigit.Checked=0\r\nCBoxIsbnCrossLookup.Checked=0\r\n"
              "CBoxOcrDigitRepair.Checked=0\r\nCBoxOcrCleanup.Checked=0\r\nCBoxTitleFromBook.Checked="
              "0\r\nEditFileOpenLibrary.Text=\r\n"
              "EditFileOpenLibraryAuthors.Text=\r\nEditFileOpenLibraryTxt.Text=\r\n"
              "EditUrlOpenLibrary.Text=https://openlibrary.org\r\nSpinEditWaitOpenLibrary.Value=1\r\n"
              "SpinEditShardIndex.Value=1\r\nSpinEditShardCount.Value=1\r\n"
              "EditRenameTemplate.Text=%author% - %title% (%year%)\r\nCBoxTextInProcess.Checked=0\r\n"
              "CBoxTitleByText.Checked=0\r\nCBoxFindDoi.Checked=0\r\nEditUrlCrossref.Text=https://api.crossref.org\r\n"
              "EditMailtoCrossref.Text=\r\nEditUrlArxiv.Text=https://export.arxiv.org\r\nSpinEditWaitArxiv.Value=3\r\n"
              "EditDirDuplicates.Text=\r\nRGroupLanguage.ItemIndex=0\r\n");
    engine.settings().setChecked("CBoxIsbnCrossLookup", true);
    engine.SaveSettings();
  }
  Engine again(home_.path(), hooks);
  again.LoadSettings();
  EXPECT_EQ(again.settings().number("SpinEditBooksAtOnce"), 3);
  EXPECT_TRUE(again.settings().checked("CBoxIsbnCrossLookup"));
  EXPECT_FALSE(again.settings().checked("CBoxIsbnCheckDigit"));

  // A second file of an older copy, or none, leaves the defaults of what it does not hold; a key of
  // ops.txt in it is not taken.
  Settings s("/prog/");
  s.restoreFromLines({"EditDir.Text=/elsewhere/", "Unknown.Value=1"}, SettingFile::Second);
  EXPECT_EQ(s.text("EditDir"), "/prog/");
  EXPECT_EQ(s.number("SpinEditBooksAtOnce"), Settings("/prog/").number("SpinEditBooksAtOnce"));
  s.restoreFromLines({"SpinEditBooksAtOnce.Value=500"}, SettingFile::Second);
  EXPECT_EQ(s.number("SpinEditBooksAtOnce"), 64);
}

TEST_F(SettingsFile, ASettingsFileThatCannotBeWrittenIsAnError) {
  QuietHooks hooks;
  // Building an engine on a missing folder is allowed; only the save fails.
  Engine engine(home_.file("missing/"), hooks);
  EXPECT_THROW(engine.SaveSettings(), FileError);
}

TEST(Engine, CaptionIsPrefixedByTheLinesOfNameFormTxtInTheCurrentFolder) {
  test::TempDir dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // FormCaption takes no path and looks in the current folder, so the test has to go there.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(Engine::FormCaption(), "Автоматический поиск названий  книг");
  // Windows-1251 bytes in two lines. The lines are joined with nothing between them, so the blank
  // at the end of the first one separates the words.
  WriteBytes(dir.file("NameForm.txt"), "\xCC\xEE\xFF \r\n\xEA\xEE\xEB\xEB\xE5\xEA\xF6\xE8\xFF\r\n");
  EXPECT_EQ(Engine::FormCaption(), "Моя коллекция - Автоматический поиск названий  книг");
  // Goes back before dir is destroyed, so that its folder is no longer the current one when it is
  // removed.
  ASSERT_EQ(chdir(old), 0);
}

TEST(Engine, TempNumbersAreSevenDigits) {
  QuietHooks hooks;
  Engine engine("/prog/", hooks);
  // The counter is raised before it is returned, so the first number after a reset is 1. Reading
  // the current one does not move it.
  EXPECT_EQ(engine.ResetTempNumber(), "0000000");
  EXPECT_EQ(engine.NextTempNumber(), "0000001");
  EXPECT_EQ(engine.NextTempNumber(), "0000002");
  EXPECT_EQ(engine.CurrentTempNumber(), "0000002");
  EXPECT_EQ(engine.ResetTempNumber(), "0000000");
}

}  // namespace
}  // namespace ambrel
