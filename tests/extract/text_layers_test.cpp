/*
 * Checks page counts, text layers, hashes and page pictures of books, mostly against PDF and DjVu
 * files generated on the spot. The two shared books carry a "PAGE k" marker on page k, so a test
 * can read back from the extracted text exactly which pages were taken. For a PDF the order is
 * fixed: the description is written to ".info", repaired, and only then read for its page count,
 * which the caller passes on to the text extraction. The same questions go either to command-line
 * tools run through scripts in the work folder or to a helper process, and both must give the same
 * answers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "book_maker.h"
#include "extract/book_hashes.h"
#include "extract/djvu_text.h"
#include "extract/page_picture.h"
#include "extract/pdf_text.h"
#include "extract/text_layer_protocol.h"
#include "extract/tool_runner.h"
#include "extract/tool_script.h"
#include "shell/engine.h"
#include "shell/text_files.h"
#include "shell/work_folder.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace ambrel {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// The marker is in capitals with the number right after it, because PagesIn searches for "PAGE "
// and parses what follows.
std::string PageText(int k) { return "PAGE " + std::to_string(k) + " of the book"; }

// The pages whose marker a text holds, in order.
std::vector<int> PagesIn(const std::string& text) {
  std::vector<int> pages;
  // Each step passes the 5 characters of "PAGE ", otherwise the search would find the same marker
  // again. std::stoi stops at the first character that is not a digit, so "PAGE 197 of the book"
  // gives 197.
  for (std::size_t at = 0; (at = text.find("PAGE ", at)) != std::string::npos; at += 5)
    pages.push_back(std::stoi(text.substr(at + 5)));
  return pages;
}

// Both ends are included, so Range(197, 200) is four pages; with from above to it is empty.
std::vector<int> Range(int from, int to) {
  std::vector<int> out;
  for (int k = from; k <= to; ++k) out.push_back(k);
  return out;
}
// Keeps order and repeats, since some scripts ask for the same page twice.
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The order of the members matters: home_ and hooks_ are built before engine_, whose constructor
// takes them, and work_ is built from home_'s path. Each test gets fresh ones; only books_ is
// shared.
class TextLayers : public ::testing::Test {
 protected:
  TextLayers() : engine_(home_.path(), hooks_) {}
  ToolContext context() { return ToolContextOf(engine_); }
  // Takes the engine's own hash settings and changes only the time limit, so a test can force a
  // timeout with 0.
  HashTools hashTools(int limitSeconds) {
    HashTools tools = HashToolsOf(engine_);
    tools.limitSeconds = limitSeconds;
    return tools;
  }

  // Making 200-page books is done once for the suite; tests work on copies and leave these two
  // unchanged.
  static void SetUpTestSuite() {
    books_ = new test::TempDir;
    samples::MakeTextPdf(books_->file("Книга 200.pdf"), 200, PageText);
    samples::MakeTextDjvu(books_->file("Книга 200.djvu"), 200, PageText);
  }
  static void TearDownTestSuite() { delete books_; }

  // A private copy of a shared book, so satellites of one test never meet another's.
  std::string copy(const std::string& name, const std::string& as) {
    // copy_file throws if the target exists, so a test must use a new name for each copy.
    const std::string to = library_.file(as);
    std::filesystem::copy_file(books_->file(name), to);
    return to;
  }
  // A limit of 60 seconds and no helper: the work goes through script files, which is why a test
  // can look for "pdfinfo.bat".
  PdfTools tools() const { return {"", "", 60}; }

  static test::TempDir* books_;
  test::TempDir home_, library_;
  test::RecordingHooks hooks_;
  Engine engine_;
  WorkFolder work_{home_.path()};
};
test::TempDir* TextLayers::books_ = nullptr;

TEST_F(TextLayers, PdfDescriptionGivesThePageCount) {
  const std::string book = copy("Книга 200.pdf", "Книга.pdf");
  ASSERT_TRUE(InfoFromPdf(context(), work_, book, tools()));
  // The raw output of the tool is repaired in place before it is parsed; the other tests keep the
  // same order.
  ASSERT_TRUE(RepairToolOutput(book + ".info"));
  EXPECT_EQ(GetPagesFromInfo(book + ".info"), 200);
  EXPECT_TRUE(FileExists(work_.file("pdfinfo.bat")));

  struct Case {
    std::string info;
    int pages;
  };
  // In the third case the text after "Pages:" in the title is not a number, so the result is 0 and
  // the 12 on the next line is not tried.
  const Case cases[] = {
      {"Producer: x\r\nPages:          123\r\nEncrypted: no\r\n", 123},
      {"Producer: x\r\n", 0},
      {"Title:  Pages: a study\r\nPages: 12\r\n", 0},  // the first "Pages:" line decides
      {"", 0},
      {"Pages: -5\r\n", 0},  // no book has fewer than no pages
  };
  for (const auto& c : cases) {
    WriteBytes(library_.file("x.info"), c.info);
    EXPECT_EQ(GetPagesFromInfo(library_.file("x.info")), c.pages) << c.info;
  }
  EXPECT_EQ(GetPagesFromInfo(library_.file("missing.info")), 0);
}

TEST_F(TextLayers, PdfTextTakesTheFirstAndLastPagesAsAsked) {
  struct Case {
    int first, last;
    std::vector<int> pages;
    bool result;
  };
  // The first number is how many pages to take from the start. The last one is subtracted from the
  // page count, so 3 of 200 starts at page 197 and gives four pages, not three. Zero switches its
  // part off, but two zeros mean the whole book; two negative numbers take nothing and the call
  // fails.
  const Case cases[] = {
      {5, 3, Join(Range(1, 5), Range(197, 200)), true},
      {0, 0, Range(1, 200), true},
      {0, 3, Range(197, 200), true},
      {5, 0, Range(1, 5), true},
      {-1, -2, {}, false},
  };
  // Numbers the copies in the order of the cases, so below b0 is the 5/3 case and b2 the 0/3 case.
  int n = 0;
  for (const auto& c : cases) {
    const std::string book = copy("Книга 200.pdf", "b" + std::to_string(n++) + ".pdf");
    const std::string text = book + ".txt";
    EXPECT_EQ(TextLayerFromPdf(context(), work_, book, text, tools(), c.first, c.last, 200), c.result) << c.first << "/" << c.last;
    EXPECT_EQ(PagesIn(c.result ? LoadTextRetry(text) : ""), c.pages) << c.first << "/" << c.last;
  }
  // The two passes are joined by an empty line; a text of the last pages alone begins with one.
  const std::string both = LoadTextRetry(library_.file("b0.pdf.txt"));
  EXPECT_NE(both.find("\r\n\r\nPAGE 197"), std::string::npos);
  EXPECT_TRUE(LoadTextRetry(library_.file("b2.pdf.txt")).starts_with("\r\n"));
  // An empty line written with bare line feeds would show as two in a row; with CR LF there is a
  // carriage return between them.
  EXPECT_EQ(ReadBytes(library_.file("b0.pdf.txt")).find('\n' + std::string("\n")), std::string::npos)
      << "Windows-1251 text with CR LF";
}

TEST_F(TextLayers, APdfThePdfToolsRefuseNeverTakesAnotherBooksText) {
  // The good book goes first, so that its output could still be in the shared work folder when the
  // bad one is tried.
  const std::string good = copy("Книга 200.pdf", "good.pdf");
  ASSERT_TRUE(TextLayerFromPdf(context(), work_, good, good + ".txt", tools(), 5, 3, 200));
  const std::string bad = library_.file("bad.pdf");
  WriteBytes(bad, "%PDF-1.4\nthis is not a pdf at all\n");
  EXPECT_FALSE(TextLayerFromPdf(context(), work_, bad, bad + ".txt", tools(), 5, 3, 200));
  EXPECT_FALSE(FileExists(bad + ".txt"));
  EXPECT_TRUE(hooks_.logs.empty()) << "a tool that writes nothing is not an error line";

  // A scan without a text layer still has pages, and its text holds no words.
  const std::string scan = library_.file("scan.pdf");
  samples::MakeTextPdf(scan, 3, [](int) { return std::string(); });
  ASSERT_TRUE(InfoFromPdf(context(), work_, scan, tools()));
  ASSERT_TRUE(RepairToolOutput(scan + ".info"));
  EXPECT_EQ(GetPagesFromInfo(scan + ".info"), 3);
  // Success means that a text was made, not that it has words: the pages here are blank, yet the
  // call returns true.
  EXPECT_TRUE(TextLayerFromPdf(context(), work_, scan, scan + ".txt", tools(), 1, 1, 3));
  EXPECT_TRUE(PagesIn(LoadTextRetry(scan + ".txt")).empty());
}

TEST(TextLayerProtocol, FramesRoundTripAndACutOrForgedFrameIsRefused) {
  // The tab, the line break and the non-Latin letters in the path show that the book name travels
  // as counted bytes, not as a line of text.
  const LayerRequest request{LayerAsk::DjvuText, "/книги/a\tb\n.djvu", {1, 2, 0, 300}};
  const std::optional<LayerRequest> back = DecodeRequest(EncodeRequest(request));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ask, request.ask);
  EXPECT_EQ(back->book, request.book);
  EXPECT_EQ(back->pages, request.pages);
  // The length 15 counts the 14 written characters and the literal's closing NUL, so the output
  // has one NUL inside and one at its end. A decoder that stopped at a NUL would lose part of it.
  const LayerAnswer answer{true, std::string("text\0with NUL\f", 15), "Syntax Error: x\n"};
  const std::optional<LayerAnswer> again = DecodeAnswer(EncodeAnswer(answer));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->made, answer.made);
  EXPECT_EQ(again->out, answer.out);
  EXPECT_EQ(again->err, answer.err);

  const std::string whole = EncodeRequest(request);
  // Cuts the frame at every length from 0 to one byte short of the whole; the line after the loop
  // tries one byte too many. A frame must be used up exactly.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) EXPECT_FALSE(DecodeRequest(whole.substr(0, cut))) << cut;
  EXPECT_FALSE(DecodeRequest(whole + "x"));
  std::string unknownAsk = whole;
  unknownAsk[0] = 9;
  EXPECT_FALSE(DecodeRequest(unknownAsk));
  std::string manyPages = whole;  // a page count far beyond the frame
  // The frame starts with 4 bytes for the question and 4 for the length of the name, then the name
  // itself; the page count follows. Setting its fourth byte to 0x7F turns 4 pages, read low byte
  // first, into more than two billion, which must be refused from the size of the frame.
  const std::size_t countAt = 4 + 4 + request.book.size();
  manyPages[countAt + 3] = '\x7f';
  EXPECT_FALSE(DecodeRequest(manyPages));
}

// The helper that reads text layers in-process answers for the tools; a book that hangs it (here:
// a pipe named like a PDF, whose opening never ends) costs the time limit, never the batch.
TEST_F(TextLayers, AHelperThatHangsIsKilledAtTheLimitOrOnStopAndTheNextBookGetsANewOne) {
  const std::string good = copy("Книга 200.pdf", "good.pdf");
  const std::string hang = library_.file("hang.pdf");
  // Opening a pipe for reading waits until somebody opens it for writing, and nobody does here.
  ASSERT_EQ(mkfifo(hang.c_str(), 0600), 0);
  const PdfTools helper{"", "", 1, true};

  EXPECT_FALSE(InfoFromPdf(context(), work_, hang, helper));
  // The log line names the script the tool would have had, although the helper runs without one,
  // as the check of the missing file below shows.
  EXPECT_EQ(hooks_.logLines(), std::vector<std::string>{"Terminate Process \"" + work_.file("pdfinfo.bat") + "\""});
  EXPECT_NE(engine_.bookTrouble.reason.find("не уложился в 1 с"), std::string::npos);
  EXPECT_FALSE(FileExists(work_.file("pdfinfo.bat"))) << "no script is written for the helper";

  // The helper that hung was killed, so this call succeeds only if a new one is started.
  ASSERT_TRUE(InfoFromPdf(context(), work_, good, helper));
  ASSERT_TRUE(RepairToolOutput(good + ".info"));
  EXPECT_EQ(GetPagesFromInfo(good + ".info"), 200);

  // Stop cuts the wait short as it does a tool's: the helper goes, nothing is logged.
  hooks_.logs.clear();
  // Sets the flag 300 ms later from a second thread, because the main thread is then blocked in
  // the extraction.
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine_.StopFlag = true;
  });
  // With a limit of an hour, only the stop flag can end the wait in time.
  const PdfTools patient{"", "", 3600, true};
  (void)TextLayerFromPdf(context(), work_, hang, hang + ".txt", patient, 5, 3, 200);
  // The thread writes to engine_, so it must have ended before the flag is reset and the fixture
  // is destroyed.
  stopper.join();
  EXPECT_TRUE(hooks_.logs.empty());
  EXPECT_FALSE(FileExists(hang + ".txt"));
  // Left set, the flag would also stop the extraction that follows.
  engine_.StopFlag = false;
  EXPECT_TRUE(TextLayerFromPdf(context(), work_, good, good + ".txt", helper, 5, 3, 200));
  EXPECT_EQ(PagesIn(LoadTextRetry(good + ".txt")), Join(Range(1, 5), Range(197, 200)));
}

TEST_F(TextLayers, DjvuScriptsAskForThePagesAsTheyAreCounted) {
  struct Case {
    int first, last, pages;
    std::vector<int> asked;
  };
  // Unlike for a PDF, a last of 0 still asks for the final page: 200 - 0 = 200. A part is left out
  // with -1. The parts may overlap: with 5/3 of 8 pages the second starts at 8 - 3 = 5, so page 5
  // is asked for twice. With 3 of 3 pages it starts at page 0.
  const Case cases[] = {
      {5, 3, 200, Join(Range(1, 5), Range(197, 200))},
      {5, 0, 200, Join(Range(1, 5), {200})},
      {3, 3, 7, Join(Range(1, 3), Range(4, 7))},
      {5, 3, 8, Join(Range(1, 5), Range(5, 8))},
      {-1, 3, 200, Range(197, 200)},
      {5, -1, 200, Range(1, 5)},
      {0, 3, 3, Range(0, 3)},
  };
  for (const auto& c : cases) {
    const std::string script = DjvuTextScript("/b/x.djvu", "/b/x.djvu.txt", "", c.first, c.last, c.pages);
    std::vector<int> asked;
    for (const auto& line : SplitTextLines(script)) {
      EXPECT_TRUE(line.starts_with("'djvutxt'  --page=")) << line;
      EXPECT_TRUE(line.ends_with(" '/b/x.djvu' >>'/b/x.djvu.txt'")) << line;
      // The prefix checked above is 18 characters long, counting its two blanks, so the page
      // number starts at offset 18.
      asked.push_back(std::stoi(line.substr(18)));
    }
    EXPECT_EQ(asked, c.asked) << c.first << "/" << c.last << "/" << c.pages;
  }
  // The whole book takes one command without a page option, and it writes with ">"; the
  // page-by-page commands have to append with ">>".
  EXPECT_EQ(DjvuTextScript("/b/x.djvu", "/b/x.djvu.txt", "/opt/djvu", 0, 0, 9),
            "'/opt/djvu/djvutxt' '/b/x.djvu' >'/b/x.djvu.txt'\n");
}

TEST_F(TextLayers, DjvuPageCountAndText) {
  const std::string book = copy("Книга 200.djvu", "Книга.djvu");
  // The tools, and the helper answering for them, alike.
  for (const bool helper : {false, true}) {
    const DjvuTools tools{"", 60, helper};
    EXPECT_EQ(GetPagesInOneFileDjvu(context(), work_, book, tools), 200) << helper;
    EXPECT_TRUE(TextLayerFromDjvu(context(), work_, book, book + ".txt", tools, 5, 3, 200));
    EXPECT_EQ(PagesIn(LoadTextRetry(book + ".txt")), Join(Range(1, 5), Range(197, 200))) << helper;
    if (!helper) {
      // One command for each page: 5 from the start and 4 from the end.
      EXPECT_EQ(SplitTextLines(LoadTextRetry(work_.file("djvuToTxt.bat"))).size(), 9u);
    }
    EXPECT_TRUE(TextLayerFromDjvu(context(), work_, book, book + ".txt", tools, 5, 0, 200));
    EXPECT_EQ(PagesIn(LoadTextRetry(book + ".txt")), Join(Range(1, 5), {200})) << "the text is made anew";
    // A text from the call before is still there, so this also shows that a request for no pages
    // removes it.
    EXPECT_FALSE(TextLayerFromDjvu(context(), work_, book, book + ".txt", tools, -1, -1, 200)) << helper;
    EXPECT_FALSE(FileExists(book + ".txt")) << "no page is not the whole book";
  }

  // What djvused answers decides, through a stand-in tool folder.
  struct Case {
    std::string answer;
    int pages;
  };
  // Blanks around the number are accepted, but anything else in the answer makes the count 0, so
  // "12a" is not read as 12.
  const Case cases[] = {{"  123  \n", 123}, {"", 0}, {"*** Unrecognized DjVu file\n", 0}, {"12a\n", 0}};
  const std::string tools = library_.file("tools");
  std::filesystem::create_directory(tools);
  for (const auto& c : cases) {
    WriteBytes(tools + "/djvused", "#!/bin/sh\nprintf '%s' '" + c.answer + "'\n");
    chmod((tools + "/djvused").c_str(), 0755);
    EXPECT_EQ(GetPagesInOneFileDjvu(context(), work_, book, {tools, 60}), c.pages) << c.answer;
  }
}

TEST_F(TextLayers, BookNamesThatAShellWouldReadAsCodeAreJustNames) {
  const std::string names[] = {"a b.pdf", "it's \"quoted\".pdf", "$(touch pwned1).pdf", "`touch pwned2`.pdf",
                               "line\nbreak.pdf", "a;touch pwned3;.pdf", "Книга о главном.pdf", "日本の本.pdf",
                               "-f 1.pdf"};
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The touch commands in the names use relative paths, so if one ran, its file would appear in
  // the working directory, where the end of the test looks for it.
  ASSERT_EQ(chdir(library_.path().c_str()), 0);
  for (const std::string& name : names) {
    const std::string pdf = library_.file(name);
    samples::MakeTextPdf(pdf, 3, PageText);
    ASSERT_TRUE(InfoFromPdf(context(), work_, pdf, tools())) << name;
    ASSERT_TRUE(RepairToolOutput(pdf + ".info"));
    EXPECT_EQ(GetPagesFromInfo(pdf + ".info"), 3) << name;
    EXPECT_TRUE(TextLayerFromPdf(context(), work_, pdf, pdf + ".txt", tools(), 1, 1, 3)) << name;
    EXPECT_EQ(PagesIn(LoadTextRetry(pdf + ".txt")), (std::vector<int>{1, 2, 3})) << name;

    // Drops the 4 characters of ".pdf", so the DjVu copy has the same awkward name.
    const std::string djvu = pdf.substr(0, pdf.size() - 4) + ".djvu";
    std::filesystem::copy_file(books_->file("Книга 200.djvu"), djvu);
    EXPECT_EQ(GetPagesInOneFileDjvu(context(), work_, djvu, {"", 60}), 200) << name;
    EXPECT_TRUE(TextLayerFromDjvu(context(), work_, djvu, djvu + ".txt", {"", 60}, 1, 0, 200)) << name;
    EXPECT_EQ(PagesIn(LoadTextRetry(djvu + ".txt")), (std::vector<int>{1, 200})) << name;
    // A TTH is 192 bits written in base32 at 5 bits a character, which takes 39 characters.
    EXPECT_EQ(GetTTH(context(), work_, pdf, hashTools(60)).size(), 39u) << name;
  }
  // Goes back before the temporary folder is removed, so that later tests do not run in a deleted
  // directory.
  ASSERT_EQ(chdir(cwd), 0);
  for (const char* pwned : {"pwned1", "pwned2", "pwned3"}) {
    EXPECT_FALSE(FileExists(library_.file(pwned))) << pwned;
    EXPECT_FALSE(FileExists(home_.file(pwned))) << pwned;
  }
}

TEST_F(TextLayers, HashesAreWhatRhashPrintsAndNeverAnOldOutput) {
  const std::string book = library_.file("Книга.bin");
  WriteBytes(book, "some book bytes\n");
  samples::Shell("rhash --printf 'tth:%T\\ned2k:%E\\n' " + ShellQuote(book) + " > " + ShellQuote(library_.file("direct")));
  const auto direct = SplitTextLines(LoadTextRetry(library_.file("direct")));
  EXPECT_EQ("tth:" + GetTTH(context(), work_, book, hashTools(60)), direct[0]);
  EXPECT_EQ("ed2k:" + GetED2K(context(), work_, book, hashTools(60)), direct[1]);

  // The planted value has the right prefix and length, so it would be accepted if the old file
  // were still there when the result is read.
  WriteBytes(work_.file("tth.txt"), "tth:" + std::string(39, 'S') + "\r\n");
  EXPECT_EQ(GetTTH(context(), work_, library_.file("missing book"), hashTools(60)), "") << "a stale output is never read";

  // The program folder's own rhash is preferred; its output must begin exactly with the prefix.
  const std::string own = engine_.programFile("rhash");
  WriteBytes(own, "#!/bin/sh\nfor a; do case $a in --output=*) out=${a#--output=};; esac; done\n"
                  "echo 'TTH:ABCDEFGHIJKLMNOPQRSTUVWXYZ234567ABCDEFG' > \"$out\"\n");
  chmod(own.c_str(), 0755);
  EXPECT_EQ(GetTTH(context(), work_, book, hashTools(60)), "");
  WriteBytes(own, "#!/bin/sh\nsleep 5\n");
  // With a limit of 0 seconds the sleeping program is ended at once. The log then holds just this
  // one line, so the missing book and the wrong prefix were not logged.
  EXPECT_EQ(GetED2K(context(), work_, book, hashTools(0)), "");
  EXPECT_EQ(hooks_.logLines(),
            std::vector<std::string>{"Terminate Process \"" + work_.file("rhash.bat") + "\""});
}

}  // namespace
}  // namespace ambrel

namespace ambrel {
namespace {

// A page drawn for the user: a PDF's and a DjVu's at the size asked (the page's proportions
// kept), a scan's ink where its text is; a page the book lacks, a broken book and a format without
// pages each say why, and the next picture is drawn as before.
TEST(PagePictures, PagesAreDrawnToFitAndEveryFailureSaysWhy) {
  test::TempDir dir;
  samples::MakeTextPdf(dir.file("text.pdf"), 2, [](int k) { return "Page " + std::to_string(k); });
  samples::MakeScannedDjvu(dir.file("scan.djvu"), 2, [](int) { return std::string("THE TITLE PAGE\nMOSCOW 1973"); });
  test::WriteBytes(dir.file("broken.pdf"), "%PDF-1.4 nothing else");
  test::WriteBytes(dir.file("book.epub"), "PK");
  const std::atomic<bool> stop{false};

  const PagePicture pdf = DrawBookPage(dir.file("text.pdf"), 2, 300, 400, stop, 60);
  ASSERT_TRUE(pdf.drawn()) << pdf.why;
  // The picture stays inside the box and touches at least one side of it, which is what scaling
  // with the proportions kept gives.
  EXPECT_TRUE(pdf.width <= 300 && pdf.height <= 400 && (pdf.width == 300 || pdf.height == 400))
      << pdf.width << " x " << pdf.height;
  // Three bytes a pixel, with no padding between rows.
  EXPECT_EQ(pdf.rgb.size(), static_cast<std::size_t>(pdf.width) * pdf.height * 3);
  const PagePicture scan = DrawBookPage(dir.file("scan.djvu"), 1, 600, 800, stop, 60);
  ASSERT_TRUE(scan.drawn()) << scan.why;
  EXPECT_NE(scan.rgb.find('\0'), std::string::npos) << "the scan's black ink is drawn";
  EXPECT_NE(scan.rgb.find('\xFF'), std::string::npos) << "and its white paper";

  struct Case {
    std::string book;
    int page;
    std::string why;
  };
  // Only a part of each reason is compared. Pages count from 1, so 0 is refused just like a page
  // past the end.
  const Case cases[] = {
      {dir.file("text.pdf"), 3, "no page 3 (pages: 2)"},
      {dir.file("scan.djvu"), 0, "no page 0 (pages: 2)"},
      {dir.file("broken.pdf"), 1, "Couldn't"},
      {dir.file("book.epub"), 2, "не рисуются"},
  };
  for (const Case& c : cases) {
    const PagePicture none = DrawBookPage(c.book, c.page, 300, 400, stop, 60);
    EXPECT_FALSE(none.drawn()) << c.book;
    EXPECT_NE(none.why.find(c.why), std::string::npos) << c.book << ": " << none.why;
  }
  EXPECT_TRUE(DrawBookPage(dir.file("text.pdf"), 1, 100, 100, stop, 60).drawn()) << "the helper goes on";

  // A book that describes itself shows its cover: an EPUB's (EPUB 3's cover-image, EPUB 2's meta)
  // and an FB2's (base64 in the document); without one it says so.
  const std::string png(
      "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06"
      "\x00\x00\x00\x1F\x15\xC4\x89\x00\x00\x00\x0D\x49\x44\x41\x54\x78\xDA\x63\xFC\xCF\xC0\xF0\x1F\x00\x05\x05"
      "\x02\x00\x5F\xC8\xF1\xD2\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
      70);
  // The package file lies in OEBPS, and the cover's href is resolved from there:
  // "images/cover.png" means "OEBPS/images/cover.png". Only the manifest and the metadata differ
  // between the books.
  const auto epub = [&](const std::string& name, const std::string& manifest, const std::string& meta) {
    samples::MakeZip(dir.file(name),
                     {{"mimetype", "application/epub+zip"},
                      {"META-INF/container.xml",
                       "<container><rootfiles><rootfile full-path=\"OEBPS/book.opf\"/></rootfiles></container>"},
                      {"OEBPS/book.opf", "<package><metadata><title>T</title>" + meta + "</metadata><manifest>" +
                                             manifest + "</manifest><spine/></package>"},
                      {"OEBPS/images/cover.png", png}},
                     true);
  };
  epub("three.epub", "<item id=\"c\" href=\"images/cover.png\" properties=\"cover-image\"/>", "");
  epub("two.epub", "<item id=\"pic\" href=\"images/cover.png\"/>", "<meta name=\"cover\" content=\"pic\"/>");
  // The picture is listed here too, but nothing marks it as the cover, so it must not be taken for
  // one.
  epub("none.epub", "<item id=\"pic\" href=\"images/cover.png\"/>", "");
  // The base64 text is broken across lines, so the decoder has to skip white space.
  test::WriteBytes(
      dir.file("book.fb2"),
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook xmlns:l=\"http://www.w3.org/1999/xlink\">"
      "<description><title-info><coverpage><image l:href=\"#cover.png\"/></coverpage></title-info>"
      "</description><body/><binary id=\"cover.png\" content-type=\"image/png\">\n"
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAF\nBQIAX8jx0gAAAABJRU5ErkJggg==\n"
      "</binary></FictionBook>");
  for (const char* name : {"three.epub", "two.epub", "book.fb2"}) {
    const PagePicture cover = DrawBookPage(dir.file(name), 1, 300, 400, stop, 60);
    EXPECT_TRUE(cover.drawn()) << name << ": " << cover.why;
    // Filling the 300 x 400 box would make it 300 wide.
    EXPECT_EQ(cover.width, 2) << name << ": a one-pixel cover at twice its size at most";
  }
  EXPECT_NE(DrawBookPage(dir.file("none.epub"), 1, 300, 400, stop, 60).why.find("no cover"), std::string::npos);

  // What the helper sends back is read only as the picture it says it is.
  EXPECT_FALSE(ReadPortablePixmap("P6\n2 2\n255\nabc"));
  EXPECT_FALSE(ReadPortablePixmap("P6\n99999 1\n255\n"));
  // One pixel needs exactly the three bytes given, and a comment line in the header is allowed.
  // The first refused picture claims 2 x 2 pixels, which is 12 bytes, but brings 3.
  EXPECT_TRUE(ReadPortablePixmap("P6\n# a comment\n1 1\n255\nabc"));
}

}  // namespace
}  // namespace ambrel
