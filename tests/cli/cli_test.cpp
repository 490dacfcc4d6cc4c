#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "cli/cli.h"
#include "shell/settings.h"
#include "shell/text_files.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

struct CliRun {
  int status;
  std::string out, err;
};

CliRun Cli(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunCli(args, out, err);
  return {status, out.str(), err.str()};
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1); }
  test::TempDir home_;
  test::TempDir config_;
};

TEST_F(CommandLine, SaveSettingsInAnEmptyFolderWritesTheDefaults) {
  const CliRun run = Cli({"--home", home_.path(), "save-settings"});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(test::ReadBytes(home_.file("ops.txt")), JoinTextLines(Settings(home_.path()).fileLines()));
}

TEST_F(CommandLine, SetValuesShowInSettingsAndInTheSavedFile) {
  const std::vector<std::string> sets = {"--home", home_.path(), "--set", "EditDir.Text=/книги", "--set",
                                         "checkboxsubdir.checked=1", "--set", "SpinEditScale.Value=10", "--set",
                                         "CBoxUseOCR.Checked=0", "--set", "edtPassword.Text=hunter2"};
  auto args = sets;
  args.push_back("settings");
  const CliRun shown = Cli(args);
  ASSERT_EQ(shown.status, kExitOk) << shown.err;
  for (const char* line : {"EditDir.Text=/книги\n", "CheckBoxSubDir.Checked=1\n", "SpinEditScale.Value=75\n",
                           "CBoxUseOCR.Checked=0\n", "edtPassword.Text=********\n"})
    EXPECT_NE(shown.out.find(line), std::string::npos) << line;
  EXPECT_EQ(shown.out.find("hunter2"), std::string::npos);
  EXPECT_FALSE(FileExists(home_.file("ops.txt"))) << "only save-settings writes the settings file";

  args = sets;
  args.push_back("save-settings");
  ASSERT_EQ(Cli(args).status, kExitOk);
  const std::string saved = LoadTextRetry(home_.file("ops.txt"));
  EXPECT_NE(saved.find("EditDir.Text=/книги\r\n"), std::string::npos);
  EXPECT_NE(saved.find("CheckBoxSubDir.Checked=1\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("hunter2"), std::string::npos);
  EXPECT_EQ(saved.find("CBoxUseOCR.Checked"), std::string::npos) << "not a saved setting";

  // The saved file is what the next run starts from.
  const CliRun next = Cli({"--home", home_.path(), "settings"});
  EXPECT_NE(next.out.find("EditDir.Text=/книги\n"), std::string::npos);
  EXPECT_NE(next.out.find("edtPassword.Text=********\n"), std::string::npos);
}

TEST_F(CommandLine, MistakesAreClearErrorsWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--home", home_.path(), "--set", "NoSuchKey.Text=1", "settings"}, "unknown setting NoSuchKey.Text"},
      {{"--home", home_.path(), "--set", "SpinEditScale.Value=many", "settings"}, "SpinEditScale.Value"},
      {{"--home", home_.path(), "--set", "RGNameJPG.ItemIndex=5", "settings"}, "RGNameJPG.ItemIndex"},
      {{"--home", home_.path(), "--set", "EditDir.Text", "settings"}, "Key=Value"},
      {{"--home", home_.path(), "frobnicate"}, "unknown command frobnicate"},
      {{"--home", home_.path()}, "no command"},
      {{"--bogus", "settings"}, "unknown option --bogus"},
  };
  for (const auto& c : cases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, kExitError);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(home_.file("ops.txt")));
  }
}

}  // namespace
}  // namespace ambrel
