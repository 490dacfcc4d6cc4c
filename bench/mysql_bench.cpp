// MySQL: load-mysql of a million load rows against the MariaDB client's own
// LOAD DATA LOCAL INFILE of the same rows into the same table; re-finding 10,000 books with
// MySQL on loopback and with the local base, time per book. Starts a private server
// (scripts/test-db.sh) for the run.
//   build/bin/bench_mysql [ROWS=1000000] [BOOKS=10000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "batch/refind.h"
#include "batch/work_list.h"
#include "book_maker.h"
#include "extract/tool_script.h"
#include "lookup/mysql_catalogue.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/temp_dir.h"

using namespace ambrel;
using Clock = std::chrono::steady_clock;

namespace {

// Uses the steady clock, so a change of the system time during a load does not distort the result.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int rowCount = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int bookCount = argc > 2 ? std::atoi(argv[2]) : 10000;
  test::TempDir dir;
  const std::string server = dir.file("server");
  const std::string script = std::string(AMBREL_SOURCE_DIR) + "/scripts/test-db.sh";
  samples::Shell("bash " + ShellQuote(script) + " start " + ShellQuote(server));
  // The server script leaves its settings as NAME=value lines. The split is at the first equals
  // sign, so a value may contain more of them, and lines without one are passed over.
  std::map<std::string, std::string> env;
  std::ifstream envFile(server + "/env");
  for (std::string line; std::getline(envFile, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  const std::string socket = env["AMBREL_TEST_MYSQL_SOCKET"];
  // Runs one statement as the server's root through the command-line client, over the socket. The
  // SQL is quoted for the shell as a single argument, so it may hold spaces and quotes.
  auto root = [&](const std::string& sql) {
    samples::Shell("mariadb --no-defaults --socket=" + ShellQuote(socket) + " -u root ambrel_test -e " + ShellQuote(sql));
  };

  // The load rows: Cyrillic titles, as the converters write them.
  std::string rows;
  // Keys run without gaps from 9785000000000 to that number plus rowCount - 1. The re-finding part
  // below relies on this range to choose keys that are in the table and keys that are not.
  for (int i = 0; i < rowCount; ++i) {
    const std::string key = std::to_string(9785000000000LL + i);
    rows += "\"" + key + "\",\"Название книги номер " + std::to_string(i) + "\",\"Автор А.А.\",\"2001\",\"300\",\"" + key +
            "\"\r\n";
  }
  const std::string file = dir.file("rows.txt");
  // The bytes have to be Windows-1251, since the client's statement below declares CHARACTER SET
  // cp1251 for the same file.
  WriteFileAtomically(file, Utf8ToCp1251(rows));

  QuietHooks hooks;
  Engine engine(dir.path(), hooks);
  Settings& s = engine.settings();
  // The host setting is given the path of the socket, so the engine reaches the private server
  // without a TCP port.
  s.setText("edtHostName", socket);
  s.setText("edtDatabase", "ambrel_test");
  s.setText("edtUserName", "ambrel");
  s.setText("edtPassword", env["AMBREL_TEST_MYSQL_PASSWORD"]);

  // The table is created before the clock starts, so the client's time covers its own start and
  // the load, not the table definition.
  root(std::string(kTitleTableDefinition));
  auto start = Clock::now();
  samples::Shell("mariadb --no-defaults --local-infile=1 --socket=" + ShellQuote(socket) + " -u root ambrel_test -e " +
                 ShellQuote("LOAD DATA LOCAL INFILE '" + file + "' INTO TABLE tRGB CHARACTER SET cp1251 FIELDS " +
                            "TERMINATED BY ',' ENCLOSED BY '\"' LINES TERMINATED BY '\\r\\n' " +
                            "(nISBN, Title, Author, Year, Pages, ISBN)"));
  const double client = Seconds(start);
  // Dropped so that the second load does not meet the rows of the first. Whatever LoadMySqlRows
  // does about the absent table falls within its measured time.
  root("DROP TABLE tRGB");
  start = Clock::now();
  const LoadCount count = LoadMySqlRows(engine, {file});
  const double ours = Seconds(start);
  std::printf("load of %d rows: load-mysql %.2f s (%llu rows), the client's LOAD DATA LOCAL INFILE %.2f s: ratio %.2f "
              "(target <= 1.5)\n",
              rowCount, ours, static_cast<unsigned long long>(count.loaded), client, ours / client);

  // Re-finding: books with an ISBN satellite each, half of them in the table.
  const std::string books = dir.file("books");
  std::filesystem::create_directories(books);
  std::string base;
  for (int i = 0; i < bookCount; ++i) {
    const std::string book = books + "/book" + std::to_string(i) + ".pdf";
    WriteFileAtomically(book, "%PDF-1.4\n");
    // Even books get a key from the loaded range and odd ones a key past its end. With the
    // defaults book 2 has 9785000000002, which is in the table, and book 3 has 9785001000003,
    // which is not. This gives the half split only while bookCount is no larger than about
    // rowCount.
    const long long key = 9785000000000LL + (i % 2 == 0 ? i : rowCount + i);
    WriteFileAtomically(book + ".ISBN", std::to_string(key) + "\r\n");
    // The local base gets the keys of all the books, odd ones included, so the second pass can
    // find twice as many titles as the first.
    base += std::to_string(key) + ";Title " + std::to_string(i) + ";Author;2001;300;" + std::to_string(key) + "\r\n";
  }
  WriteFileAtomically(dir.file("base.txt"), base);
  s.setText("EditDir", books);
  s.setNumber("RGroupSetFAtt", 1);
  RebuildFileList(engine);
  TitleSources sources;
  // The MySQL pass comes first, while sources has no local base loaded. The switch is then turned
  // off before the base is read, so each time belongs to one source.
  s.setChecked("CkBoxUseMySQL", true);
  start = Clock::now();
  ReFindNameBooks(engine, sources);
  const double withMySql = Seconds(start);
  s.setChecked("CkBoxUseMySQL", false);
  s.setText("EditNBazaISBN", dir.file("base.txt"));
  // Loading the base stays outside the clock; the figure for the local base is re-finding alone.
  LoadBaseFromSettings(engine, sources);
  start = Clock::now();
  ReFindNameBooks(engine, sources);
  const double withBase = Seconds(start);
  std::printf("re-finding %d books: with MySQL %.2f s (%.2f ms a book), with the local base %.2f s (%.2f ms a book)\n",
              bookCount, withMySql, withMySql * 1000 / bookCount, withBase, withBase * 1000 / bookCount);
  // The server is stopped before dir goes out of scope, because its folder lies inside dir.
  samples::Shell("bash " + ShellQuote(script) + " stop " + ShellQuote(server));
  return 0;
}
