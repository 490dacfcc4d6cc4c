/*
 * Runs the satellite operations on real files: hiding and showing, deleting titles, moving books
 * and flagging errors. Most tests write books under EditDir, let RebuildFileList fill the engine's
 * work list, run one operation over that list and then check the files and what the hooks
 * recorded. The list has to be rebuilt after the files are written, since the operations work from
 * it. The moving tests add a target folder beside the books.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "batch/work_list.h"
#include "satellites/error_flag.h"
#include "shell/cp1251.h"
#include "satellites/move_found.h"
#include "satellites/satellite_visibility.h"
#include "shell/dos_attributes.h"
#include "shell/engine.h"
#include "shell/shared_folder.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using test::WriteBytes;

// Answers each question with a preset value and keeps its text. The default is no, so a test must
// opt in before anything that asks first goes ahead.
class AskingHooks : public test::RecordingHooks {
 public:
  bool askYesNo(std::string_view question) override {
    questions.emplace_back(question);
    return answer;
  }
  bool answer = false;
  std::vector<std::string> questions;
};

class Satellites : public ::testing::Test {
 protected:
  Satellites() : engine_(home_.path(), hooks_) { engine_.settings().setText("EditDir", books()); }

  // TempDir paths end in a slash, so the name is simply appended. The books sit one level down,
  // which leaves library_ itself free for files and targets outside the book folder.
  std::string books() const { return library_.path() + "books"; }
  std::string path(const std::string& name) const { return books() + "/" + name; }
  // A book with every satellite, the error flag included.
  void bookWithSatellites(const std::string& name) {
    WriteBytes(path(name), "%PDF");
    for (std::string_view ext : kAllSatellites) WriteBytes(path(name) + std::string(ext), "x");
  }
  // Also true for a system attribute. Where the exact value matters, the tests compare
  // ReadDosAttributes instead.
  bool hidden(const std::string& file) const { return HasHiddenOrSystemAttribute(file); }

  test::TempDir home_, library_;
  AskingHooks hooks_;
  Engine engine_;
};

TEST_F(Satellites, HideAllHidesEveryCoveredSatelliteAndReportsEveryHundredth) {
  for (int i = 0; i < 250; ++i) bookWithSatellites("b" + std::to_string(1000 + i) + ".pdf");
  // Gives one satellite other attributes beforehand. The loop below expects exactly kDosHidden,
  // which shows that hiding replaces the old value and does not add to it.
  ASSERT_TRUE(WriteDosAttributes(path("b1000.pdf.txt"), kDosReadOnly | kDosArchive));
  RebuildFileList(engine_);
  ASSERT_EQ(engine_.workList().size(), 250u);

  SetSatellitesHiddenForList(engine_, true);
  // A status shows the item's index and the last index, so 250 books report at 0, 100 and 200 out
  // of 249.
  EXPECT_EQ(hooks_.statuses, (std::vector<std::string>{"0\\249", "100\\249", "200\\249"}));
  for (const auto& item : engine_.workList()) {
    const std::string book = engine_.bookPath(item);
    for (std::string_view ext : kHideableSatellites)
      EXPECT_EQ(ReadDosAttributes(book + std::string(ext)), kDosHidden) << book << ext;
    // The error flag is one of kAllSatellites but must stay visible.
    EXPECT_FALSE(hidden(book + ".Error")) << book;
  }
  // Hidden satellites still count for the filters and the list keeps every book.
  engine_.settings().setNumber("CBoxFFilter", 1);
  ApplyFileFilter(engine_);
  EXPECT_EQ(engine_.workList().size(), 250u);

  SetSatellitesHiddenForList(engine_, false);
  for (std::string_view ext : kHideableSatellites) EXPECT_FALSE(hidden(path("b1100.pdf") + std::string(ext)));
  EXPECT_FALSE(ReadDosAttributes(path("b1000.pdf.txt")).has_value()) << "shown means no attribute at all";
}

TEST_F(Satellites, APlantedLinkIsNeitherHiddenNorShownThroughItsTarget) {
  // A satellite's name in a shared folder pointing at a file of the batch user's outside it.
  const std::string outside = library_.file("private.txt");
  WriteBytes(outside, "secret");
  // The attribute serves as a marker: hiding through the link would overwrite it, and showing
  // through the link would remove it.
  ASSERT_TRUE(WriteDosAttributes(outside, kDosReadOnly));
  bookWithSatellites("a.pdf");
  std::filesystem::remove(path("a.pdf.txt"));
  std::filesystem::create_symlink(outside, path("a.pdf.txt"));
  RebuildFileList(engine_);

  SetSatellitesHiddenForList(engine_, true);
  EXPECT_EQ(ReadDosAttributes(outside), kDosReadOnly) << "the link's target keeps its attribute";
  EXPECT_EQ(ReadDosAttributes(path("a.pdf.info")), kDosHidden) << "the book's real satellites are hidden";
  EXPECT_FALSE(hidden(path("a.pdf.txt"))) << "a link is never read through";
  SetSatellitesHiddenForList(engine_, false);
  EXPECT_EQ(ReadDosAttributes(outside), kDosReadOnly);
}

TEST_F(Satellites, AStopGetsThroughAtTheNextHundredth) {
  for (int i = 0; i < 150; ++i) bookWithSatellites("b" + std::to_string(1000 + i) + ".pdf");
  RebuildFileList(engine_);
  class StoppingHooks : public test::RecordingHooks {
   public:
    // Engine needs its hooks at construction and the hooks need the engine. Holding a reference to
    // the pointer breaks the circle: self is filled in afterwards, and no status may be shown
    // before that.
    explicit StoppingHooks(Engine*& e) : engine(e) {}
    void showStatus(std::string_view) override { engine->StopFlag = true; }  // Stop clicked on seeing it
    Engine*& engine;
  };
  Engine* self = nullptr;
  StoppingHooks stopping(self);
  Engine engine(home_.path(), stopping);
  self = &engine;
  engine.settings().setText("EditDir", books());
  // The list is taken over from engine_ and not rebuilt here, so no status from a rebuild can
  // raise the flag before hiding starts.
  engine.workList() = engine_.workList();
  // The flag goes up at item 0 and is noticed at item 100, so the first books are hidden and the
  // last of the 150 is not.
  SetSatellitesHiddenForList(engine, true);
  EXPECT_TRUE(hidden(path("b1000.pdf.txt")));
  EXPECT_TRUE(hidden(path("b1001.pdf.txt"))) << "the stop is seen at the next status update only";
  EXPECT_FALSE(hidden(path("b1149.pdf.txt")));
}

TEST_F(Satellites, DeletingTitlesAsksFirstAndTouchesOnlyBooksThatHaveOne) {
  bookWithSatellites("a.pdf");
  WriteBytes(path("b.pdf"), "%PDF");
  WriteBytes(path("b.pdf.txt"), "x");
  SetDosHidden(path("b.pdf.txt"));
  for (std::string_view ext : kHideableSatellites) SetDosHidden(path("a.pdf") + std::string(ext));
  RebuildFileList(engine_);

  EXPECT_FALSE(DeleteTitleSatellites(engine_));
  EXPECT_EQ(hooks_.questions, std::vector<std::string>{std::string(kDeleteTitlesQuestion)});
  EXPECT_TRUE(FileExists(path("a.pdf.NameBook")));

  hooks_.answer = true;
  engine_.settings().setNumber("RGroupSetFAtt", 1);  // "Нет": what was shown stays shown
  EXPECT_TRUE(DeleteTitleSatellites(engine_));
  EXPECT_FALSE(FileExists(path("a.pdf.NameBook")));
  // This satellite was hidden in the set-up, so the deletion has made it visible and, with this
  // setting, left it so.
  EXPECT_FALSE(hidden(path("a.pdf.txt")));
  EXPECT_TRUE(hidden(path("b.pdf.txt"))) << "a book without a title satellite is not touched";
}

class Moving : public Satellites {
 protected:
  // Only the path; a test that needs the folder creates it, as a missing target is a case of its
  // own.
  std::string target() const { return library_.path() + "found"; }
};

TEST_F(Moving, BooksMoveWithTheirSatellitesAndAttributes) {
  bookWithSatellites("sub/a.pdf");
  SetDosHidden(path("sub/a.pdf.txt"));
  std::filesystem::create_directory(target());
  // Without this the list would not reach the book in "sub".
  engine_.settings().setChecked("CheckBoxSubDir", true);
  RebuildFileList(engine_);

  EXPECT_TRUE(MoveFoundBooks(engine_, target()));
  EXPECT_FALSE(FileExists(path("sub/a.pdf")));
  // Under its path beneath the book folder, the folder made.
  for (std::string_view ext : kAllSatellites) EXPECT_TRUE(FileExists(target() + "/sub/a.pdf" + std::string(ext))) << ext;
  EXPECT_TRUE(hidden(target() + "/sub/a.pdf.txt"));
  EXPECT_EQ(hooks_.statuses.back(), "перенeс 1/1 " + path("sub/a.pdf"));
  EXPECT_TRUE(hooks_.logLines().empty());
}

TEST_F(Moving, FailuresAreLoggedAndTheRestGoesOn) {
  EXPECT_FALSE(MoveFoundBooks(engine_, target()));
  EXPECT_EQ(hooks_.logLines(), std::vector<std::string>{"Папка не существует - " + target()});
  EXPECT_EQ(hooks_.beeps, 1);

  hooks_.logs.clear();
  std::filesystem::create_directory(target());
  bookWithSatellites("one/same.pdf");
  bookWithSatellites("two/same.pdf");
  WriteBytes(target() + "/taken.pdf", "already there");
  WriteBytes(path("taken.pdf"), "%PDF");
  WriteBytes(path("taken.pdf.ISBN"), "x");
  engine_.settings().setChecked("CheckBoxSubDir", true);
  RebuildFileList(engine_);

  // One failed book makes the result false even though the others were moved.
  EXPECT_FALSE(MoveFoundBooks(engine_, target()));
  EXPECT_EQ(hooks_.logLines(), (std::vector<std::string>{"ошибка переноса файла или его сателитов- " + path("taken.pdf"),
                                                         " причина: " + FileErrorText(EEXIST)}));
  EXPECT_EQ(test::ReadBytes(target() + "/taken.pdf"), "already there") << "an existing target is never replaced";
  EXPECT_TRUE(FileExists(path("taken.pdf")));
  // Unlike a rename, a move is not undone as a whole: each file whose new name is free goes, even
  // when the book itself stays behind.
  EXPECT_TRUE(FileExists(target() + "/taken.pdf.ISBN")) << "its satellites still move";
  // Two books of one name in two folders are two books: each keeps its folder.
  for (const char* moved : {"/one/same.pdf", "/two/same.pdf", "/one/same.pdf.Error", "/two/same.pdf.Error"})
    EXPECT_TRUE(FileExists(target() + moved)) << moved;
}

TEST_F(Moving, ANewPathOverTheLimitIsRefused) {
  // Pads the folder's path to 200 characters. The temporary path must be shorter than that, or the
  // unsigned subtraction wraps.
  const std::string deep = library_.path() + std::string(200 - library_.path().size(), 'd');
  std::filesystem::create_directory(deep);
  ASSERT_EQ(Utf8Length(deep), 200u);
  const std::string name = std::string(46, 'n') + ".pdf";  // 50 characters: 251 in all
  WriteBytes(path(name), "%PDF");
  // The two names bracket the limit without fixing it: 245 must pass and 251 must not.
  const std::string fits = std::string(40, 'f') + ".pdf";  // 245 in all
  WriteBytes(path(fits), "%PDF");
  RebuildFileList(engine_);
  EXPECT_FALSE(MoveFoundBooks(engine_, deep));
  EXPECT_EQ(hooks_.logLines(),
            std::vector<std::string>{"Длина нового полного имени файла слишком большая  - " + deep + "/" + name});
  EXPECT_TRUE(FileExists(path(name)));
  EXPECT_TRUE(FileExists(deep + "/" + fits));
}

TEST_F(Moving, AcrossFileSystemsTheCopyIsCompleteBeforeTheOriginalGoes) {
  struct stat a {}, b {};
  // A plain rename cannot cross file systems, so only two different devices make the move copy and
  // then delete.
  if (stat("/dev/shm", &b) != 0 || stat(library_.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "needs /dev/shm on another file system";
  // mkdtemp writes the final name into this array, so it must be writable and is copied to a
  // string only afterwards.
  char pattern[] = "/dev/shm/ambrel-move-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string other = pattern;
  WriteBytes(path("x.pdf"), std::string(200000, 'x'));
  WriteBytes(path("x.pdf.txt"), "text");
  // An unusual mode, so that finding it on the moved file shows it was carried over and not just a
  // default.
  chmod(path("x.pdf").c_str(), 0604);
  // Attributes may not be supported here; if setting one fails, the check after the move is left
  // out.
  const bool attributes = SetDosHidden(path("x.pdf.txt"));
  WriteBytes(other + "/taken.pdf", "keep me");
  WriteBytes(path("taken.pdf"), "%PDF");

  EXPECT_TRUE(MoveBookWithSatellites(path("x.pdf"), other + "/x.pdf"));
  EXPECT_EQ(test::ReadBytes(other + "/x.pdf"), std::string(200000, 'x'));
  struct stat st {};
  stat((other + "/x.pdf").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_FALSE(FileExists(path("x.pdf")));
  if (attributes) {
    EXPECT_TRUE(hidden(other + "/x.pdf.txt"));
  }
  EXPECT_NE(MoveFile(path("taken.pdf"), other + "/taken.pdf"), 0);
  EXPECT_EQ(test::ReadBytes(other + "/taken.pdf"), "keep me");
  EXPECT_TRUE(FileExists(path("taken.pdf")));
  // This folder lies outside the fixture's temporary folders, so the test removes it itself.
  std::filesystem::remove_all(other);
}

TEST_F(Satellites, TheErrorFlagOfTheLastBook) {
  EXPECT_EQ(LastBookPath(engine_), "");
  EXPECT_EQ(FlagState(""), kFlagNoBook);
  EXPECT_FALSE(SetErrorFlag(""));

  WriteBytes(path("a.pdf"), "%PDF");
  // LastBookPath takes the book from this file in the program's folder; before it was written the
  // answer was empty.
  ASSERT_TRUE(SaveTextRetry(path("a.pdf"), engine_.programFile("NameFile.txt")));
  const std::string book = LastBookPath(engine_);
  EXPECT_EQ(book, path("a.pdf"));
  EXPECT_EQ(FlagState(book), kFlagClear);
  EXPECT_TRUE(SetErrorFlag(book));
  // The flag is just an empty file beside the book; its presence is what counts.
  EXPECT_EQ(test::ReadBytes(book + ".Error"), "");
  EXPECT_EQ(FlagState(book), kFlagSet);
  ClearErrorFlag(book);
  EXPECT_EQ(FlagState(book), kFlagClear);
  // The book is looked for as well as its flag, so a missing book is told apart from one without a
  // flag.
  EXPECT_EQ(FlagState(path("gone.pdf")), kFlagNoBook);
}

}  // namespace
}  // namespace ambrel
