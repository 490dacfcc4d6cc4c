#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "shell/dos_attributes.h"
#include "shell/text_files.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class TextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FileRetry();
    FileRetry().pause = std::chrono::milliseconds(1);
    FileRetry().attempts = 3;
    FileRetry().hooks = &hooks_;
  }
  void TearDown() override { FileRetry() = saved_; }

  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    return names;
  }

  test::TempDir dir_;
  test::RecordingHooks hooks_;
  FileRetryPolicy saved_;
};

TEST_F(TextFiles, ReadingSplitsAtEveryLineEndStopsAtNulAndDecodesTheCodePage) {
  struct Case {
    std::string bytes, text;
  };
  const Case cases[] = {
      {"a\r\nb", "a\r\nb\r\n"},
      {"a\rb\n", "a\r\nb\r\n"},
      {"a\nb\r\n\r\n", "a\r\nb\r\n\r\n"},
      {"\n\r", "\r\n\r\n"},
      {"", ""},
      {std::string("ab\0cd\r\nef", 9), "ab\r\n"},
      {"\xCF\xF0\xE8\xE2\xE5\xF2", "Привет\r\n"},           // Windows-1251
      {"\xEF\xBB\xBF\xD0\x9F\xD1\x83\xD1\x82\xD1\x8C/\xE6\x97\xA5", "Путь/日\r\n"},  // UTF-8 behind a BOM
  };
  for (const auto& c : cases) {
    const std::string path = dir_.file("in.txt");
    WriteBytes(path, c.bytes);
    EXPECT_EQ(LoadTextRetry(path), c.text) << c.bytes;
  }
}

TEST_F(TextFiles, WritingEndsEveryLineWithCrLfInTheCodePageOrBehindABomWhenAPathNeedsIt) {
  struct Case {
    std::string text;
    TextFileForm form;
    std::string bytes;
  };
  const Case cases[] = {
      {"a\nb", TextFileForm::Cp1251, "a\r\nb\r\n"},
      {"a\r\n", TextFileForm::Cp1251, "a\r\n"},
      {"", TextFileForm::Cp1251, ""},
      {"Привет", TextFileForm::Cp1251, "\xCF\xF0\xE8\xE2\xE5\xF2\r\n"},
      {"Книга 日", TextFileForm::Cp1251, "\xCA\xED\xE8\xE3\xE0 ?\r\n"},
      {"Книга", TextFileForm::Cp1251OrUtf8Bom, "\xCA\xED\xE8\xE3\xE0\r\n"},
      {"Книга \xFF\xFE 日", TextFileForm::Cp1251OrUtf8Bom, "\xEF\xBB\xBFКнига \xEF\xBF\xBD\xEF\xBF\xBD 日\r\n"},
      {"/книги/日", TextFileForm::Cp1251OrUtf8Bom, "\xEF\xBB\xBF/книги/日\r\n"},
  };
  for (const auto& c : cases) {
    const std::string path = dir_.file("out.txt");
    ASSERT_TRUE(SaveTextRetry(c.text, path, c.form));
    EXPECT_EQ(ReadBytes(path), c.bytes) << c.text;
  }
  // A path that needed the BOM comes back whole.
  EXPECT_EQ(LoadTextRetry(dir_.file("out.txt")), "/книги/日\r\n");
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"out.txt"}) << "no temporary file may stay behind";
}

TEST_F(TextFiles, ARewrittenFileKeepsItsPermissionsAndItsHiddenAttribute) {
  const std::string path = dir_.file("book.pdf.txt");
  WriteBytes(path, "old\r\n");
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(WriteDosAttributes(path, kDosHidden)) << "this test needs user extended attributes";
  ASSERT_TRUE(SaveTextRetry("new", path));
  EXPECT_EQ(ReadBytes(path), "new\r\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadDosAttributes(path), kDosHidden);
}

TEST_F(TextFiles, ScriptsAreWrittenWithTheirBytesUnchanged) {
  const std::string path = dir_.file("pdfinfo.bat");
  const std::string script = "pdfinfo '/книги/a\r\nb.pdf' >'x'\necho 1\n";  // a name may hold CR LF
  ASSERT_TRUE(SaveTextOemRetry(script, path));
  EXPECT_EQ(ReadBytes(path), script);
}

TEST_F(TextFiles, RepairUtf8FileConvertsUtf8AndLeavesCodePageTextAlone) {
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      {"\xCF\xF0\xE8\xE2\xE5\xF2\n\xEC\xE8\xF0", "\xCF\xF0\xE8\xE2\xE5\xF2\n\xEC\xE8\xF0"},  // Windows-1251: untouched
      {"Привет\nмир", "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0\r\n"},                       // UTF-8: converted
      {"\xEF\xBB\xBFISBN 日", "ISBN ?\r\n"},                                                   // BOM dropped
      {"plain\nascii", "plain\r\nascii\r\n"},                                                  // ASCII: CR LF
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string path = dir_.file("tool.txt");
    WriteBytes(path, c.before);
    EXPECT_TRUE(RepairUtf8File(path));
    EXPECT_EQ(ReadBytes(path), c.after) << c.before;
  }
}

TEST_F(TextFiles, NulToSpaceFileReplacesEveryNulAndKeepsTheLength) {
  const std::string path = dir_.file("out.txt");
  WriteBytes(path, std::string("ab\0cd\0", 6));
  EXPECT_TRUE(NulToSpaceFile(path));
  EXPECT_EQ(ReadBytes(path), "ab cd ");
  WriteBytes(path, "");
  EXPECT_TRUE(NulToSpaceFile(path));
  EXPECT_EQ(ReadBytes(path), "");
  EXPECT_FALSE(NulToSpaceFile(dir_.file("missing.txt")));
}

TEST_F(TextFiles, DeleteFileRetryTellsWhetherThereWasAFile) {
  const std::string path = dir_.file("x.Error");
  EXPECT_FALSE(DeleteFileRetry(path));
  EXPECT_EQ(hooks_.beeps, 0);
  WriteBytes(path, "");
  EXPECT_TRUE(DeleteFileRetry(path));
  EXPECT_FALSE(FileExists(path));
  EXPECT_TRUE(hooks_.logs.empty());
}

TEST_F(TextFiles, AFailureThatCannotPassGivesUpAtOnceWithALogLine) {
  // Each of these fails the same way however often it is tried: one attempt, one beep, one line.
  std::filesystem::create_directory(dir_.file("folder"));
  WriteBytes(dir_.file("plain"), "x");
  const std::string cases[] = {
      dir_.file("no-such-folder/book.pdf.txt"),           // no such folder
      dir_.file("plain/book.pdf.txt"),                    // a file where a folder should be
      dir_.file(std::string(300, 'n') + ".pdf.txt"),      // a name too long
      dir_.file("folder"),                                // a folder where the file should be
  };
  for (const std::string& path : cases) {
    hooks_.beeps = 0;
    hooks_.logs.clear();
    FileRetry().attempts = 1000;
    FileRetry().pause = std::chrono::milliseconds(50);  // 50 s if it were retried
    EXPECT_FALSE(SaveTextRetry("text", path)) << path;
    EXPECT_EQ(hooks_.beeps, 1) << path;
    ASSERT_EQ(hooks_.logLines().size(), 1u) << path;
    EXPECT_NE(hooks_.logLines()[0].find(path), std::string::npos);
  }

  hooks_.logs.clear();
  EXPECT_EQ(LoadTextRetry(dir_.file("folder")), "");
  EXPECT_EQ(LoadTextRetry(dir_.file("missing.txt")), "");
  ASSERT_EQ(hooks_.logLines().size(), 2u) << "reading is silent but for the line";
  EXPECT_NE(hooks_.logLines()[1].find("прочитать"), std::string::npos);
}

TEST_F(TextFiles, AFifoOrADeviceIsNeverOpenedForReading) {
  const std::string fifo = dir_.file("book.pdf.ISBN");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  FileRetry().attempts = 1000;
  // Each of these would wait for a writer for ever.
  EXPECT_EQ(LoadTextRetry(fifo), "");
  EXPECT_THROW(ReadFileBytes(fifo), FileError);
  EXPECT_THROW(InputFile{fifo}, FileError);
  EXPECT_FALSE(FileExists(fifo));
  ASSERT_EQ(hooks_.logLines().size(), 1u);
  EXPECT_NE(hooks_.logLines()[0].find("не обычный файл"), std::string::npos);
  EXPECT_THROW(ReadFileBytes("/dev/zero"), FileError);
}

// A satellite's name in a folder others can write may be a link to the user's own file: it is
// read as nothing (one line in the log), and a write replaces the link instead of its target.
// Temporary names planted ahead (the process's pid is no secret) cost nothing.
TEST_F(TextFiles, ALinkIsNeitherReadNorWrittenThroughAndPlantedTemporaryNamesArePassedOver) {
  const std::string secret = dir_.file("private");
  WriteBytes(secret, "secret\r\n");
  const std::string isbn = dir_.file("book.pdf.ISBN");
  std::filesystem::create_symlink(secret, isbn);
  FileRetry().attempts = 1000;
  EXPECT_EQ(LoadTextRetry(isbn), "");
  EXPECT_FALSE(SatelliteExists(isbn));
  ASSERT_EQ(hooks_.logLines().size(), 1u);
  EXPECT_NE(hooks_.logLines()[0].find("не обычный файл"), std::string::npos) << hooks_.logLines()[0];
  EXPECT_EQ(LoadTextRetry(secret, ReadLimits{.noLinks = false}).value_or(""), "secret\r\n")
      << "a file the user names may be a link";

  for (int n = 0; n < 50; ++n)
    WriteBytes(dir_.file(".~ambrel-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp"), "planted");
  ASSERT_TRUE(SaveTextRetry("5-02-033164-9", isbn));
  EXPECT_EQ(ReadBytes(secret), "secret\r\n");
  EXPECT_FALSE(std::filesystem::is_symlink(isbn));
  EXPECT_EQ(ReadBytes(isbn), "5-02-033164-9\r\n");
  EXPECT_EQ(hooks_.logLines().size(), 1u) << "no retry, no failure";
}

TEST_F(TextFiles, PlainUtf8WrittenByHandIsReadAsUtf8AndEveryTextReadsBackAsWritten) {
  // An editor's UTF-8 without a byte-order mark, and Windows-1251 that only looks like it.
  WriteBytes(dir_.file("ops.txt"), "EditDir.Text=/книги/Толстой\n");
  EXPECT_EQ(LoadTextRetry(dir_.file("ops.txt")), "EditDir.Text=/книги/Толстой\r\n");
  WriteBytes(dir_.file("cp.txt"), "\xCA\xED\xE8\xE3\xE0");  // "Книга"
  EXPECT_EQ(LoadTextRetry(dir_.file("cp.txt")), "Книга\r\n");

  // Texts whose Windows-1251 bytes would read as UTF-8 or begin like a byte-order mark.
  const std::string texts[] = {"п»їначало", "Рё", "РџСЂРёРІРµС‚ мир", "Привет", "ISBN 5-7", "п»ї"};
  for (const std::string& text : texts) {
    for (TextFileForm form : {TextFileForm::Cp1251, TextFileForm::Cp1251OrUtf8Bom}) {
      ASSERT_TRUE(SaveTextRetry(text, dir_.file("out.txt"), form));
      EXPECT_EQ(LoadTextRetry(dir_.file("out.txt")), text + "\r\n") << text;
    }
  }
}

}  // namespace
}  // namespace ambrel
