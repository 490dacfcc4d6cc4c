/*
 * Covers how books get new names, from the parts of a name up to renames on disk. The name tests
 * are plain string work, while the others share a fixture with one folder for journals and another
 * for books. A journal is written through RenameJournal and read back from its file, so the paths
 * compared have passed through the disk.
 */
#include "satellites/book_rename.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "shell/engine.h"
#include "shell/errors.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// The lead byte gives a character's length, and the bytes after it must be continuations. For "ж"
// (D0 B6), D0 >> 5 is 6, so n is 2; a cut after D0 fails because i + n passes the end. Only this
// shape is checked, not overlong forms.
bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

TEST(BookNames, ExtensionsAndSafeStems) {
  // ".fb2.zip" counts as one extension, in either case, only when a stem stands before it. A dot
  // that opens the name starts no extension.
  struct Case {
    std::string_view name, extension;
  } extensions[] = {
      {"scan.pdf", ".pdf"},
      {"a.b.djvu", ".djvu"},
      {"book.fb2.zip", ".fb2.zip"},
      {"BOOK.FB2.ZIP", ".FB2.ZIP"},
      {"x.zip", ".zip"},
      {"noext", ""},
      {".hidden", ""},
      {".fb2.zip", ".zip"},
  };
  for (const Case& c : extensions) EXPECT_EQ(BookExtension(c.name), c.extension) << c.name;

  // Each forbidden or control character becomes one underscore. A device name gets an underscore
  // at its end, and a name of dots alone comes back empty.
  struct Stem {
    std::string in, out;
  } stems[] = {
      {"Толстой Л.Н. - Война и мир (1978)", "Толстой Л.Н. - Война и мир (1978)"},
      {"What? <A|B> \"C\": D*E/F\\G", "What_ _A_B_ _C__ D_E_F_G"},
      {"tab\there\x01\x7F", "tab_here__"},
      {"  trailing dots and blanks . . ", "trailing dots and blanks"},
      {"...", ""},
      {"con", "con_"},
      {"LPT1", "LPT1_"},
      {"COM10", "COM10"},
  };
  for (const Stem& s : stems) EXPECT_EQ(SafeNameStem(s.in, 255), s.out) << s.in;

  // 150 Cyrillic letters are 300 bytes: cut at a character boundary, then the blank before the
  // cut goes too.
  std::string longTitle;
  for (int i = 0; i < 100; ++i) longTitle += "жук ";
  // "жук " is 7 bytes. 200 is 28 words and two whole letters; 201 falls inside "к" and gives 200;
  // 202 ends after a word; 7 ends on the blank and gives 6.
  for (std::size_t limit : {200u, 201u, 202u, 7u}) {
    const std::string cut = SafeNameStem(longTitle, limit);
    EXPECT_LE(cut.size(), limit);
    EXPECT_GE(cut.size(), limit - 4);
    EXPECT_TRUE(ValidUtf8(cut)) << limit;
    EXPECT_NE(cut.back(), ' ');
  }
}

class Renaming : public ::testing::Test {
 protected:
  Renaming() : engine_(home_.path(), hooks_) {}
  std::string path(const std::string& name) const { return books_.file(name); }

  // engine_ is built from home_ and hooks_, so it must stay declared after them.
  test::TempDir home_, books_;
  test::RecordingHooks hooks_;
  Engine engine_;
};

TEST_F(Renaming, TheJournalKeepsEveryPathWhateverItHolds) {
  // Tab parts the two paths of a journal line and a newline ends it, so these characters, and the
  // backslash, must come back unchanged.
  const std::vector<FileRename> renames = {{"/a/tab\there", "/b/new\nline"}, {"/c/back\\slash\r", "/d/plain"}};
  std::string path;
  {
    RenameJournal journal(home_.path(), {JournalKind::Move, "/books\there", "/aside", true});
    journal.add({renames[0]});
    journal.add({renames[1]});
    path = journal.path();
    RenameJournal second(home_.path(), {JournalKind::Move, "/books", "/aside", true});
    EXPECT_NE(second.path(), path) << "two runs in one second get two journals";
    EXPECT_TRUE(RenameJournal(home_.path(), {}).path().starts_with(home_.path() + "rename-"));
  }
  EXPECT_TRUE(path.starts_with(home_.path() + "move-")) << path;
  const Journal journal = ReadRenameJournal(path);
  EXPECT_EQ(journal.scope.kind, JournalKind::Move);
  EXPECT_EQ(journal.scope.bookFolder, "/books\there");
  EXPECT_EQ(journal.scope.target, "/aside");
  const std::vector<FileRename>& read = journal.renames;
  ASSERT_EQ(read.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read[i].from, renames[i].from);
    EXPECT_EQ(read[i].to, renames[i].to);
  }
  WriteBytes(home_.file("other.txt"), "a\tb\n");
  EXPECT_THROW(ReadRenameJournal(home_.file("other.txt")), FileError) << "no mark: no journal of ours";
  // One malformed line rejects the whole file, though the line before it is good.
  WriteBytes(home_.file("bad.txt"), "\xEF\xBB\xBF/a\t/b\n/c no tab\n");
  EXPECT_THROW(ReadRenameJournal(home_.file("bad.txt")), FileError);
  WriteBytes(home_.file("bad.txt"), "\xEF\xBB\xBF#copy\t/a\n/a/b.pdf\t/a/c.pdf\n");
  EXPECT_THROW(ReadRenameJournal(home_.file("bad.txt")), FileError) << "a scope of no run of ours";
  // A journal of an earlier version names nothing; a last line a crash cut short is no line.
  WriteBytes(home_.file("old.txt"), "\xEF\xBB\xBF/a/b.pdf\t/a/c.pdf\n/a/b.pdf.txt\t/a/c.pdf.t");
  const Journal old = ReadRenameJournal(home_.file("old.txt"));
  EXPECT_FALSE(old.scope.named);
  EXPECT_EQ(old.renames.size(), 1u);
}

TEST_F(Renaming, ABookThatCannotBeRenamedWholeIsPutBackWhole) {
  WriteBytes(path("scan.pdf"), "%PDF");
  WriteBytes(path("scan.pdf.txt"), "text");
  WriteBytes(path("scan.pdf.NameBook"), "title");
  // ".txt" still fits in a name of 255 bytes, ".NameBook" does not: the third rename fails.
  const std::string newBook = path(std::string(kMaxFileNameBytes - 5, 'n'));
  RenameJournal journal(home_.path(), {JournalKind::Rename, books_.path(), {}, true});
  // The new name has 250 bytes: 254 with ".txt", 259 with ".NameBook". The failure comes back as
  // text naming the file.
  const std::string why = RenameBookWithSatellites(path("scan.pdf"), newBook, &journal);
  EXPECT_NE(why.find(".NameBook"), std::string::npos) << why;
  EXPECT_EQ(why.find("не удалось вернуть"), std::string::npos) << why;
  for (const char* name : {"scan.pdf", "scan.pdf.txt", "scan.pdf.NameBook"})
    EXPECT_TRUE(FileExists(path(name))) << name;
  EXPECT_FALSE(FileExists(newBook));
  EXPECT_FALSE(FileExists(newBook + ".txt"));
  // So a journal lists what a run set out to do, not what it achieved.
  EXPECT_EQ(ReadRenameJournal(journal.path()).renames.size(), 3u) << "the journal has the lines before the renames";

  // A new name that a file has already: nothing is renamed, nothing replaced.
  WriteBytes(path("taken.pdf.NameBook"), "other");
  // Only a satellite of the new name exists, not the book itself, and that alone must stop the
  // rename. The journal may be null.
  EXPECT_NE(RenameBookWithSatellites(path("scan.pdf"), path("taken.pdf"), nullptr), "");
  EXPECT_TRUE(FileExists(path("scan.pdf")));
  EXPECT_EQ(ReadBytes(path("taken.pdf.NameBook")), "other");
}

}  // namespace
}  // namespace ambrel
