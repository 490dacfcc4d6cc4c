/*
 * Checks which files a mask finds in one folder and in the tree below it. SetUp builds a single
 * tree of matching files and of things that must be passed over, and both searches run on it. Each
 * search appends full paths to the caller's list, which the tests shorten to relative ones.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "shell/dos_attributes.h"
#include "shell/find_files.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using test::WriteBytes;

class FindFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.pdf", "B.PDF", "книга.Pdf", "c.djvu", "d.djv", "e.txt", ".dotted.pdf", "hidden.pdf",
                             "sub/f.pdf", "sub/deeper/g.pdf", "sub/deeper/g.djvu", "sub2/h.pdf", ".dot/i.pdf",
                             "hiddendir/j.pdf", "folder.pdf/k.pdf"}) {
      WriteBytes(root(name), "x");
    }
    // Attributes live in extended attributes; where those are unsupported, this stops the test
    // before its body, as nothing would be hidden.
    ASSERT_TRUE(WriteDosAttributes(root("hidden.pdf"), kDosHidden)) << "this test needs user extended attributes";
    ASSERT_TRUE(WriteDosAttributes(root("hiddendir"), kDosHidden));
    // The pipe's name fits the mask, but it is no regular file.
    ASSERT_EQ(mkfifo(root("pipe.pdf").c_str(), 0644), 0);
    // Following this link would list the books of "sub" a second time.
    std::filesystem::create_directory_symlink(root("sub"), root("loop"));
  }

  std::string root(std::string_view name = {}) const { return dir_.path() + std::string(name); }

  std::vector<std::string> relative(const std::vector<std::string>& paths) const {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.substr(dir_.path().size()));
    return out;
  }

  test::TempDir dir_;
};

TEST_F(FindFiles, FolderListsVisibleRegularFilesMatchingTheMaskWithoutRegardToCase) {
  struct Case {
    std::string mask;
    std::vector<std::string> expected;
  };
  // The expected order ignores case: by bytes "B.PDF" would come before "a.pdf".
  const Case cases[] = {
      {"*.pdf", {"a.pdf", "B.PDF", "книга.Pdf"}},
      {"*.djv*", {"c.djvu", "d.djv"}},
      {"?.TXT", {"e.txt"}},
      {"*.*", {"a.pdf", "B.PDF", "c.djvu", "d.djv", "e.txt", "книга.Pdf"}},
      {"*.fb2", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> list;
    FindFilesInFolder(root(), c.mask, list);
    EXPECT_EQ(relative(list), c.expected) << c.mask;
  }
}

TEST_F(FindFiles, SubfoldersAreWalkedDepthFirstSkippingHiddenAndDottedFoldersAndLinks) {
  std::vector<std::string> list;
  FindFilesInSubfolders(root(), "*.pdf", list);
  // "folder.pdf" fits the mask itself but is entered, not listed. Files directly in the root are
  // left to the other search, and a folder's own files come before those of its subfolders.
  EXPECT_EQ(relative(list), (std::vector<std::string>{"folder.pdf/k.pdf", "sub/f.pdf", "sub/deeper/g.pdf", "sub2/h.pdf"}));
}

TEST_F(FindFiles, AMissingFolderGivesNothing) {
  // The entry already in the list shows that a search neither clears it nor throws.
  std::vector<std::string> list{"kept"};
  FindFilesInFolder(root("missing/"), "*.pdf", list);
  FindFilesInSubfolders(root("missing/"), "*.pdf", list);
  EXPECT_EQ(list, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace ambrel
