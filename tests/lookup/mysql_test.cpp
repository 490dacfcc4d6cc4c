// The MySQL catalogue against a private MariaDB server of scripts/test-db.sh: the one the test
// command started (its settings in the environment), or else one started for this program and
// stopped at its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/refind.h"
#include "batch/work_list.h"
#include "book_maker.h"
#include "cli/cli.h"
#include "extract/tool_script.h"
#include "lookup/mysql_catalogue.h"
#include "lookup/title_database.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "shell/cp1251.h"
#include "shell/dos_attributes.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/child_process.h"
#include "support/http_server.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

// The server: its settings, from the script's env file.
std::map<std::string, std::string> g_server;
// Stays empty when the settings came from the environment, which is how TearDown knows that the
// server belongs to someone else and must be left running.
std::string g_serverDir;

// Fills g_server once before the first test, from the environment or from the env file of a server
// it starts, and stops that server after the last test.
class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The part of each variable's name after AMBREL_TEST_MYSQL_. Server() adds the same prefix, so
    // both ways of filling g_server must use the full names as keys.
    static const char* const kKeys[] = {"PORT", "SOCKET", "DATABASE", "USER", "PASSWORD"};
    // The socket variable alone decides that a server is already running. The other four are then
    // taken as they are.
    if (getenv("AMBREL_TEST_MYSQL_SOCKET")) {
      for (const char* key : kKeys) {
        const std::string name = std::string("AMBREL_TEST_MYSQL_") + key;
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null. An empty entry also keeps Server() from throwing on that key.
        g_server[name] = getenv(name.c_str()) ? getenv(name.c_str()) : "";
      }
      return;
    }
    // The process id in the folder's name keeps two test programs running at the same time from
    // sharing a server.
    g_serverDir = (std::filesystem::temp_directory_path() / ("ambrel-mysql-" + std::to_string(getpid()))).string();
    const std::string script = std::string(AMBREL_SOURCE_DIR) + "/scripts/test-db.sh";
    // Waits for the script to finish, as the env file is read right after. If the script fails,
    // ASSERT leaves SetUp and g_server stays empty.
    ASSERT_EQ(std::system(("bash " + ShellQuote(script) + " start " + ShellQuote(g_serverDir)).c_str()), 0);
    std::ifstream env(g_serverDir + "/env");
    for (std::string line; std::getline(env, line);) {
      const auto eq = line.find('=');
      // Splits at the first "=", so a value that contains "=" itself, as a password may, stays
      // whole. Lines without one are passed over.
      if (eq != std::string::npos) g_server[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  void TearDown() override {
    // Does nothing for a server that was found in the environment.
    if (g_serverDir.empty()) return;
    const std::string script = std::string(AMBREL_SOURCE_DIR) + "/scripts/test-db.sh";
    std::system(("bash " + ShellQuote(script) + " stop " + ShellQuote(g_serverDir)).c_str());
  }
};

// The initializer is what matters here: it registers the environment before main runs the tests.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// Uses at(), so a setting that was not loaded throws at once instead of quietly giving an empty
// value.
std::string Server(const char* key) { return g_server.at(std::string("AMBREL_TEST_MYSQL_") + key); }

// Runs SQL as the server's root (through its socket).
void Root(const std::string& sql) {
  // With --no-defaults the client ignores the option files of the machine's user, so the outcome
  // depends on nothing but these arguments. Both the socket path and the SQL are quoted, since the
  // command passes through a shell.
  samples::Shell("mariadb --no-defaults --socket=" + ShellQuote(Server("SOCKET")) + " -u root -e " + ShellQuote(sql));
}

// What one command-line run left behind: its exit status and its two output streams, kept apart
// because several tests check which stream a text went to.
struct CliRun {
  int status;
  std::string out, err;
};

// Gives each test an empty home folder, an empty book folder, an engine set up for the test
// server, and a database without the table tRGB. Tests fill the table with loadRows, the
// load-mysql command or plain SQL, then look titles up through sources_ or through a whole run in
// cli().
class MySql : public ::testing::Test {
 protected:
  MySql() : engine_(home_.path(), hooks_) {
    // Removes what the previous test loaded. The database is written out here while connection()
    // takes Server("DATABASE"), so the two have to name the same one.
    Root("DROP TABLE IF EXISTS ambrel_test.tRGB");
    setenv("AMBREL_MYSQL_PASSWORD", Server("PASSWORD").c_str(), 1);
    setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);  // the sealing key: never the user's own
    configure(engine_.settings());
  }
  // The server's settings, the password with them.
  void configure(Settings& settings) const {
    // The result of the key lookup is dereferenced straight away, so each key listed in
    // connection() has to be one the settings know.
    for (const auto& [key, value] : connection()) settings.assign(*FindSettingByKey(key), value);
    // The password is set apart from connection() because cli() turns those pairs into
    // command-line words.
    settings.setText("edtPassword", Server("PASSWORD"));
  }
  ~MySql() override { unsetenv("AMBREL_MYSQL_PASSWORD"); }

  // Uses the TCP address and port, whereas Root goes through the socket. Server settings that a
  // test changes as root therefore act on a separate connection.
  std::vector<std::pair<std::string, std::string>> connection() const {
    return {{"edtHostName.Text", "127.0.0.1"},
            {"EditPortMySQL.Text", Server("PORT")},
            {"edtDatabase.Text", Server("DATABASE")},
            {"edtUserName.Text", Server("USER")}};
  }
  // ambrel-cli in this process, with the server's settings (the password from the environment).
  CliRun cli(std::vector<std::string> words) {
    // Each run takes the password out of the environment once it has read it.
    setenv("AMBREL_MYSQL_PASSWORD", Server("PASSWORD").c_str(), 1);
    std::vector<std::string> args = {"--home", home_.path()};
    for (const auto& [key, value] : connection()) {
      args.push_back("--set");
      args.push_back(key + "=" + value);
    }
    // The test's own words come after the server's settings, so a repeated --set has the last
    // word. The failure cases rely on this to replace a good port with a bad one.
    args.insert(args.end(), words.begin(), words.end());
    std::ostringstream out, err;
    const int status = RunCli(args, out, err);
    return {status, out.str(), err.str()};
  }
  void loadRows(const std::string& utf8Rows) {
    // Writes the rows in Windows-1251. The test of UTF-8 input writes its own file instead of
    // calling this.
    test::WriteBytes(home_.file("rows.txt"), Utf8ToCp1251(utf8Rows));
    // The constructor has dropped the table, so the load also has to create it.
    LoadMySqlRows(engine_, {home_.file("rows.txt")});
  }
  // A batch engine over the book folder: titles from the server, no OCR, the list built.
  void forBatch(Engine& engine) const {
    // The book files must exist before this is called, because the list is built from the folder
    // at the end. The settings come first, since the folder to list is one of them.
    Settings& s = engine.settings();
    configure(s);
    s.setText("EditDir", books_.path());
    s.setChecked("CkBoxUseMySQL", true);
    s.setChecked("CBoxUseOCR", false);
    RebuildFileList(engine);
  }
  // Appends the name directly, so it counts on the folder's path ending in "/", the character that
  // bookFolder() cuts off.
  std::string book(const std::string& name) const { return books_.path() + name; }
  // The book folder as typed: without a trailing "/".
  std::string bookFolder() const { return books_.path().substr(0, books_.path().size() - 1); }

  // The order of these members matters: engine_ is built from home_ and hooks_, so they are
  // declared before it and destroyed after it.
  test::TempDir home_, books_;
  test::RecordingHooks hooks_;
  Engine engine_;
  TitleSources sources_;
};

TEST_F(MySql, RowsOfBothConvertersComeBackAsTheTitlesTheLocalBaseGives) {
  // The same records through each converter: once as base lines, once as MySQL load rows.
  test::WriteBytes(home_.file("rgb.csv"),
                   R"y("Война и мир","роман","Толстой Л.Н.","2001","1200 с.","5-02-033164-9 (в пер.)")y"
                   "\r\n"
                   R"y("Задачи","","Иванов; Петров","2010","300","978-5-17-000000-1")y"
                   "\r\n");
  test::WriteBytes(home_.file("books.xml"),
                   Utf8ToCp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<offers>\r\n"
                                "<offer id=\"1\" type=\"book\">\r\n<author>Булгаков М.А.</author>\r\n"
                                "<name>Мастер и Маргарита</name>\r\n<year>2011</year>\r\n"
                                "<ISBN>978-5-389-01686-6</ISBN>\r\n<page_extent>480</page_extent>\r\n</offer>\r\n"
                                "</offers>\r\n"));
  // Runs the CSV and the XML converter on the same inputs and switches both between base lines and
  // load rows, so that the two sets of output differ in format alone.
  auto convert = [&](bool mySql, const std::string& csvOut, const std::string& xmlOut) {
    const std::string flag = mySql ? "1" : "0";
    EXPECT_EQ(cli({"--set", "EditFileRGB.Text=" + home_.file("rgb.csv"), "--set", "EditFileRGBTxt.Text=" + csvOut,
                   "--set", "CBoxRGBtoMySQL.Checked=" + flag, "convert-csv"})
                  .status,
              0);
    EXPECT_EQ(cli({"--set", "EditFileOzon.Text=" + home_.file("books.xml"), "--set", "EditFileOzonTxt.Text=" + xmlOut,
                   "--set", "CkBoxOzonToMySQL.Checked=" + flag, "convert-xml"})
                  .status,
              0);
  };
  convert(false, home_.file("base-csv.txt"), home_.file("base-xml.txt"));
  convert(true, home_.file("rows-csv.txt"), home_.file("rows-xml.txt"));
  const CliRun load = cli({"load-mysql", home_.file("rows-csv.txt"), home_.file("rows-xml.txt")});
  ASSERT_EQ(load.status, 0) << load.err;
  // Two records from the CSV file and one from the XML file, added up over both arguments.
  EXPECT_EQ(load.out, "rows loaded: 3, skipped: 0\n");
  // The local base is the two converters' outputs joined, matching the table that was loaded from
  // both row files.
  test::WriteBytes(home_.file("base.txt"), ReadFileBytes(home_.file("base-csv.txt")) + ReadFileBytes(home_.file("base-xml.txt")));

  const std::vector<std::string> isbns = {"5-02-033164-9", "978-5-17-000000-1", "978-5-389-01686-6"};
  // Keyed by whether MySQL was the source, with the titles in the order of isbns.
  std::map<bool, std::vector<std::string>> titles;
  for (const bool mySql : {false, true}) {
    for (std::size_t i = 0; i < isbns.size(); ++i) {
      samples::MakeTextPdf(book("b" + std::to_string(i) + ".pdf"), 1, [&](int) { return "ISBN " + isbns[i]; });
      // Without this the second round could compare a title file left by the first round with
      // itself.
      std::filesystem::remove(book("b" + std::to_string(i) + ".pdf.NameBook"));
    }
    // Both rounds name the same base file and differ in CkBoxUseMySQL, so a difference between the
    // titles can come from nothing but the source.
    const CliRun run = cli({"--set", "EditDir.Text=" + books_.path(), "--set", "EditNBazaISBN.Text=" + home_.file("base.txt"),
                            "--set", std::string("CkBoxUseMySQL.Checked=") + (mySql ? "1" : "0"), "--set",
                            "CBoxUseOCR.Checked=0", "--set", "RGroupSetFAtt.ItemIndex=1", "batch"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (std::size_t i = 0; i < isbns.size(); ++i)
      titles[mySql].push_back(LoadTextRetry(book("b" + std::to_string(i) + ".pdf.NameBook")));
  }
  EXPECT_EQ(titles[true], titles[false]);
  // The subtitle joins the title and the binding note after the ISBN is dropped. The page count
  // "1200 с." is missing from the title, while the plain 480 of the XML record appears as "480с."
  // in the next check.
  EXPECT_EQ(titles[true][0], "Толстой Л.Н. Война и мир роман 2001г. ISBN 5-02-033164-9\r\n");
  EXPECT_EQ(titles[true][2], "Булгаков М.А. Мастер и Маргарита 2011г. 480с. ISBN 978-5-389-01686-6\r\n");
}

TEST_F(MySql, EveryRowIsALineABlankTitleIsLeftOutAndShortKeysAreNeverAsked) {
  loadRows("\"5020331649\",\"Война и мир\",\"Толстой Л.Н.\",\"2001\",\"1200\",\"5-02-033164-9\"\r\n"
           "\"5020331649\",\"BLANK_NAME\",\"Толстой\",\"2001\",\"1200\",\"5-02-033164-9\"\r\n"
           "\"5020331649\",\"Война и мир. Том 2\",\"Толстой Л.Н.\",\"2001\",\"600\",\"5-02-033164-9\"\r\n"
           "a line that is not a row\r\n");
  engine_.settings().setChecked("CkBoxUseMySQL", true);
  sources_.ConnectMySQL(engine_.settings());
  // Two ISBNs, of which the second shrinks to the four digits 1234 once its dashes are gone.
  test::WriteBytes(book("b.ISBN"), "5-02-033164-9\r\n1-2-3-4\r\n");
  ASSERT_TRUE(ResolveNameBook(engine_, sources_, book("b.ISBN"), book("b.NameBook")));
  // Three rows share the key, so one ISBN gives three lines. In the second, BLANK_NAME stands for
  // a missing title and is left out, while the author and the year remain.
  EXPECT_EQ(LoadTextRetry(book("b.NameBook")),
            "Толстой Л.Н. Война и мир 2001г. 1200с. ISBN 5-02-033164-9\r\n"
            "Толстой 2001г. 1200с. ISBN 5-02-033164-9\r\n"
            "Толстой Л.Н. Война и мир. Том 2 2001г. 600с. ISBN 5-02-033164-9\r\n");
  const auto log = hooks_.logLines();
  // A single statement fetches all the rows of a key.
  EXPECT_EQ(std::count(log.begin(), log.end(), "select * from tRGB where nISBN=\"5020331649\"; "), 1);
  for (const auto& line : log) EXPECT_EQ(line.find("\"1234\""), std::string::npos) << "a key of four is never asked";
  // The ISBN that was too short to ask about is not an error, so the count stays at one.
  EXPECT_EQ(hooks_.errors.size(), 1u) << "the line that is not a row is reported";
}

// load-mysql of a file written in UTF-8 by hand, with rows the table cannot take: Cyrillic
// arrives intact, each refused row says why, and the line numbers are those of the file.
TEST_F(MySql, LoadRowsInUtf8AndRefusedRowsWithTheirReasonsAndLines) {
  test::WriteBytes(
      home_.file("utf8.txt"),
      "\xEF\xBB\xBF\"5020331649\",\"Война и мир\",\"Толстой Л.Н.\",\"2001\",\"1200\",\"5-02-033164-9\"\r\n"
      "\"5020331649\",\"Война\rи мир\",\"Толстой\",\"2001\",\"1\",\"5-02-033164-9\"\r\n"
      "\"5020331649\",\"" +
          std::string(513, 'x') +
          "\",\"Толстой\",\"2001\",\"1\",\"5-02-033164-9\"\r\n"
          "not a row\r\n"
          "\"9785389016866\",\"Мастер и Маргарита\",\"Булгаков М.А.\",\"2011\",\"480\",\"978-5-389-01686-6\"");
  const CliRun load = cli({"load-mysql", home_.file("utf8.txt")});
  // Refused rows do not make the command fail. They are counted and reported.
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.out, "rows loaded: 2, skipped: 3\n");
  EXPECT_NE(load.err.find("загружено строк: 2 из " + home_.file("utf8.txt") + ", всего 2"), std::string::npos)
      << "the progress shows the file's rows beside the total: " << load.err;
  for (const std::string& line : {home_.file("utf8.txt") + ", строка 2: знак CR внутри значения 2, пропущена",
                                  home_.file("utf8.txt") + ", строка 3: значение 2 длиннее 512 знаков, пропущена",
                                  home_.file("utf8.txt") + ", строка 4: не строка загрузки MySQL, пропущена"})
    EXPECT_NE(load.err.find(line), std::string::npos) << load.err;
  engine_.settings().setChecked("CkBoxUseMySQL", true);
  sources_.ConnectMySQL(engine_.settings());
  // Comes from the last row, so it also shows that the missing line end lost nothing.
  EXPECT_EQ(GetNameBook(engine_, sources_, "978-5-389-01686-6"),
            "Булгаков М.А. Мастер и Маргарита 2011г. 480с. ISBN 978-5-389-01686-6");
  EXPECT_EQ(GetNameBook(engine_, sources_, "5-02-033164-9"),
            "Толстой Л.Н. Война и мир 2001г. 1200с. ISBN 5-02-033164-9");
}

// Control characters a table holds (an escape sequence, a line break inside a title) reach
// neither the terminal of test-mysql nor the title satellite, and split no title.
TEST_F(MySql, ControlCharactersOfCellsBecomeBlanks) {
  // The table is made and filled by SQL because the loader refuses a value with a CR in it, as the
  // test above shows. The columns have to match those that the lookups read.
  Root(
      "CREATE TABLE IF NOT EXISTS ambrel_test.tRGB (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, "
      "nISBN VARCHAR(13) NOT NULL, Title VARCHAR(512) NOT NULL, Author VARCHAR(255) NOT NULL, Year VARCHAR(128) NOT "
      "NULL, "
      "Pages VARCHAR(128) NOT NULL, ISBN VARCHAR(255) NOT NULL) DEFAULT CHARSET=utf8mb4; "
      "INSERT INTO ambrel_test.tRGB (nISBN, Title, Author, Year, Pages, ISBN) VALUES "
      "('9785392011537', CONCAT('Война', CHAR(13), CHAR(10), 'и мир'), CONCAT(CHAR(27), '[2JТолстой'), '2001', '1', "
      "'978-5-392-01153-7')");
  const CliRun test = cli({"test-mysql"});
  EXPECT_EQ(test.status, 0) << test.err;
  // The terminal would act on an escape byte, so none may reach standard output.
  EXPECT_EQ(test.out.find('\x1b'), std::string::npos) << test.out;
  test::WriteBytes(book("b.ISBN"), "978-5-392-01153-7\r\n");
  engine_.settings().setChecked("CkBoxUseMySQL", true);
  sources_.ConnectMySQL(engine_.settings());
  ASSERT_TRUE(ResolveNameBook(engine_, sources_, book("b.ISBN"), book("b.NameBook")));
  // The line break inside the title becomes one blank. Of the escape sequence, the escape byte and
  // the bracket go and the printable "2J" stays in front of the author.
  EXPECT_EQ(LoadTextRetry(book("b.NameBook")), "2JТолстой Война и мир 2001г. 1с. ISBN 978-5-392-01153-7\r\n");
}

TEST_F(MySql, CrossLookupAsksForTheOtherFormOfTheIsbn) {
  // The table holds the 13-digit key alone, so the book's 10-digit ISBN finds nothing on the first
  // try.
  loadRows("\"9785392011537\",\"Мастер и Маргарита\",\"Булгаков М.А.\",\"2011\",\"480\",\"978-5-392-01153-7\"\r\n");
  engine_.settings().setChecked("CkBoxUseMySQL", true);
  engine_.settings().setChecked("CBoxIsbnCrossLookup", true);
  sources_.ConnectMySQL(engine_.settings());
  test::WriteBytes(book("b.ISBN"), "5-392-01153-5\r\n");
  ASSERT_TRUE(ResolveNameBook(engine_, sources_, book("b.ISBN"), book("b.NameBook")));
  // The title ends with the ISBN as the book gives it and not with the record's 978 form.
  EXPECT_EQ(LoadTextRetry(book("b.NameBook")), "Булгаков М.А. Мастер и Маргарита 2011г. 480с. ISBN 5-392-01153-5\r\n");
  const auto log = hooks_.logLines();
  // The two statements show the conversion: 5392011535 loses its check digit 5, gets 978 in front
  // and a new check digit 7, which makes 9785392011537.
  EXPECT_EQ(std::count(log.begin(), log.end(), "select * from tRGB where nISBN=\"5392011535\"; "), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "select * from tRGB where nISBN=\"9785392011537\"; "), 1);
}

TEST_F(MySql, LoadingWorksAlsoWhereTheServerRefusesLocalFiles) {
  // The server now refuses LOAD DATA LOCAL, so the rows have to arrive another way.
  Root("SET GLOBAL local_infile = 0");
  std::string rows;
  for (int i = 0; i < 2500; ++i)
    rows += "\"97850000" + std::to_string(10000 + i) + "\",\"Книга " + std::to_string(i) + " 'в кавычках' \\ \",\"\",\"\",\"\",\"\"\r\n";
  loadRows(rows);
  // The setting belongs to the whole server and outlasts this test, so it is switched back for the
  // ones that follow.
  Root("SET GLOBAL local_infile = 1");
  sources_.ConnectMySQL(engine_.settings());
  const QueryRows count = sources_.titleDatabase().Query("select count(*) as n, max(Title) as t from tRGB");
  EXPECT_EQ(count.value(0, "n"), "2500");
  // Titles compare as text, which is why number 999 is the greatest and not 2499. The value also
  // ends in a blank after the backslash, and that has to survive as well.
  EXPECT_EQ(count.value(0, "t"), "Книга 999 'в кавычках' \\ ") << "quotes and backslashes arrive as they were";
}

TEST_F(MySql, TheTestLogsThePartsLinesAndNothingWhileTheConnectionIsOpen) {
  // The key is the one TestMySQL itself asks for, so the logged statements find this row.
  loadRows("\"9785392011537\",\"Мастер и Маргарита\",\"Булгаков М.А.\",\"2011\",\"480\",\"978-5-392-01153-7\"\r\n");
  TestMySQL(engine_, sources_);
  const std::string sep(61, '-');
  // The whole log is compared, so the order, the blanks before each semicolon and the separators
  // all count.
  EXPECT_EQ(hooks_.logLines(),
            (std::vector<std::string>{
                "select * from tRGB where (id<10) or (nISBN=\"9785392011537\") ; ",
                "1 9785392011537 Мастер и Маргарита Булгаков М.А. 2011 480 978-5-392-01153-7", sep,
                "GetNameBookMySQL('select * from tRGB where nISBN=\"9785392011537\"; ')",
                "select * from tRGB where nISBN=\"9785392011537\" ; ",
                "Булгаков М.А. Мастер и Маргарита 2011г. 480с. ISBN 978-5-392-01153-7", sep,
                "GetNameBookMySQL('select * from tRGB where (id<10) or (nISBN=\"9785392011537\"); ')",
                "select * from tRGB where (id<10) or (nISBN=\"9785392011537\") ; ",
                "Булгаков М.А. Мастер и Маргарита 2011г. 480с. ISBN 978-5-392-01153-7", sep}));
  EXPECT_FALSE(sources_.titleDatabase().connected()) << "closed at the end";
  // Clears the first run's lines, so that the empty log checked below speaks for the second run
  // alone.
  hooks_.logs.clear();
  sources_.ConnectMySQL(engine_.settings());
  // With a connection already open the call logs nothing and does not close what it did not open.
  TestMySQL(engine_, sources_);
  EXPECT_TRUE(hooks_.logLines().empty());
  EXPECT_TRUE(sources_.titleDatabase().connected()) << "an open connection is left to its owner";
}

TEST_F(MySql, EachFailureEndsWithAClearMessageAndTheBooksKeepTheirSatellites) {
  loadRows("\"5020331649\",\"Война и мир\",\"Толстой Л.Н.\",\"2001\",\"1200\",\"5-02-033164-9\"\r\n");
  samples::MakeTextPdf(book("b.pdf"), 1, [](int) { return std::string("ISBN 5-02-033164-9"); });
  // A title from an earlier run. Each failing batch has to leave it byte for byte.
  test::WriteBytes(book("b.pdf.NameBook"), "older\r\n");
  // A database the user may enter but which has no tRGB table. The rights are given for both names
  // under which the server may see a client on this machine.
  Root("CREATE DATABASE IF NOT EXISTS ambrel_empty; GRANT ALL ON ambrel_empty.* TO 'ambrel'@'127.0.0.1'; "
       "GRANT ALL ON ambrel_empty.* TO 'ambrel'@'localhost'");
  // A listener that accepts and never speaks, and a port where nothing listens (a stopped server).
  test::HttpServer silent([](const std::string&) {
    test::HttpReply reply;
    // In the MySQL protocol the server speaks first. A client connecting here waits for a greeting
    // that does not come, and has to give up by itself.
    reply.neverAnswer = true;
    return reply;
  });
  // Takes the digits after the last colon, since the first colon of the URL belongs to its scheme.
  const std::string silentPort = silent.url().substr(silent.url().rfind(':') + 1);
  const std::string closedPort = std::to_string(test::UnusedLoopbackPort());

  struct Case {
    const char* what;
    std::vector<std::string> sets;
    // A fragment looked for in standard error. For the server's own errors it is a stable piece of
    // the text and not the whole message.
    std::string message;
  };
  const Case cases[] = {
      {"a port that is not a number", {"EditPortMySQL.Text=abc"}, "Порт MySQL должен быть числом от 1 до 65535"},
      {"a port out of range", {"EditPortMySQL.Text=70000"}, "Порт MySQL должен быть числом от 1 до 65535"},
      {"a server that does not answer", {"EditPortMySQL.Text=" + closedPort}, "(connection refused)"},
      {"a server that accepts and never speaks", {"EditPortMySQL.Text=" + silentPort}, "handshake"},
      {"a wrong password", {"edtPassword.Text=wrong"}, "Access denied"},
      {"an unknown database", {"edtDatabase.Text=no_such_base"}, "no_such_base"},
      {"a missing table", {"edtDatabase.Text=ambrel_empty"}, "tRGB"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words;
    // The setting under test goes in first, as words[0] and words[1], because the test-mysql run
    // below picks it out from there.
    for (const auto& set : c.sets) words.insert(words.end(), {"--set", set});
    words.insert(words.end(), {"--set", "EditDir.Text=" + books_.path(), "--set", "CkBoxUseMySQL.Checked=1", "--set",
                               "CBoxUseOCR.Checked=0", "--set", "RGroupSetFAtt.ItemIndex=1", "batch"});
    if (c.sets[0].starts_with("edtPassword")) unsetenv("AMBREL_MYSQL_PASSWORD");
    const CliRun run = cli(words);
    setenv("AMBREL_MYSQL_PASSWORD", Server("PASSWORD").c_str(), 1);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    // Checked after each case, so one that damaged the title file is named in the failure.
    EXPECT_EQ(LoadTextRetry(book("b.pdf.NameBook")), "older\r\n") << c.what;
    // Runs the connection test with the same bad setting, which must fail just as the batch did.
    const CliRun test = cli(words.size() > 2 ? std::vector<std::string>{words[0], words[1], "test-mysql"}
                                             : std::vector<std::string>{"test-mysql"});
    EXPECT_EQ(test.status, 1) << c.what;
  }
}

TEST_F(MySql, AServerThatGoesAwayMidRunEndsTheBatchAndTheBookKeepsItsErrorFlag) {
  loadRows("\"5020331649\",\"Война и мир\",\"Толстой Л.Н.\",\"2001\",\"1200\",\"5-02-033164-9\"\r\n");
  samples::MakeTextPdf(book("a.pdf"), 1, [](int) { return std::string("ISBN 5-02-033164-9"); });
  // The server drops the run's connection as the first book starts (its first log line).
  class KillingHooks : public test::RecordingHooks {
   public:
    // Calls the base class first, so the line is still recorded. The done flag limits the kill to
    // one, however many more lines mention the book.
    void appendLog(OperationId log, std::string_view line) override {
      test::RecordingHooks::appendLog(log, line);
      if (done || line.find("a.pdf") == std::string_view::npos) return;
      // Closes every connection of that user from the server's side, which to the program looks
      // like a server that went away.
      Root("KILL USER ambrel");
      done = true;
    }
    bool done = false;
  } hooks;
  Engine engine(home_.path(), hooks);
  engine.settings().setNumber("RGroupSetFAtt", 1);
  forBatch(engine);
  BookPipelines pipelines(engine);
  // The error leaves RunBatch instead of being noted for the one book, since without the server
  // the remaining books could not be titled either.
  EXPECT_THROW(RunBatch(engine, sources_, pipelines), DatabaseError);
  EXPECT_TRUE(FileExists(book("a.pdf.Error"))) << "the book keeps its marker";
  EXPECT_FALSE(sources_.titleDatabase().connected());
}

TEST_F(MySql, BooksSideBySideShareTheConnection) {
  loadRows("\"5020331649\",\"Война и мир\",\"Толстой Л.Н.\",\"2001\",\"1200\",\"5-02-033164-9\"\r\n");
  for (int i = 0; i < 8; ++i)
    samples::MakeTextPdf(book("b" + std::to_string(i) + ".pdf"), 1, [](int) { return std::string("ISBN 5-02-033164-9"); });
  test::RecordingHooks hooks;
  Engine engine(home_.path(), hooks);
  // Up to four books in work at once, all asking through the one sources_.
  engine.settings().setNumber("SpinEditBooksAtOnce", 4);
  forBatch(engine);
  BookPipelines pipelines(engine);
  RunBatch(engine, sources_, pipelines);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(LoadTextRetry(book("b" + std::to_string(i) + ".pdf.NameBook")),
              "Толстой Л.Н. Война и мир 2001г. 1200с. ISBN 5-02-033164-9\r\n")
        << i;
  const auto log = hooks.logLines();
  // One statement for each of the eight books: nothing is remembered from one book to the next,
  // and no statement is lost or sent twice.
  EXPECT_EQ(std::count(log.begin(), log.end(), "select * from tRGB where nISBN=\"5020331649\"; "), 8);
}

// Books without an ISBN with MySQL as the source: tRGB's FULLTEXT index, missing at first (said in
// one line, the batch goes on without it), built by index-base (once), then the batch titles the
// book by its record, and two books at once find what one finds.
TEST_F(MySql, BooksWithoutAnIsbnAreMatchedThroughTheFullTextIndexOfTRGB) {
  // No row has an ISBN, and the first is the right one. The others are near misses: another
  // volume, the same volume in a later printing, and a different author's book with the short
  // title.
  loadRows("\"\",\"Теоретическая физика. Т. 1. Механика\",\"Ландау Л. Д., Лифшиц Е. М.\",\"1973\",\"208\",\"\"\r\n"
           "\"\",\"Теоретическая физика. Т. 2. Теория поля\",\"Ландау Л. Д., Лифшиц Е. М.\",\"1973\",\"504\",\"\"\r\n"
           "\"\",\"Теоретическая физика. Т. 1. Механика\",\"Ландау Л. Д., Лифшиц Е. М.\",\"1988\",\"216\",\"\"\r\n"
           "\"\",\"Механика\",\"Сивухин Д. В.\",\"1979\",\"520\",\"\"\r\n");
  for (int i = 0; i < 4; ++i)
    samples::MakeTextDjvu(book("scan" + std::to_string(i) + ".djvu"), 2, [](int k) {
      // The page writes the volume as a Roman "ТОМ I" where the record has "Т. 1.", in capitals
      // and with the initials first. The year 1973 is what separates the record of 208 pages from
      // the one of 216.
      return k == 1 ? std::string("Л. Д. ЛАНДАУ, Е. М. ЛИФШИЦ ТЕОРЕТИЧЕСКАЯ ФИЗИКА ТОМ I МЕХАНИКА МОСКВА 1973")
                    : "текст";
    });
  const auto run = [&](int atOnce) {
    // Removes the titles of the run before, so that each file found later was written by the run
    // being checked.
    for (int i = 0; i < 4; ++i) std::filesystem::remove(book("scan" + std::to_string(i) + ".djvu.NameBook"));
    test::RecordingHooks hooks;
    Engine engine(home_.path(), hooks);
    engine.settings().setChecked("CBoxTitleByText", true);
    engine.settings().setNumber("SpinEditBooksAtOnce", atOnce);
    forBatch(engine);
    BookPipelines pipelines(engine);
    EXPECT_EQ(RunBatch(engine, sources_, pipelines), 0u);
    return hooks.logLines();
  };
  // The index does not exist yet. The run still ends normally and explains once why titles are not
  // searched by text.
  const auto without = run(1);
  EXPECT_NE(std::find(without.begin(), without.end(),
                      "Названия по тексту (без ISBN) в этой работе не ищутся: у таблицы tRGB нет индекса FULLTEXT "
                      "ftTitleAuthor (кнопка \"Индекс названий\" или ambrel-cli index-base при \"Исп. MySQL\")"),
            without.end());
  // A book without a title gets no title file at all, not an empty one.
  EXPECT_FALSE(FileExists(book("scan0.djvu.NameBook")));

  const CliRun built = cli({"--set", "CkBoxUseMySQL.Checked=1", "index-base"});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out,
            "ALTER TABLE tRGB ADD FULLTEXT INDEX ftTitleAuthor (Title, Author)\n"
            "tRGB: built the FULLTEXT index ftTitleAuthor\n");
  // A second call sees the index and does not alter the table again.
  EXPECT_EQ(cli({"--set", "CkBoxUseMySQL.Checked=1", "index-base"}).out,
            "tRGB: the FULLTEXT index ftTitleAuthor is there already\n");
  // One book at a time and then two, with the same expected titles both times.
  for (const int atOnce : {1, 2}) {
    (void)run(atOnce);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(LoadTextRetry(book("scan" + std::to_string(i) + ".djvu.NameBook")),
                "Ландау Л. Д., Лифшиц Е. М. Теоретическая физика. Т. 1. Механика 1973г. 208с.\r\n")
          << atOnce << " " << i;
  }
}

// References of books titled by their ISBN come from tRGB's record when MySQL is the source.
TEST_F(MySql, ReferencesOfBooksTitledByIsbnComeFromTheTable) {
  loadRows("\"9785389016866\",\"Мастер и Маргарита\",\"Булгаков М. А.\",\"2011\",\"480\",\"978-5-389-01686-6\"\r\n");
  // No more than a PDF header: there is no text in it to read, so the reference has to be put
  // together from the files beside it and the table.
  test::WriteBytes(book("m.pdf"), "%PDF-1.4\n");
  test::WriteBytes(book("m.pdf.ISBN"), "978-5-389-01686-6\r\n");
  // The saved title has no year and no page count. PY and SP in the expected output therefore show
  // that the record was fetched from the table.
  test::WriteBytes(book("m.pdf.NameBook"), Utf8ToCp1251("Булгаков М. А. Мастер и Маргарита\r\n"));
  const CliRun ris = cli({"--set", "CkBoxUseMySQL.Checked=1", "--quiet", "report", "--format", "ris", bookFolder()});
  ASSERT_EQ(ris.status, 0) << ris.err;
  // The author's surname is set off with a comma, so "Булгаков М. А." turns into "Булгаков, М.
  // А.".
  EXPECT_EQ(ris.out, "TY  - BOOK\r\nTI  - Мастер и Маргарита\r\nAU  - Булгаков, М. А.\r\nPY  - 2011\r\n"
                     "SN  - 978-5-389-01686-6\r\nSP  - 480\r\nL1  - " + bookFolder() + "/m.pdf\r\nER  - \r\n");
  // The summary goes to standard error, which keeps the exported references on standard output
  // free of other text.
  EXPECT_NE(ris.err.find("Выгружено ссылок: 1, книг без названия (не выгружены): 0"), std::string::npos) << ris.err;
}

// Stop while the server builds the FULLTEXT index cancels it: the table is left without one.
TEST_F(MySql, StopCancelsTheFullTextIndexTheServerBuilds) {
  // Creates the table through the loader, so that the bulk insert below has something to add to.
  loadRows("\"\",\"Механика\",\"Сивухин Д. В.\",\"1979\",\"520\",\"\"\r\n");
  // The table seq_1_to_400000 is a virtual one of MariaDB's sequence engine, with one row for each
  // number. So many rows make the index build last long enough for the stop to reach it.
  Root("INSERT INTO ambrel_test.tRGB (nISBN, Title, Author, Year, Pages, ISBN) SELECT '', CONCAT('Заглавие ', seq, ' "
       "книги ', seq * 7), CONCAT('Автор', seq), '2000', '100', '' FROM ambrel_test.seq_1_to_400000");
  class StopOnStatus : public test::RecordingHooks {
   public:
    // Raises the stop flag when the build announces itself, so the request arrives while the
    // server is at work and not before.
    void showStatus(std::string_view text) override {
      RecordingHooks::showStatus(text);
      if (text.starts_with("Сервер MySQL строит индекс") && engine) engine->StopFlag = true;
    }
    // Null until the test sets it. The engine needs the hooks when it is built, so the hooks can
    // learn of the engine only afterwards.
    Engine* engine = nullptr;
  } hooks;
  Engine engine(home_.path(), hooks);
  configure(engine.settings());
  hooks.engine = &engine;
  EXPECT_EQ(BuildMySqlTitleIndex(engine), MySqlIndexBuild::Stopped);
  EXPECT_EQ(hooks.statuses.back(), "Индекс названий таблицы tRGB не построен: остановлено");
  engine.settings().setChecked("CkBoxUseMySQL", true);
  // Asks the server itself over a new connection whether an index was left, instead of relying on
  // the returned result.
  sources_.ConnectMySQL(engine.settings());
  EXPECT_FALSE(MySqlHasTitleIndex(sources_));
  sources_.DisconnectMySQL();
}

// The server's database, with the run's connection killed by the server as the n-th statement
// is sent: a server gone mid-run at a moment the test chooses.
class DroppedAt : public TitleDatabase {
 public:
  // Wraps the real database, so the failure comes from a connection that is really dead. The count
  // n starts at 1.
  explicit DroppedAt(int n) : n_(n), real_(MakeMySqlTitleDatabase()) {}
  bool connected() const override { return real_->connected(); }
  void ConnectMySQL(const std::string& host, const std::string& port, const std::string& database,
                    const std::string& password, const std::string& user) override {
    real_->ConnectMySQL(host, port, database, password, user);
  }
  // Connecting and disconnecting pass straight through and are not counted: n counts calls of
  // Query.
  void DisconnectMySQL() override { real_->DisconnectMySQL(); }
  QueryRows Query(const std::string& sql) override {
    // The kill comes before the statement is passed on, so statement n is the first to meet the
    // dead connection. The counter is a plain int and is right only when calls come one at a time.
    if (++sent_ == n_) Root("KILL USER ambrel");
    return real_->Query(sql);
  }

 private:
  int n_, sent_ = 0;
  std::unique_ptr<TitleDatabase> real_;
};

// Four books at once and the server gone at one statement or another: the book whose step failed
// alone keeps ".Error"; every other book is either done (its title found before) or ends as a
// stopped book, with no satellite left; the message says it is MySQL and which book.
TEST_F(MySql, AServerGoneWithFourBooksAtOnceLeavesOneErrorFlagWhateverTheTiming) {
  loadRows("\"5020331649\",\"Война и мир\",\"Толстой Л.Н.\",\"2001\",\"1200\",\"5-02-033164-9\"\r\n");
  // Made once and copied for each book, which saves building a PDF ten times for each of the four
  // drops.
  samples::MakeTextPdf(home_.file("model.pdf"), 1, [](int) { return std::string("ISBN 5-02-033164-9"); });
  // With 1 no statement is answered at all. With 7 six are answered first, so some books can be
  // finished when the connection goes.
  for (const int dropAt : {1, 2, 4, 7}) {
    // Clears the flags and titles of the previous drop, which would otherwise be counted again.
    std::filesystem::remove_all(books_.path());
    std::filesystem::create_directories(books_.path());
    // Every book has what an earlier run and its user gave it: an ISBN typed by hand, a hash.
    for (int i = 0; i < 10; ++i) {
      std::filesystem::copy_file(home_.file("model.pdf"), book("b" + std::to_string(i) + ".pdf"));
      // Written without dashes, so a file that the run had rewritten in another form would show up
      // in the byte comparison below.
      test::WriteBytes(book("b" + std::to_string(i) + ".pdf.ISBN"), "5020331649\r\n");
      test::WriteBytes(book("b" + std::to_string(i) + ".pdf.tth"), "an earlier hash\r\n");
    }
    test::RecordingHooks hooks;
    Engine engine(home_.path(), hooks);
    engine.settings().setNumber("SpinEditBooksAtOnce", 4);
    engine.settings().setNumber("RGroupSetFAtt", 1);
    forBatch(engine);
    // New sources for each drop, since the statement counter and the broken connection live inside
    // them.
    TitleSources sources;
    sources.setTitleDatabase(std::make_unique<DroppedAt>(dropAt));
    BookPipelines pipelines(engine);
    try {
      RunBatch(engine, sources, pipelines);
      // Reached only when RunBatch returns normally, which would mean that the failure was
      // swallowed.
      ADD_FAILURE() << "the run ended without its error, drop at " << dropAt;
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("MySQL"), std::string::npos) << e.what();
      // The message has to end with the path of the book whose step failed, in brackets.
      EXPECT_TRUE(std::regex_search(e.what(), std::regex("\\(книга .*/b[0-9]\\.pdf\\)$"))) << e.what();
    }
    int flagged = 0;
    for (int i = 0; i < 10; ++i) {
      const std::string b = book("b" + std::to_string(i) + ".pdf");
      if (FileExists(b + ".Error")) {
        // The book that failed is counted and its other files are not examined.
        ++flagged;
        continue;
      }
      // A book the server's failure stopped (or never reached) is as it was: nothing of the run's,
      // nothing of its own gone.
      const bool done = FileExists(b + ".NameBook");
      // Both files must exist for a finished book and be gone for a stopped one. A single one of
      // the two would be a half-cleaned book.
      for (const char* ext : {".info", ".txt"})
        EXPECT_EQ(FileExists(b + ext), done) << "drop at " << dropAt << ": book " << i << ext;
      EXPECT_EQ(test::ReadBytes(b + ".tth"), "an earlier hash\r\n") << "drop at " << dropAt << ": book " << i;
      if (!done) {
        // Checked for unfinished books alone: a finished one may have had its ISBN file written
        // anew.
        EXPECT_EQ(test::ReadBytes(b + ".ISBN"), "5020331649\r\n") << "drop at " << dropAt << ": book " << i;
      }
    }
    // Up to four books are in work when the connection goes, yet exactly one may carry the flag.
    EXPECT_EQ(flagged, 1) << "drop at " << dropAt;
  }
}

// What a server or a book may bring that the statement as written would fail on: a server whose
// sql_mode reads double quotes as names, and an ".ISBN" line of megabytes of digits (more than the
// server takes in one statement) that would end every rerun at the same book.
TEST_F(MySql, AnsiQuotesOnTheServerAndAnAbsurdIsbnLineCostNothing) {
  loadRows("\"5020331649\",\"Война и мир\",\"Толстой Л.Н.\",\"2001\",\"1200\",\"5-02-033164-9\"\r\n");
  // In ANSI mode text in double quotes is a column name, while the lookup statements put the key
  // in double quotes. The global mode applies to connections opened afterwards, so it is set
  // before the lookup connects.
  Root("SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, ',ANSI')");
  // Puts the mode back when the test ends, also when a check or an exception ends it early,
  // because the setting outlasts the connection that made it.
  struct Restore {
    ~Restore() { Root("SET GLOBAL sql_mode = DEFAULT"); }
  } restore;
  test::WriteBytes(book("a.pdf"), "%PDF-1.4\n");
  // 20 << 20 is 20971520 digits, the very number the log line below reports. A good ISBN follows,
  // so the test can see that the work goes on after the long line.
  test::WriteBytes(book("a.pdf.ISBN"), std::string(20 << 20, '7') + "\r\n5-02-033164-9\r\n");
  Settings& s = engine_.settings();
  s.setText("EditDir", bookFolder());
  s.setNumber("RGroupSetFAtt", 1);
  s.setChecked("CkBoxUseMySQL", true);
  RebuildFileList(engine_);
  ReFindNameBooks(engine_, sources_);
  // The title comes from the second line: the long one was skipped and did not end the book.
  EXPECT_EQ(LoadTextRetry(book("a.pdf.NameBook")), "Толстой Л.Н. Война и мир 2001г. 1200с. ISBN 5-02-033164-9\r\n");
  const auto log = hooks_.logLines();
  EXPECT_NE(
      std::find(log.begin(), log.end(),
                " слишком длинный ISBN пропущен (20971520 знаков): " + std::string(kMaxIsbnKeyLength, '7') + "..."),
      log.end());
}

TEST_F(MySql, ReFindingReplacesTitlesOrLeavesThemAndHidesWithDa) {
  loadRows("\"5020331649\",\"Война и мир\",\"Толстой Л.Н.\",\"2001\",\"1200\",\"5-02-033164-9\"\r\n");
  // Three stubs: a has an ISBN the table knows, b one it does not, and c has no ISBN file.
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) test::WriteBytes(book(name), "%PDF-1.4\n");
  test::WriteBytes(book("a.pdf.ISBN"), "5-02-033164-9\r\n");
  test::WriteBytes(book("a.pdf.NameBook"), "from the online catalogue\r\n");
  test::WriteBytes(book("b.pdf.ISBN"), "978-0-00-000000-2\r\n");
  test::WriteBytes(book("b.pdf.NameBook"), "kept\r\n");
  test::WriteBytes(book("c.pdf.txt"), "no ISBN\r\n");
  Settings& s = engine_.settings();
  s.setText("EditDir", bookFolder());
  s.setNumber("RGroupSetFAtt", 1);
  RebuildFileList(engine_);

  ReFindNameBooks(engine_, sources_);  // an empty local base
  // There is no line for c, as a book without an ISBN file is not looked up.
  EXPECT_EQ(
      hooks_.logLines(OperationId::LibraryCatalogue),
      (std::vector<std::string>{"НЕ найдено назв. для " + book("a.pdf"), "НЕ найдено назв. для " + book("b.pdf")}));
  // A search that finds nothing leaves the earlier title in place.
  EXPECT_EQ(LoadTextRetry(book("a.pdf.NameBook")), "from the online catalogue\r\n");

  hooks_.logs.clear();
  s.setChecked("CkBoxUseMySQL", true);
  s.setNumber("RGroupSetFAtt", 0);
  ReFindNameBooks(engine_, sources_);
  // The same two books are asked about again. With the table as the source the first is now found.
  EXPECT_EQ(hooks_.logLines(OperationId::LibraryCatalogue),
            (std::vector<std::string>{"Найдено назв. для " + book("a.pdf"), "НЕ найдено назв. для " + book("b.pdf")}));
  EXPECT_EQ(LoadTextRetry(book("a.pdf.NameBook")), "Толстой Л.Н. Война и мир 2001г. 1200с. ISBN 5-02-033164-9\r\n");
  // The ISBN is missing from the table as well, so the title is kept here too.
  EXPECT_EQ(LoadTextRetry(book("b.pdf.NameBook")), "kept\r\n");
  EXPECT_FALSE(sources_.titleDatabase().connected()) << "closed at the end";
  // Includes c's text file and b's kept title, so with this setting files are hidden whether or
  // not a title was found.
  for (const char* satellite : {"a.pdf.ISBN", "a.pdf.NameBook", "b.pdf.NameBook", "c.pdf.txt"})
    EXPECT_TRUE(HasHiddenOrSystemAttribute(book(satellite))) << satellite;
}

TEST_F(MySql, ThePasswordIsNeverShownLoggedOrStoredInTheClear) {
  loadRows("\"5020331649\",\"Война и мир\",\"Толстой Л.Н.\",\"2001\",\"1200\",\"5-02-033164-9\"\r\n");
  const std::string password = Server("PASSWORD");
  const CliRun settings = cli({"settings"});
  EXPECT_EQ(settings.out.find(password), std::string::npos);
  // The key is listed with a mask, which shows that a password is set without giving it away.
  EXPECT_NE(settings.out.find("edtPassword.Text=********"), std::string::npos);
  // Writes ops.txt in the home folder. The child process below takes the password from there.
  ASSERT_EQ(cli({"save-settings"}).status, 0);
  EXPECT_EQ(ReadFileBytes(home_.file("ops.txt")).find(password), std::string::npos);
  const CliRun test = cli({"test-mysql"});
  EXPECT_EQ(test.status, 0) << test.err;
  // Both streams are searched, since either could carry a connection message.
  EXPECT_EQ((test.out + test.err).find(password), std::string::npos);
  // Saved sealed: a later run connects with it, and the process list shows no password.
  unsetenv("AMBREL_MYSQL_PASSWORD");
  // The port is not kept in ops.txt: every start begins with 3306.
  test::ChildIo quiet;
  quiet.stdoutFile = "/dev/null";
  // A real process is needed here, because cli() runs inside the test and has no command line of
  // its own to inspect.
  const pid_t pid = test::StartChild(
      {AMBREL_CLI_PATH, "--home", home_.path(), "--set", "EditPortMySQL.Text=" + Server("PORT"), "test-mysql"}, quiet);
  ASSERT_GT(pid, 0);
  // Read before WaitChild, because the process's entry under /proc disappears once the child has
  // been waited for.
  const std::string cmdline = [&] {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    // Reads raw bytes to the end: the arguments in this file are separated by zero bytes and not
    // by line ends.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const int status = test::WaitChild(pid);
  EXPECT_EQ(cmdline.find(password), std::string::npos);
  // The variable was removed from the environment before the start, so a successful exit means
  // that the saved password was unsealed and accepted.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the sealed password from ops.txt connects";
}

}  // namespace
}  // namespace ambrel
