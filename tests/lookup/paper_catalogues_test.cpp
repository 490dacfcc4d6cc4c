// Papers looked up by DOI in Crossref and by arXiv identifier in arXiv, against a local HTTP
// server on 127.0.0.1 that answers in the two services' shapes. No test reaches any other host.
#include "lookup/paper_catalogues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <utility>

#include "batch/catalogue_runs.h"
#include "cli/cli.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/satellites.h"
#include "shell/text_files.h"
#include "support/http_server.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

const std::string kEpr = R"json({"status":"ok","message-type":"work","message":{
  "DOI":"10.1103/PhysRev.47.777","type":"journal-article","publisher":"American Physical Society (APS)",
  "title":["Can Quantum-Mechanical Description of Physical Reality Be Considered Complete?"],
  "author":[{"given":"A.","family":"Einstein","sequence":"first"},{"given":"B.","family":"Podolsky"},
            {"given":"N.","family":"Rosen"}],
  "container-title":["Physical Review"],"volume":"47","issue":"10","page":"777-780",
  "published-print":{"date-parts":[[1935,5,15]]},"issued":{"date-parts":[[1935,5,15]]}}})json";

const std::string kLandau = R"({"status":"ok","message":{"DOI":"10.3367/UFNr.0093.196711a.0495",
  "title":["О <i>квантовой</i> теории поля"],"author":[{"given":"Лев Давидович","family":"Ландау"}],
  "container-title":["Успехи физических наук"],"volume":"93","issue":"11","page":"495",
  "issued":{"date-parts":[[1967]]}}})";

const std::string kAttention = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:arxiv="http://arxiv.org/schemas/atom">
  <title type="html">ArXiv Query: id_list=1706.03762</title>
  <entry>
    <id>http://arxiv.org/abs/1706.03762v5</id>
    <published>2017-06-12T17:57:34Z</published>
    <title>Attention Is All
      You Need</title>
    <author><name>Ashish Vaswani</name></author>
    <author><name>Noam Shazeer</name></author>
    <author><name>Niki Parmar</name></author>
    <arxiv:primary_category term="cs.CL"/>
  </entry>
</feed>)";

const std::string kEmptyFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom"><title>ArXiv Query</title></feed>)";

// Hooks that let a test act on a status.
class Hooks : public test::RecordingHooks {
 public:
  void showStatus(std::string_view text) override {
    RecordingHooks::showStatus(text);
    if (onStatus) onStatus(std::string(text));
  }
  std::function<void(const std::string&)> onStatus;
};

class Papers : public ::testing::Test {
 protected:
  Papers() : engine_(home_.path(), hooks_) {
    engine_.settings().setText("EditDir", books_.path().substr(0, books_.path().size() - 1));
    engine_.settings().setNumber("SpinEditWaitArxiv", 0);
  }
  void serve(std::function<test::HttpReply(const std::string&)> handler) {
    server_ = std::make_unique<test::HttpServer>(std::move(handler));
    engine_.settings().setText("EditUrlCrossref", server_->url() + "/crossref/");
    engine_.settings().setText("EditUrlArxiv", server_->url() + "/arxiv");
  }
  std::string book(const std::string& name) const { return books_.path() + name; }
  // A paper: a PDF with its first page's text in ".txt" and, when given, its ".DOI".
  void paper(const std::string& name, const std::string& firstPage, const std::string& ids) {
    test::WriteBytes(book(name), "%PDF-1.4\n");
    test::WriteBytes(book(name) + ".txt", Utf8ToCp1251(firstPage + "\f...\f"));
    if (!ids.empty()) test::WriteBytes(book(name) + ".DOI", ids);
  }
  std::string log(const std::string& start) const {
    for (const std::string& l : hooks_.logLines(OperationId::Papers))
      if (l.starts_with(start)) return l;
    return "(none)";
  }
  const Catalogue& doi() const { return kCatalogues[3]; }

  test::TempDir home_, books_;
  Hooks hooks_;
  Engine engine_;
  std::unique_ptr<test::HttpServer> server_;
};

// Titled papers, Latin and Cyrillic, by DOI and arXiv; a DOI Crossref does not know (404) and an
// empty feed are "not found"; a server error is a failure, counted apart; a reference's DOI whose
// title the paper does not print is passed over for the paper's own; a book with a title is not
// asked again; the records are kept.
TEST_F(Papers, DoisAndArxivIdentifiersGiveTitlesAndEveryOtherAnswerIsToldApart) {
  serve([](const std::string& target) {
    test::HttpReply r;
    if (target == "/crossref/works/10.1103%2FPhysRev.47.777") {
      r.body = kEpr;
    } else if (target == "/crossref/works/10.3367%2FUFNr.0093.196711a.0495") {
      r.body = kLandau;
    } else if (target == "/arxiv/api/query?id_list=1706.03762v5") {
      r.body = kAttention;
    } else if (target == "/arxiv/api/query?id_list=hep-th%2F9711200") {
      r.body = kEmptyFeed;
    } else if (target.find("10.5555") != std::string::npos) {
      r.status = 500;
    } else {
      r.status = 404;
      r.body = "Resource not found.";
    }
    return r;
  });
  engine_.settings().setText("EditMailtoCrossref", "librarian@example.org\r\nX-Injected: 1");
  paper("epr.pdf", "Can Quantum-Mechanical Description of Physical Reality Be Considered Complete? A. EINSTEIN",
        "10.9999/not-known\r\n10.1103/PhysRev.47.777\r\n");
  paper("landau.pdf", "Л. Д. Ландау. О квантовой теории поля. УФН 93 (1967)", "10.3367/UFNr.0093.196711a.0495\r\n");
  paper("attention.pdf", "Attention Is All You Need\nAshish Vaswani", "arXiv:1706.03762v5\r\n");
  paper("old.pdf", "some paper", "arXiv:hep-th/9711200\r\n");
  paper("broken.pdf", "a paper", "10.5555/12345678\r\n");
  // Its page cites EPR: the cited paper's title is not this paper's.
  paper("citing.pdf", "On something else entirely\nReferences: doi:10.1103/PhysRev.47.777", "10.1103/PhysRev.47.777\r\n");
  paper("titled.pdf", "whatever", "10.1103/PhysRev.47.777\r\n");
  test::WriteBytes(book("titled.pdf.NameBook"), "a title found before\r\n");

  EXPECT_FALSE(RunCatalogueLookup(engine_, doi())) << "a failed look-up makes the run fail";
  EXPECT_EQ(test::ReadBytes(book("epr.pdf.NameBook")),
            "Einstein A., Podolsky B., Rosen N. Can Quantum-Mechanical Description of Physical Reality Be Considered "
            "Complete? // Physical Review. 1935. 47(10). 777-780. DOI 10.1103/PhysRev.47.777\r\n");
  EXPECT_EQ(test::ReadBytes(book("landau.pdf.NameBook")),
            Utf8ToCp1251("Ландау Л. Д. О квантовой теории поля // Успехи физических наук. 1967. 93(11). 495. DOI "
                         "10.3367/UFNr.0093.196711a.0495\r\n"));
  EXPECT_EQ(test::ReadBytes(book("attention.pdf.NameBook")),
            "Vaswani A., Shazeer N., Parmar N. Attention Is All You Need. 2017. arXiv:1706.03762v5\r\n");
  for (const char* none : {"old.pdf", "broken.pdf", "citing.pdf"})
    EXPECT_FALSE(FileExists(book(std::string(none) + ".NameBook"))) << none;
  EXPECT_EQ(test::ReadBytes(book("titled.pdf.NameBook")), "a title found before\r\n");

  EXPECT_EQ(log("НЕ найдено назв. для " + book("old.pdf")), "НЕ найдено назв. для " + book("old.pdf"));
  EXPECT_NE(log("Ошибка загрузки для " + book("broken.pdf")).find("HTTP 500"), std::string::npos);
  EXPECT_NE(log(" 10.1103/PhysRev.47.777: ").find("не эта статья"), std::string::npos);
  ASSERT_FALSE(hooks_.summaries.empty());
  EXPECT_NE(hooks_.summaries.back().find("названия найдены 3, не найдены 2, ошибок загрузки 1"), std::string::npos)
      << hooks_.summaries.back();
  for (const std::string& target : server_->requests()) EXPECT_EQ(target.find("titled"), std::string::npos);

  // Who asks: the program, its version and the address, which cannot add a header of its own.
  for (const std::string& headers : server_->requestHeaders()) {
    EXPECT_NE(headers.find("User-Agent: ambrel/0.1 (book-title finder; mailto:librarian@example.orgX-Injected:1)"),
              std::string::npos)
        << headers;
    EXPECT_EQ(headers.find("\r\nX-Injected"), std::string::npos);
  }

  // The answers' fields are kept for the references made later.
  const auto kept = PapersFile(home_.file("Papers.tsv")).Latest();
  ASSERT_EQ(kept.count("10.1103/PhysRev.47.777"), 1u);
  const PaperRecord& epr = kept.at("10.1103/PhysRev.47.777");
  EXPECT_EQ(epr.journal, "Physical Review");
  EXPECT_EQ(epr.authors.size(), 3u);
  EXPECT_EQ(epr.authors[2].family, "Rosen");
  EXPECT_EQ(epr.pages, "777-780");
  EXPECT_EQ(kept.at("arXiv:1706.03762v5").year, "2017");
  EXPECT_EQ(kept.at("10.3367/UFNr.0093.196711a.0495").authors[0].given, "Лев Давидович");
}

// A 429 is waited out as Retry-After says, once; a book without ".DOI" gets it from its text.
TEST_F(Papers, TooManyRequestsIsWaitedOutAndIdentifiersComeFromTheText) {
  int asked = 0;
  serve([&](const std::string&) {
    test::HttpReply r;
    if (++asked == 1) {
      r.status = 429;
      r.headers = {{"Retry-After", "1"}};
    } else {
      r.body = kEpr;
    }
    return r;
  });
  paper("epr.pdf", "Can Quantum-Mechanical Description of Physical Reality Be Considered Complete?\n"
                   "Phys. Rev. 47, 777 (1935). DOI: 10.1103/PhysRev.47.777", "");
  EXPECT_TRUE(RunCatalogueLookup(engine_, doi()));
  EXPECT_NE(std::find_if(hooks_.statuses.begin(), hooks_.statuses.end(),
                         [](const std::string& s) { return s.starts_with("429 Too Many Requests: жду 1 с, "); }),
            hooks_.statuses.end())
      << "Retry-After is waited out";
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(LoadTextRetry(book("epr.pdf.DOI")), "10.1103/PhysRev.47.777\r\n");
  EXPECT_TRUE(FileExists(book("epr.pdf.NameBook")));
}

// A server that never answers: Stop ends the look-up and the run; the book is asked again later.
TEST_F(Papers, StopEndsALookUpOfAServerThatDoesNotAnswer) {
  serve([](const std::string&) {
    test::HttpReply r;
    r.neverAnswer = true;
    return r;
  });
  paper("epr.pdf", "Can Quantum-Mechanical Description", "10.1103/PhysRev.47.777\r\n");
  hooks_.onStatus = [&](const std::string& s) {
    if (s.starts_with("Start Download")) engine_.StopFlag = true;
  };
  EXPECT_TRUE(RunCatalogueLookup(engine_, doi()));
  EXPECT_FALSE(FileExists(book("epr.pdf.NameBook")));
  ASSERT_FALSE(hooks_.summaries.empty());
  EXPECT_TRUE(hooks_.summaries.back().starts_with("Итог (остановлено)")) << hooks_.summaries.back();
}

// A planted ".DOI" of 2,000 lines costs a few requests, not 2,000: a paper's own identifiers stand
// first.
TEST_F(Papers, ABookIsAskedForAFewIdentifiersHoweverManyItsSatelliteHolds) {
  serve([](const std::string&) {
    test::HttpReply r;
    r.status = 404;
    return r;
  });
  std::string ids;
  for (int i = 0; i < 2000; ++i) ids += "10.5555/" + std::to_string(i) + "\r\n";
  paper("many.pdf", "A paper", ids);
  EXPECT_TRUE(RunCatalogueLookup(engine_, doi()));
  EXPECT_EQ(server_->requests().size(), kMostPaperIds);
  EXPECT_FALSE(FileExists(book("many.pdf.NameBook")));
}

// ambrel-cli lookup-doi over a folder: its status says whether a look-up failed; its help names
// its settings.
TEST_F(Papers, TheCommandLineLooksPapersUpAndItsStatusTellsAFailure) {
  bool fail = false;
  serve([&](const std::string&) {
    test::HttpReply r;
    if (fail) {
      r.status = 503;
    } else {
      r.body = kEpr;
    }
    return r;
  });
  paper("epr.pdf", "Can Quantum-Mechanical Description of Physical Reality Be Considered Complete?",
        "10.1103/PhysRev.47.777\r\n");
  const auto cli = [&] {
    std::ostringstream out, err;
    const int status = RunCli({"--home", home_.path(), "--set", "EditUrlCrossref.Text=" + server_->url(), "--quiet",
                               "lookup-doi", books_.path()},
                              out, err);
    return std::make_pair(status, out.str());
  };
  const auto [found, log] = cli();
  EXPECT_EQ(found, 0) << log;
  EXPECT_NE(log.find("Найдено назв. для "), std::string::npos) << log;
  std::filesystem::remove(book("epr.pdf.NameBook"));
  fail = true;
  EXPECT_EQ(cli().first, 1);
  std::ostringstream help, err;
  ASSERT_EQ(RunCli({"help", "lookup-doi"}, help, err), 0);
  EXPECT_NE(help.str().find("EditUrlCrossref EditMailtoCrossref EditUrlArxiv SpinEditWaitArxiv"), std::string::npos)
      << help.str();
}

TEST(PaperAnswers, AnswersThatCannotBeReadAreFailuresAndUnknownPapersNone) {
  EXPECT_EQ(ParseCrossrefAnswer("<html>", "10.1/x").failure, "ответ Crossref не JSON");
  EXPECT_FALSE(ParseCrossrefAnswer("[1]", "10.1/x").failure.empty());
  EXPECT_FALSE(ParseCrossrefAnswer(R"({"message":{"title":[]}})", "10.1/x").record) << "no title, no paper";
  EXPECT_EQ(ParseArxivFeed("not xml <", "x").failure, "ответ arXiv не XML");
  const std::string error = R"(<feed xmlns="http://www.w3.org/2005/Atom"><entry>
    <id>http://arxiv.org/api/errors#incorrect_id_format_for_1234</id><title>Error</title></entry></feed>)";
  const PaperAnswer e = ParseArxivFeed(error, "1234");
  EXPECT_FALSE(e.record);
  EXPECT_TRUE(e.failure.empty());
  // A row of the papers' file reads back as it was written.
  const PaperRecord epr = *ParseCrossrefAnswer(kEpr, "10.1103/PhysRev.47.777").record;
  const auto again = ParsePaperRow(PaperRow(epr, "2027-01-02 10:00:00"));
  ASSERT_TRUE(again);
  EXPECT_EQ(PaperTitleText(*again), PaperTitleText(epr));
}

// An answer's bytes that are no UTF-8 (the XML reader passes them on) become U+FFFD in the record,
// so a title, a row of the papers' file and every export made of them stay valid UTF-8.
TEST(PaperAnswers, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  std::string feed = kAttention;
  feed.replace(feed.find("Attention"), 9, "Atten\xFF\xFEtion");
  const PaperAnswer a = ParseArxivFeed(feed, "1706.03762");
  ASSERT_TRUE(a.record);
  EXPECT_EQ(a.record->title, "Atten\xEF\xBF\xBD\xEF\xBF\xBDtion Is All You Need");
  EXPECT_TRUE(IsValidUtf8(PaperTitleText(*a.record)));
  EXPECT_TRUE(IsValidUtf8(PaperRow(*a.record, "2027-01-02 10:00:00")));
}

TEST(PaperTitles, TheTitleMustStandOnTheFirstPages) {
  EXPECT_TRUE(TitleOnFirstPages("ATTENTION IS ALL\nYOU NEED\fpage two", "Attention Is All You Need"));
  EXPECT_TRUE(TitleOnFirstPages("", "Anything") ) << "no words to tell by";
  EXPECT_FALSE(TitleOnFirstPages("Something else\fand more\fAttention Is All You Need on page three",
                                 "Attention Is All You Need"));
}

}  // namespace
}  // namespace ambrel
