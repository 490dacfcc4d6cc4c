// The online catalogues against a local HTTP server on 127.0.0.1 that serves pages in the
// catalogues' shape. No test reaches any other host.
#include "lookup/catalogues.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

#include "batch/catalogue_runs.h"
#include "book_maker.h"
#include "cli/cli.h"
#include "extract/tool_script.h"
#include "lookup/download.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "support/http_server.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {


// Cell texts go in as they are, without HTML escaping, so a test can pass markup such as "&nbsp;"
// and see how the parser treats it. Each cell ends with CRLF, and an empty list gives a page with
// a table but no rows.
std::string LibraryPage(const std::vector<std::array<std::string, 3>>& rows) {
  std::string page = "<html><body><table>\r\n";
  for (const auto& [a, b, c] : rows) {
    page += "<tr><td class=td1  width=\"20%\">" + a + "</td>\r\n";
    page += "<td class=td1  width=\"50%\">" + b + "</td>\r\n";
    page += "<td class=td1  width=\"10%\">" + c + "</td>\r\n</tr>\r\n";
  }
  return page + "</table></body></html>\r\n";
}

// A record sits between the two HTML comments, "end of format.tag" before it and
// "format-actions.tag" after it, with its three cells on one line. Unlike the library page, it has
// no class attribute to recognise a cell by.
std::string UnionPage(const std::vector<std::array<std::string, 3>>& records) {
  std::string page = "<html><body>\r\n";
  for (const auto& [a, b, c] : records)
    page += "<!-- end of format.tag -->\r\n<tr><td  >" + a + "</td> <td  >" + b + "</td> <td  >" + c +
            "</td></tr>\r\n<!-- format-actions.tag -->\r\n";
  return page + "</body></html>\r\n";
}

// It holds neither library cells nor union record comments, so either parser finds no title in it.
const std::string kNothing = "<html><body>Не найдено ни одной записи.</body></html>";

// Hooks that record captions and statuses and let a test act on a status.
class Hooks : public test::RecordingHooks {
 public:
  // The operation's name goes in front, so one vector shows which run a caption belongs to: text
  // "1/3" becomes "library-catalogue=1/3".
  void showCount(OperationId operation, std::string_view text) override {
    captions.push_back(std::string(OperationName(operation)) + "=" + std::string(text));
  }
  void showStatus(std::string_view text) override {
    // The status is recorded before the test's callback runs, so it can still be checked when the
    // callback throws.
    RecordingHooks::showStatus(text);
    // The callback runs inside the engine's own status call. A stop flag it sets is therefore in
    // place when the engine goes on, and an exception it throws passes into the code that reported
    // the status.
    if (onStatus) onStatus(std::string(text));
  }
  std::vector<std::string> captions;
  std::function<void(const std::string&)> onStatus;
};

class Catalogues : public ::testing::Test {
 protected:
  Catalogues() : engine_(home_.path(), hooks_) {
    // The temporary directory's path ends with a separator, which book() relies on when it appends
    // a name. The setting gets the path without that last character.
    engine_.settings().setText("EditDir", books_.path().substr(0, books_.path().size() - 1));
    // Without a wait between requests the union tests run at full speed; the test of the pause
    // sets its own 60.
    engine_.settings().setNumber("SpinEditWaitSigla", 0);
  }
  // A second call replaces the server together with its list of requests, and the new one has its
  // own address. That is why both URL templates are set again here; a test that uses another URL
  // setting must renew it itself after each call.
  void serve(std::function<test::HttpReply(const std::string&)> handler) {
    server_ = std::make_unique<test::HttpServer>(std::move(handler));
    engine_.settings().setText("EditScript", server_->url() + "/lib?request=%ISBN%");
    engine_.settings().setText("EditUrlSigla", server_->url() + "/union?v0=%ISBN%&x=1");
  }
  // Every request answered with the same page.
  void serveBody(std::string body) {
    // The lambda owns the page, because it is called long after serveBody has returned, and every
    // reply gets its own copy.
    serve([body = std::move(body)](const std::string&) {
      test::HttpReply r;
      r.body = body;
      return r;
    });
  }
  std::string book(const std::string& name) const { return books_.path() + name; }
  // The ISBN list is a satellite file named after the whole book name, "a.pdf.ISBN" for "a.pdf".
  // Lines are given with their CRLF, as they stand on disk.
  void bookWithIsbns(const std::string& name, const std::string& isbnLines) {
    test::WriteBytes(book(name), "%PDF-1.4\n");
    test::WriteBytes(book(name) + ".ISBN", isbnLines);
  }
  // The downloaded page goes to the home directory, away from the books, and the last two members
  // start empty, so nothing carries over from one call to the next.
  CataloguePage page() { return {engine_, home_.file("temp.htm"), {}, {}}; }

  // Order matters: the constructor passes home_ and hooks_ to engine_, so they must be declared
  // before it. Destruction runs backwards, so the server goes first and the directories last.
  test::TempDir home_, books_;
  Hooks hooks_;
  Engine engine_;
  std::unique_ptr<test::HttpServer> server_;
};

TEST_F(Catalogues, TheLibraryCatalogueGivesTwoLinesAnIsbnFromTheLastRow) {
  serve([](const std::string& target) {
    test::HttpReply r;
    if (target.find("5-02-033164-9") != std::string::npos) {
      // The first row is a decoy that must not reach the title. The second packs in a doubled
      // title, "/ /", a single "/" and "&nbsp;".
      r.body = LibraryPage({{"Ранний", "Черновик", "1999"},
                            {"Толстой Л.Н.", "Война и мир Война и мир (1-2 т.)", "2001/ /М.&nbsp;Наука/2"}});
    } else if (target.find("978-5-17-000000-1") != std::string::npos) {
      r.body = LibraryPage({{"Иванов", "Задачи", "2010"}});
    } else {
      r.body = "<html>Ничего не найдено</html>";
    }
    return r;
  });
  bookWithIsbns("a.pdf", "5-02-033164-9\r\n978-5-17-000000-1\r\n");
  bookWithIsbns("b.pdf", "0-00-000000-0\r\n");
  bookWithIsbns("c.pdf", "5-02-033164-9\r\n");
  // This book has the same ISBN as a.pdf and would find a title, so only the existing satellite
  // can keep it from being asked for.
  test::WriteBytes(book("c.pdf.NameBook"), "already\r\n");
  ASSERT_TRUE(RunScriptLookup(engine_));
  // The third cell "2001/ /М.&nbsp;Наука/2" becomes "2001-М. Наука-2". "/ /" has to be handled
  // before the single "/", or the result would be "2001- -М.". The first line of each pair holds
  // title and ISBN, the second adds author and year.
  EXPECT_EQ(LoadTextRetry(book("a.pdf.NameBook")),
            "Война и мир (1-2 т.) ISBN 5-02-033164-9\r\n"
            "Толстой Л.Н. Война и мир (1-2 т.) 2001-М. Наука-2 ISBN 5-02-033164-9\r\n"
            "Задачи ISBN 978-5-17-000000-1\r\n"
            "Иванов Задачи 2010 ISBN 978-5-17-000000-1\r\n")
      << "four lines, the last row, a doubled title once, \"/ /\" and \"/\" as \"-\"";
  EXPECT_FALSE(FileExists(book("b.pdf.NameBook"))) << "a page without the markers gives nothing";
  EXPECT_EQ(LoadTextRetry(book("c.pdf.NameBook")), "already\r\n");
  EXPECT_EQ(hooks_.logLines(OperationId::LibraryCatalogue),
            (std::vector<std::string>{"Найдено назв. для " + book("a.pdf"), "НЕ найдено назв. для " + book("b.pdf")}))
      << "a book with a title is neither asked nor logged";
  // The counter runs over the whole list, so the skipped c.pdf still moves it to 3/3.
  EXPECT_EQ(hooks_.captions,
            (std::vector<std::string>{"library-catalogue=1/3", "library-catalogue=2/3", "library-catalogue=3/3"}));
  // Two requests for the ISBNs of a.pdf, one for b.pdf and none for c.pdf. A clean ISBN that finds
  // nothing is not asked for a second time here.
  EXPECT_EQ(server_->requests().size(), 3u);
}

TEST_F(Catalogues, DropRepeatsTakesTheShortestRepeatOfMoreThanFiveCharacters) {
  struct Case {
    std::string in, out;
  };
  // In the first case the 12 characters "Война и мир " occur twice in a row and one copy goes. In
  // the third the last 12 characters equal the first 12 and are cut, which leaves the blank before
  // them in place. The fourth also shows that leading blanks are trimmed even when no repeat is
  // dropped.
  const Case cases[] = {
      {"Война и мир Война и мир (1-2 т.)", "Война и мир (1-2 т.)"},  // a doubled start
      {"abcdeabcdeXY", "abcdeabcdeXY"},                               // five characters are no repeat
      {"Начало книги, и Начало книги", "Начало книги, и "},           // the end that repeats the start
      {"  Война и мир Война и мир", "Война и мир Война и мир"},       // a repeat must leave two more
      {"x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(DropRepeats(c.in), c.out) << c.in;
}

TEST_F(Catalogues, TheUnionCatalogueRepeatsWhileNothingIsFoundAndTriesTheNormalisedIsbn) {
  std::map<std::string, int> asked;
  serve([&](const std::string& target) {
    test::HttpReply r;
    // Cuts the ISBN out of the target. In "/union?v0=5-02-033164-9&x=1" "v0=" is at 7 and "&x" at
    // 23, so the value starts at 10 and is 23 - 7 - 3 = 13 characters long.
    const std::string isbn = target.substr(target.find("v0=") + 3, target.find("&x") - target.find("v0=") - 3);
    ++asked[isbn];
    if (isbn == "5-02-033164-9")
      r.body = UnionPage({{"Толстой Л.Н.", "Война и мир / роман", "2001 / / М."}, {"Толстой", "Война и мир/2", "2010"}});
    else if (isbn == "9785170000001")
      r.body = UnionPage({{"Иванов", "Задачи", "2010"}});
    else
      r.body = kNothing;
    return r;
  });
  // Up to two further downloads per form of the ISBN while the page shows no record.
  engine_.settings().setNumber("SpinEditCountDSigla", 2);
  // The middle line is blanks only and must be skipped, not sent as an empty request. The last
  // ISBN is known to the server only without hyphens.
  bookWithIsbns("a.pdf", "5-02-033164-9\r\n   \r\n978-5-17-000000-1\r\n");
  ASSERT_TRUE(RunUnionLookup(engine_));
  // Each record gives three lines: title, author with title, and author with title and year. The
  // slashes become hyphens but the blanks around them stay, so "2001 / / М." turns into "2001 -
  // М." and "мир/2" into "мир-2". The ISBN printed is the form that found the record, hence
  // 9785170000001 without hyphens.
  EXPECT_EQ(LoadTextRetry(book("a.pdf.NameBook")),
            "Война и мир - роман ISBN 5-02-033164-9\r\n"
            "Толстой Л.Н. Война и мир - роман ISBN 5-02-033164-9\r\n"
            "Толстой Л.Н. Война и мир - роман 2001 - М. ISBN 5-02-033164-9\r\n"
            "Война и мир-2 ISBN 5-02-033164-9\r\n"
            "Толстой Война и мир-2 ISBN 5-02-033164-9\r\n"
            "Толстой Война и мир-2 2010 ISBN 5-02-033164-9\r\n"
            "Задачи ISBN 9785170000001\r\n"
            "Иванов Задачи ISBN 9785170000001\r\n"
            "Иванов Задачи 2010 ISBN 9785170000001\r\n");
  EXPECT_EQ(asked["5-02-033164-9"], 2) << "a page with records: two downloads";
  // Only after these four fail is the normalised form tried, which finds its record in two, so the
  // run makes 2 + 4 + 2 = 8 downloads.
  EXPECT_EQ(asked["978-5-17-000000-1"], 4) << "the written form: two downloads and two repeats";
  EXPECT_EQ(asked["9785170000001"], 2);
  EXPECT_EQ(asked.size(), 3u) << "a blank line costs no download";
  EXPECT_EQ(hooks_.logLines(OperationId::UnionCatalogue),
            std::vector<std::string>{"Найдено назв. для " + book("a.pdf")});

  // The counts of the first run must go, since the check below expects an exact number for a
  // direct call.
  asked.clear();
  engine_.settings().setNumber("SpinEditCountDSigla", 0);
  CataloguePage p = page();
  // The written form is passed straight to the look-up, without a book or a run around it; a page
  // with no record gives an empty string and not an error.
  EXPECT_EQ(GetNameBookUnion(p, engine_.settings().text("EditUrlSigla"), "0-00-000000-0", 0, 0), "");
  EXPECT_EQ(asked["0-00-000000-0"], 2) << "N = 0 fetches exactly twice";
}

TEST_F(Catalogues, PagesInUtf8AndInWindows1251ReadAlike) {
  for (const bool utf8 : {true, false}) {
    serve([&](const std::string&) {
      test::HttpReply r;
      const std::string body = LibraryPage({{"Булгаков", "Мастер и Маргарита", "2011"}});
      // The page has no charset declaration in either form, so the encoding has to be told from
      // the bytes.
      r.body = utf8 ? body : Utf8ToCp1251(body);
      return r;
    });
    CataloguePage p = page();
    // The function joins its lines with CRLF and puts none after the last one; in the satellite
    // files every line ends with CRLF.
    EXPECT_EQ(GetNameBookScript(p, engine_.settings().text("EditScript"), "978-5-389-01686-6"),
              "Мастер и Маргарита ISBN 978-5-389-01686-6\r\nБулгаков Мастер и Маргарита 2011 ISBN 978-5-389-01686-6")
        << (utf8 ? "UTF-8" : "Windows-1251");
  }
}

TEST_F(Catalogues, DownloadFailuresSayWhyAndLeaveNoPage) {
  serve([](const std::string& target) {
    test::HttpReply r;
    // The comma joins two assignments into the one statement that the condition governs, so status
    // and body are set together.
    if (target == "/missing") r.status = 404, r.body = "not here";
    if (target == "/moved") r.status = 302, r.location = "/page";
    if (target == "/page") r.body = "the page";
    // One byte over the limit, the smallest page that must be refused.
    if (target == "/huge") r.body = std::string(kMaxPageBytes + 1, 'x');
    return r;
  });
  const std::string path = home_.file("temp.htm");
  // Clearing the statuses first makes front() and back() belong to the download just made. All
  // calls share one path, so a failed download can be checked against the page an earlier one
  // left.
  auto download = [&](const std::string& url) {
    hooks_.statuses.clear();
    return DownloadUrl(engine_, url, path);
  };
  // The result is the number of bytes stored, and "the page" has 8; 0 stands for failure.
  EXPECT_EQ(download(server_->url() + "/moved"), 8u) << "a redirect is followed";
  EXPECT_EQ(ReadFileBytes(path), "the page");
  EXPECT_EQ(hooks_.statuses.front(), "Start Download ");
  // The status names the address that was asked for, not the one the redirect led to.
  EXPECT_EQ(hooks_.statuses.back(), "Download 8 byte, file from " + server_->url() + "/moved  to " + path);

  EXPECT_EQ(download(server_->url() + "/missing"), 0u);
  EXPECT_TRUE(hooks_.statuses.back().starts_with("Internet Open URL Error! Не правльный URL! " + server_->url() + "/missing"))
      << hooks_.statuses.back();
  EXPECT_EQ(download(server_->url() + "/huge"), 0u);
  EXPECT_NE(hooks_.statuses.back().find("больше 8 МБ"), std::string::npos) << hooks_.statuses.back();
  EXPECT_EQ(ReadFileBytes(path), "the page") << "nothing half-written: the page before stays as it was";

  // Connection refused: a port nobody listens on.
  EXPECT_EQ(download("http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/"), 0u);
  EXPECT_TRUE(hooks_.statuses.back().starts_with("Internet Open URL Error! Не правльный URL! ")) << hooks_.statuses.back();
  // A download in progress is kept in the home directory under a name with ".part-". None may
  // remain after the success or any of the failures above.
  for (const auto& entry : std::filesystem::directory_iterator(home_.path()))
    EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
}

TEST_F(Catalogues, AThrowDuringADownloadLeavesNoPartFileAndNoHandle) {
  serveBody("the page");
  // The window's hook fails while the transfer is open: the handles are freed (the sanitizer run
  // finds a leak) and the temporary file goes with them.
  hooks_.onStatus = [](const std::string& status) {
    // "Start Download " does not begin with this prefix, so the throw waits for a later status,
    // when the temporary file is already in play.
    if (status.starts_with("Download ")) throw std::runtime_error("the window went away");
  };
  EXPECT_THROW((void)DownloadUrl(engine_, server_->url() + "/", home_.file("temp.htm")), std::runtime_error);
  hooks_.onStatus = nullptr;
  for (const auto& entry : std::filesystem::directory_iterator(home_.path()))
    EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
  // The target name appears only when a download is complete, so the interrupted one must not have
  // created it.
  EXPECT_FALSE(std::filesystem::exists(home_.file("temp.htm")));
}

TEST_F(Catalogues, AServerThatNeverAnswersEndsWithinTheStallTime) {
  serve([](const std::string&) {
    test::HttpReply r;
    r.neverAnswer = true;
    return r;
  });
  // The stall limit of 20 s made 2 s, so the test waits no longer than it must.
  const long before = DownloadStallSeconds();
  DownloadStallSeconds() = 2;
  std::string failure;
  EXPECT_EQ(DownloadUrl(engine_, server_->url() + "/", home_.file("temp.htm"), &failure), 0u);
  DownloadStallSeconds() = before;
  EXPECT_TRUE(hooks_.statuses.back().starts_with("Internet Open URL Error! Не правльный URL! ")) << hooks_.statuses.back();
  // The wording tells this limit from the one on a page's total time, which reports "timed out".
  EXPECT_NE(failure.find("too slow"), std::string::npos) << "ended by the stall limit: " << failure;
}

TEST_F(Catalogues, AServerWithASelfSignedCertificateIsRefused) {
  const std::string cert = home_.file("cert.pem"), key = home_.file("key.pem");
  // The certificate is signed by its own key and no authority vouches for it. "-nodes" leaves the
  // key without a passphrase, so the server below can start without asking for one.
  samples::Shell("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout " + ShellQuote(key) +
                 " -out " + ShellQuote(cert) + " >/dev/null 2>&1");
  const int number = test::UnusedLoopbackPort();
  const std::string port = std::to_string(number);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(number));
  const pid_t server = fork();
  if (server == 0) {
    // The server would otherwise share the test's terminal and write into its output.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(null, 1), dup2(null, 2);
    execlp("openssl", "openssl", "s_server", "-accept", ("127.0.0.1:" + port).c_str(), "-cert", cert.c_str(), "-key",
           key.c_str(), "-www", nullptr);
    // Reached only when openssl could not be started. _exit ends the child at once, without
    // running the exit handlers and flushing the buffers it inherited from the test process; 127
    // is the shell's status for a command not found.
    _exit(127);
  }
  // At most 200 tries 25 ms apart, about 5 seconds. Each try uses a new socket, since one whose
  // connect has failed is not reliably usable again. If the server never comes up, the check for
  // "certificate" below fails, because a refused connection gives another message.
  for (int i = 0; i < 200; ++i) {  // until it listens
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    const bool up = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    if (up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(DownloadUrl(engine_, "https://127.0.0.1:" + port + "/", home_.file("temp.htm")), 0u);
  EXPECT_NE(hooks_.statuses.back().find("certificate"), std::string::npos) << hooks_.statuses.back();
  kill(server, SIGTERM);
  // Collects the ended child, so that it does not stay behind as a zombie.
  waitpid(server, nullptr, 0);
}

TEST_F(Catalogues, StopEndsARunAPauseAndASlowDownload) {
  serve([](const std::string& target) {
    test::HttpReply r;
    if (target.starts_with("/slow")) {
      // Long enough that the stop arrives with most of the body still to come.
      r.body = std::string(200, 'x');
      r.trickleMs = 100;
    } else {
      r.body = kNothing;
    }
    return r;
  });
  // During a slow download.
  hooks_.onStatus = [&](const std::string& s) {
    // The blank after the 3 makes the match exact: "Download 30 byte" does not fit. The flag is
    // thus raised in the middle of the transfer.
    if (s.starts_with("Download 3 byte")) engine_.StopFlag = true;
  };
  // A stopped download returns 0 just as a failed one does, and leaves no file.
  EXPECT_EQ(DownloadUrl(engine_, server_->url() + "/slow", home_.file("temp.htm")), 0u);
  EXPECT_FALSE(FileExists(home_.file("temp.htm")));

  // During a pause: a wait of a minute ends at once.
  engine_.StopFlag = false;
  engine_.settings().setNumber("SpinEditWaitSigla", 60);
  hooks_.onStatus = [&](const std::string& s) {
    // The status is shown as the pause begins, so the flag is raised while almost the whole minute
    // is still ahead.
    if (s == "wait 60") engine_.StopFlag = true;
  };
  bookWithIsbns("a.pdf", "5-02-033164-9\r\n");
  bookWithIsbns("b.pdf", "5-02-033164-9\r\n");
  // A run ended by Stop still returns true; stopping is not a failure.
  ASSERT_TRUE(RunUnionLookup(engine_));
  EXPECT_TRUE(hooks_.logLines(OperationId::UnionCatalogue).empty()) << "the stopped book is neither logged";
  EXPECT_FALSE(FileExists(book("a.pdf.NameBook"))) << "nor written: the next run asks again";
  EXPECT_EQ(server_->requests().size(), 2u) << "the slow page, then the first page of book a; book b never";
}

TEST_F(Catalogues, TheCommandLineRunsBothLookupsWithTheirLogOnStandardOutput) {
  serve([](const std::string& target) {
    test::HttpReply r;
    // The path decides the shape of the page, so one server can stand in for both catalogues.
    r.body = target.starts_with("/lib") ? LibraryPage({{"Булгаков", "Мастер и Маргарита", "2011"}})
                                        : UnionPage({{"Булгаков", "Мастер и Маргарита", "2011"}});
    return r;
  });
  bookWithIsbns("a.pdf", "978-5-389-01686-6\r\n");
  for (const std::string command : {"lookup-library", "lookup-union"}) {
    // The title from the first command would make the second skip the book. On the first pass
    // there is nothing to remove, which is no error.
    std::filesystem::remove(book("a.pdf.NameBook"));
    std::ostringstream out, err;
    // The command line is given the fixture's values one by one, as "Name.Text=" for texts and
    // "Name.Value=" for numbers.
    const int status = RunCli({"--home", home_.path(), "--set", "EditDir.Text=" + engine_.settings().text("EditDir"),
                               "--set", "EditScript.Text=" + engine_.settings().text("EditScript"), "--set",
                               "EditUrlSigla.Text=" + engine_.settings().text("EditUrlSigla"), "--set",
                               "SpinEditWaitSigla.Value=0", command},
                              out, err);
    EXPECT_EQ(status, 0) << command << err.str();
    // Log lines end with a plain newline here, and the summary follows the last of them. The
    // comparison stops before the elapsed time, which differs from run to run.
    EXPECT_TRUE(out.str().starts_with("Найдено назв. для " + book("a.pdf") + "\nИтог: книг в списке 1, названия найдены 1, "
                                      "не найдены 0, время "))
        << command << ": " << out.str();
    EXPECT_TRUE(FileExists(book("a.pdf.NameBook"))) << command;
  }
}

// A look-up that could not be made is not "not found": each failed download is logged with its
// reason, counted apart in the summary, and the command ends with status 1; an empty request
// template is refused before the run asks anything.
TEST_F(Catalogues, FailedDownloadsAreNamedCountedApartAndEndTheCommandWithStatus1) {
  serve([](const std::string&) {
    test::HttpReply r;
    r.status = 503;
    r.body = "busy";
    return r;
  });
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort());
  bookWithIsbns("a.pdf", "978-5-389-01686-6\r\n");
  struct Case {
    std::string command, templateSetting, url, why;
  };
  // Three kinds of failure, each for both commands: an answer with an error status, a refused
  // connection, and a template that is empty or only blanks. The last column is the part of the
  // output that must tell them apart.
  const Case cases[] = {
      {"lookup-library", "EditScript", server_->url() + "/lib?request=%ISBN%", "(HTTP 503)"},
      {"lookup-union", "EditUrlSigla", server_->url() + "/union?v0=%ISBN%", "(HTTP 503)"},
      {"lookup-library", "EditScript", refused + "/lib?request=%ISBN%", "Couldn't connect"},
      {"lookup-union", "EditUrlSigla", refused + "/union?v0=%ISBN%", "Couldn't connect"},
      {"lookup-library", "EditScript", "", "Не задан шаблон запроса (EditScript)"},
      {"lookup-union", "EditUrlSigla", "  ", "Не задан шаблон запроса (EditUrlSigla)"},
  };
  for (const Case& c : cases) {
    // The server and its request list live through all the cases, so only the growth during this
    // one counts.
    const std::size_t asked = server_->requests().size();
    std::ostringstream out, err;
    const int status =
        RunCli({"--home", home_.path(), "--quiet", "--set", "EditDir.Text=" + engine_.settings().text("EditDir"),
                "--set", c.templateSetting + ".Text=" + c.url, "--set", "SpinEditWaitSigla.Value=0", c.command},
               out, err);
    EXPECT_EQ(status, 1) << c.command << " " << c.url;
    // The reason must be printed even under "--quiet".
    EXPECT_NE(out.str().find(c.why), std::string::npos) << c.command << " " << c.url << ": " << out.str();
    // True for both "" and two blanks, as neither holds a character other than a blank.
    if (c.url.find_first_not_of(' ') == std::string::npos) {
      EXPECT_EQ(server_->requests().size(), asked) << "nothing is asked without a template";
    } else {
      EXPECT_NE(out.str().find("Ошибка загрузки для " + book("a.pdf") + ": "), std::string::npos) << out.str();
      // The same book must not also be counted as not found.
      EXPECT_NE(out.str().find(", не найдены 0, ошибок загрузки 1, "), std::string::npos) << out.str();
    }
    // No title is left behind, so the next case finds the book still waiting to be asked for.
    EXPECT_FALSE(FileExists(book("a.pdf.NameBook")));
  }
}

// What goes into a URL is percent-encoded, and the library catalogue asks for a line that is not
// a clean ISBN (barcode digits after a blank) by its normalised form.
TEST_F(Catalogues, IsbnLinesWithBlanksBecomeValidRequests) {
  serveBody(kNothing);
  // Dropping hyphens and the blank from "978-5-44-611234-0 16" leaves the 15 digits
  // 978544611234016; the barcode digits stay part of the normalised form.
  bookWithIsbns("a.pdf", "978-5-44-611234-0 16\r\n");
  EXPECT_TRUE(RunScriptLookup(engine_));
  // The first run found nothing and wrote no title, so the second still has this book to ask for.
  EXPECT_TRUE(RunUnionLookup(engine_));
  const auto asked = server_->requests();
  EXPECT_NE(std::find(asked.begin(), asked.end(), "/lib?request=978544611234016"), asked.end());
  // The union catalogue is asked for the line as written first, its blank sent as %20, and then
  // for the normalised form. The library catalogue gets the normalised form.
  EXPECT_NE(std::find(asked.begin(), asked.end(), "/union?v0=978-5-44-611234-0%2016&x=1"), asked.end());
  EXPECT_NE(std::find(asked.begin(), asked.end(), "/union?v0=978544611234016&x=1"), asked.end());
}

// The command line's --list and --filter narrow the books the catalogues are asked for, as for
// every command that walks the list.
TEST_F(Catalogues, TheCommandLineLookupsTakeTheListAndTheFilters) {
  serveBody(LibraryPage({{"Булгаков", "Мастер и Маргарита", "2011"}}));
  bookWithIsbns("a.pdf", "978-5-389-01686-6\r\n");
  bookWithIsbns("b.pdf", "978-5-389-01686-6\r\n");
  // This satellite is the only difference between the two books, so it alone decides which of them
  // filter 4 lets through.
  test::WriteBytes(book("b.pdf.tth"), "hash\r\n");
  std::ostringstream out, err;
  const int status =
      RunCli({"--home", home_.path(), "--quiet", "--set", "EditDir.Text=" + engine_.settings().text("EditDir"), "--set",
              "EditScript.Text=" + engine_.settings().text("EditScript"), "--filter", "4", "lookup-library"},
             out, err);
  EXPECT_EQ(status, 0) << err.str();
  EXPECT_TRUE(FileExists(book("b.pdf.NameBook")));
  EXPECT_FALSE(FileExists(book("a.pdf.NameBook"))) << "filtered out: never asked";
  EXPECT_EQ(server_->requests().size(), 1u);
}

// A server that sends a byte now and then never trips the stall limit: the page's total time
// limit ends it, as a failed download.
TEST_F(Catalogues, APageThatDripsEndsAtTheTotalTimeLimit) {
  serve([](const std::string&) {
    test::HttpReply r;
    r.body = std::string(200, 'x');
    // At one byte every half second the 200 bytes would take 100 seconds, far beyond the 2 allowed
    // below.
    r.trickleMs = 500;
    return r;
  });
  // Shared by the whole process like the stall limit, so it is put back as soon as the download
  // returns.
  const long before = DownloadPageSeconds();
  DownloadPageSeconds() = 2;
  std::string failure;
  EXPECT_EQ(DownloadUrl(engine_, server_->url() + "/drip", home_.file("temp.htm"), &failure), 0u);
  DownloadPageSeconds() = before;
  // This wording shows that the total time ended the download and not the stall limit.
  EXPECT_NE(failure.find("timed out"), std::string::npos) << failure;
  EXPECT_FALSE(FileExists(home_.file("temp.htm")));
}

// Control characters of a catalogue's cells (an escape sequence for the terminal) never reach
// the log or the title satellite.
TEST_F(Catalogues, ControlCharactersOfACellBecomeBlanks) {
  // An escape character in the author and a bell in the title, both of which a terminal would act
  // on.
  serveBody(LibraryPage({{"Булгаков\x1b[2J", "Мастер\x07 и Маргарита", "2011"}}));
  bookWithIsbns("a.pdf", "978-5-389-01686-6\r\n");
  EXPECT_TRUE(RunScriptLookup(engine_));
  const std::string title = LoadTextRetry(book("a.pdf.NameBook"));
  EXPECT_EQ(title.find('\x1b'), std::string::npos) << title;
  EXPECT_EQ(title.find('\x07'), std::string::npos) << title;
  // Each control character is replaced by exactly one blank and blanks are not merged: "Мастер",
  // bell, blank, "и" becomes "Мастер" with two blanks before "и". The harmless rest of the
  // sequence, "[2J", stays as text.
  EXPECT_NE(title.find("Булгаков [2J Мастер  и Маргарита"), std::string::npos) << title;
}

}  // namespace
}  // namespace ambrel

namespace ambrel {
namespace {

// Open Library's books API as the local server answers it: a title found (Cyrillic, then Chinese),
// an ISBN it does not know, an answer that is not JSON, JSON of another shape, a server error;
// then a slow answer that Stop ends.
TEST_F(Catalogues, OpenLibraryFindsTitlesAndNamesEveryAnswerItCannotRead) {
  serve([](const std::string& target) {
    test::HttpReply r;
    // Accepts the colon of "ISBN:" both percent-encoded and plain. The "&" after the key makes
    // sure the whole number matched and not just its beginning.
    auto answer = [&](const std::string& key, const std::string& edition) {
      if (target.find("bibkeys=ISBN%3A" + key + "&") != std::string::npos ||
          target.find("bibkeys=ISBN:" + key + "&") != std::string::npos)
        r.body = "{\"ISBN:" + key + "\": " + edition + "}";
    };
    // An empty object is the answer for an unknown ISBN. It is the default, and the lines below
    // replace it for the numbers they know.
    r.body = "{}";
    answer("9785389016866",
           R"({"title": "Мастер и Маргарита", "subtitle": "роман", "authors": [{"name": "Булгаков М.А.", "url": "x"}],)"
           R"( "publishers": [{"name": "Азбука"}], "publish_date": "March 3, 2011", "number_of_pages": 416})");
    answer("9787020000005", R"({"title": "红楼梦", "authors": [{"name": "曹雪芹"}], "publish_date": "1982"})");
    if (target.find("9780000000002") != std::string::npos) r.body = "<html>not json</html>";
    // Valid JSON, but an array where an object is expected, so it must be reported differently
    // from text that is not JSON.
    if (target.find("9780000000019") != std::string::npos) r.body = "[1, 2]";
    // The body stays "{}", which alone would read as "not found"; only the status shows that the
    // server failed.
    if (target.find("9780000000026") != std::string::npos) r.status = 500;
    return r;
  });
  // The address ends with a slash here and has none in the second half. Both are accepted, and the
  // check on the requests below shows that no double slash results.
  engine_.settings().setText("EditUrlOpenLibrary", server_->url() + "/");
  engine_.settings().setNumber("SpinEditWaitOpenLibrary", 0);
  bookWithIsbns("ru.pdf", "978-5-389-01686-6\r\n");
  bookWithIsbns("zh.pdf", "978-7-02-000000-5\r\n");
  bookWithIsbns("none.pdf", "978-0-00-000000-0\r\n");
  bookWithIsbns("html.pdf", "978-0-00-000000-2\r\n");
  bookWithIsbns("array.pdf", "978-0-00-000001-9\r\n");
  bookWithIsbns("error.pdf", "978-0-00-000002-6\r\n");
  // Two books are found and one is unknown, but three answers cannot be read, and those alone make
  // the result false.
  EXPECT_FALSE(RunCatalogueLookup(engine_, kCatalogues[2])) << "failed answers make the run fail";
  // Raw bytes are compared because the encoding depends on the title: this one fits Windows-1251
  // and is stored in it. Only the year is taken from "March 3, 2011", and 416 pages become
  // "416с.".
  EXPECT_EQ(test::ReadBytes(book("ru.pdf.NameBook")),
            Utf8ToCp1251("Булгаков М.А. Мастер и Маргарита роман. Азбука 2011г. 416с. ISBN 9785389016866\r\n"));
  // Chinese characters do not exist in Windows-1251, so the file is UTF-8 and starts with a byte
  // order mark to say so. The missing publisher and page count leave no gap in the line.
  EXPECT_EQ(test::ReadBytes(book("zh.pdf.NameBook")),
            std::string(kUtf8Bom) + "曹雪芹 红楼梦 1982г. ISBN 9787020000005\r\n");
  const auto log = hooks_.logLines(OperationId::OpenLibraryLookup);
  // Finds a log line by its start, whatever the order of the books. "(none)" fails the checks
  // below with a readable message.
  auto line = [&](const std::string& start) {
    for (const std::string& l : log)
      if (l.starts_with(start)) return l;
    return std::string("(none)");
  };
  // Compared as a whole line: an unknown ISBN is logged without any reason after it.
  EXPECT_EQ(line("НЕ найдено назв. для " + book("none.pdf")), "НЕ найдено назв. для " + book("none.pdf"));
  EXPECT_NE(line("Ошибка загрузки для " + book("html.pdf")).find(": ответ не JSON: " + server_->url() + "/api/books?"),
            std::string::npos);
  EXPECT_NE(line("Ошибка загрузки для " + book("array.pdf")).find("JSON не того вида"), std::string::npos);
  EXPECT_NE(line("Ошибка загрузки для " + book("error.pdf")).find("HTTP 500"), std::string::npos);
  for (const std::string& target : server_->requests()) {
    EXPECT_TRUE(target.starts_with("/api/books?bibkeys=ISBN")) << target;
    EXPECT_TRUE(target.ends_with("&format=json&jscmd=data")) << target;
  }

  // A slow answer: Stop ends the download and the run, and the book is asked again next time.
  serve([](const std::string&) {
    test::HttpReply r;
    r.body = std::string(200, ' ');
    r.trickleMs = 100;
    return r;
  });
  // The new server has another address, and serve() does not set this one.
  engine_.settings().setText("EditUrlOpenLibrary", server_->url());
  // With the books gone only slow.pdf is left in the list, so the download that gets stopped is
  // certain to be its own.
  for (const char* b : {"ru.pdf", "zh.pdf", "none.pdf", "html.pdf", "array.pdf", "error.pdf"})
    std::filesystem::remove(book(b));
  std::filesystem::remove(book("ru.pdf.NameBook"));
  bookWithIsbns("slow.pdf", "978-5-389-01686-6\r\n");
  hooks_.onStatus = [&](const std::string& s) {
    if (s.starts_with("Download 3 byte")) engine_.StopFlag = true;
  };
  // True again: the stop is not counted as a failed answer.
  EXPECT_TRUE(RunCatalogueLookup(engine_, kCatalogues[2]));
  EXPECT_FALSE(FileExists(book("slow.pdf.NameBook")));
}

// A catalogue is never asked for an ISBN the book only cites, and a title it gives for one in
// doubt is written only when the book shows it.
TEST_F(Catalogues, NoCatalogueIsAskedForACitedBook) {
  serve([](const std::string& target) {
    test::HttpReply r;
    if (target.starts_with("/lib")) {
      r.body = LibraryPage({{"Venables W. N.", "Modern Applied Statistics with S", "2002"}});
    } else if (target.starts_with("/union")) {
      r.body = UnionPage({{"Venables W. N.", "Modern Applied Statistics with S", "2002"}});
    } else {
      r.body = R"({"ISBN:0387954570": {"title": "Modern Applied Statistics with S", "authors": [{"name": "Venables"}]}})";
    }
    return r;
  });
  engine_.settings().setText("EditUrlOpenLibrary", server_->url() + "/");
  engine_.settings().setNumber("SpinEditWaitOpenLibrary", 0);
  // Without repeats the union catalogue costs a fixed two downloads per look-up, which the count
  // at the end relies on.
  engine_.settings().setNumber("SpinEditCountDSigla", 0);
  // The title stands inside this entry in all three texts, so finding it there cannot count as the
  // book showing its own title.
  const std::string entry = "Venables, W. N. and Ripley, B. D. (2002) Modern Applied Statistics with S.\nISBN 0-387-95457-0\n";
  bookWithIsbns("cited.pdf", "0-387-95457-0\r\n");
  // The heading "References" before the entry marks the ISBN as one the book cites.
  test::WriteBytes(book("cited.pdf.txt"), "Chapter 3\nReferences\n" + entry);
  bookWithIsbns("doubt.pdf", "0-387-95457-0\r\n");
  // The same entry without that heading: the ISBN may be the book's own or a cited one, so it is
  // in doubt.
  test::WriteBytes(book("doubt.pdf.txt"), "Chapter 3\n" + entry);
  bookWithIsbns("itself.pdf", "0-387-95457-0\r\n");
  // The title stands on a page of its own, ended by the form feed, before the entry. It is in
  // capitals, so the comparison with the catalogue's title must ignore case.
  test::WriteBytes(book("itself.pdf.txt"), "MODERN APPLIED STATISTICS WITH S\n\f" + entry);
  for (int catalogue = 0; catalogue < 3; ++catalogue) {
    // A title written by the previous catalogue would keep the book from being asked for in this
    // round.
    for (const char* b : {"cited.pdf", "doubt.pdf", "itself.pdf"}) std::filesystem::remove(book(b) + ".NameBook");
    const std::size_t asked = server_->requests().size();
    (void)RunCatalogueLookup(engine_, kCatalogues[catalogue]);
    EXPECT_FALSE(FileExists(book("cited.pdf.NameBook"))) << catalogue;
    EXPECT_FALSE(FileExists(book("doubt.pdf.NameBook"))) << catalogue;
    EXPECT_TRUE(FileExists(book("itself.pdf.NameBook"))) << catalogue;
    // The union catalogue asks twice a look-up (its first answer only wakes it up).
    EXPECT_EQ(server_->requests().size() - asked, catalogue == 1 ? 4u : 2u) << "the cited book asked for, " << catalogue;
  }
}

// Books with nothing to ask for are counted apart, with what to run first.
TEST_F(Catalogues, BooksWithoutIdentifiersAreCountedWithWhatToRunFirst) {
  serveBody(kNothing);
  bookWithIsbns("asked.pdf", "5-02-033164-9\r\n");
  // A book without an .ISBN file beside it: it is in the list, but there is nothing to send for
  // it.
  test::WriteBytes(book("bare.pdf"), "%PDF-1.4\n");
  (void)RunCatalogueLookup(engine_, kCatalogues[0]);
  // The test must end here if there is no summary, since back() on an empty vector is undefined.
  ASSERT_FALSE(hooks_.summaries.empty());
  EXPECT_NE(hooks_.summaries.back().find("книг в списке 2"), std::string::npos) << hooks_.summaries.back();
  // The part about missing .ISBN files closes the summary and names the command to run first. The
  // total above still counts both books.
  EXPECT_TRUE(hooks_.summaries.back().ends_with("; без .ISBN: 1 (сначала batch)")) << hooks_.summaries.back();
}

}  // namespace
}  // namespace ambrel
