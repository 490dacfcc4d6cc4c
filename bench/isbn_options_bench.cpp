// Titles found with the ISBN options off and on, over a generated collection of books whose
// imprint pages carry the noise real ones do, and a base holding each title under one form of its
// ISBN (ISBN-13 for even books, ISBN-10 for odd ones). Some books cite or advertise other books
// by ISBN (reference lists, publishers' lists, a review), with or without an ISBN of their own,
// and the base holds every book they name, as a real one does. Counts, for each kind of book, the
// books that got their own title and the books that got a title of another book.
//   build/bin/bench_isbn_options [BOOKS=200]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/work_list.h"
#include "book_maker.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/isbn_numbers.h"
#include "shell/text_files.h"
#include "support/temp_dir.h"

using namespace ambrel;

namespace {

const char* const kKinds[] = {
    "clean",
    "age mark after the number",
    "barcode digits on the next line",
    "printed in the other form than the base",
    "blanks instead of hyphens, year after",
    "ISBN-10 ending in X (Latin or Cyrillic), year after",
    "wrong check digit (misprint)",
    "OCR: letters for digits",
    "OCR: letters for digits, age mark, other form",
    "chapter: numbered reference list, no own ISBN",
    "chapter: author-year citations, no heading, no own ISBN",
    "imprint + publisher's list of three books",
    "imprint + bibliography (scan, OCR text)",
    "Russian imprint (UDK, BBK) + list of literature",
    "back cover: barcode under an 'Also by' list",
    "newsletter: a review of another book, no own ISBN",
};
// The kinds whose books print no ISBN of their own: any title they get is wrong.
bool CitesOnly(int kind) { return kind == 9 || kind == 10 || kind == 15; }
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];

struct Book {
  int kind;
  std::string file, title, ocrText;
  std::string pages[4];  // the text of pages 1 to 3 (empty for a scan)
};

// Recognises a scanned book of the collection: its imprint as OCR read it.
class CollectionOcr : public OcrStage {
 public:
  explicit CollectionOcr(const std::map<std::string, std::string>& texts) : texts_(texts) {}
  bool OcrTextLayer(const OcrRequest& r, const BookFormat&) override { return Give(r); }

 private:
  bool Give(const OcrRequest& r) {
    DeleteFileRetry(r.textPath);
    const auto it = texts_.find(r.book);
    return it != texts_.end() && SaveTextRetry(it->second, r.textPath);
  }
  const std::map<std::string, std::string>& texts_;
};

char Check10(const std::string& nine) {
  for (char c = '0'; c <= '9'; ++c) {
    if (IsIsbn10(nine + c)) return c;
  }
  return 'X';
}

// What OCR makes of digits: 0 O, 1 l, 3 З, 6 б, 8 B, 5 S, every other digit kept.
std::string Confused(const std::string& printed) {
  std::string out;
  for (const char c : printed) {
    switch (c) {
      case '0': out += 'O'; break;
      case '1': out += 'l'; break;
      case '3': out += "З"; break;
      case '6': out += "б"; break;
      case '8': out += 'B'; break;
      case '5': out += 'S'; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  test::TempDir dir;
  const std::string books = dir.file("books");
  std::filesystem::create_directories(books);
  std::vector<Book> collection;
  std::map<std::string, std::string> ocrTexts;
  std::string base;
  for (int i = 0; i < count; ++i) {
    Book b;
    b.kind = i % kKindCount;
    // The body: 5 + eight digits; for the X kind the first body from here whose ISBN-10 ends in X.
    long body = 10000000 + 7919L * i;
    std::string nine = "5" + std::to_string(body);
    while (b.kind == 5 && Check10(nine) != 'X') nine = "5" + std::to_string(++body);
    const std::string ten = nine + Check10(nine);
    const std::string thirteen = OtherIsbnForm(ten);
    const std::string printed10 = ten.substr(0, 1) + "-" + ten.substr(1, 4) + "-" + ten.substr(5, 4) + "-" + ten.substr(9);
    const std::string printed13 = "978-" + printed10.substr(0, printed10.size() - 1) + thirteen.substr(12);
    const bool baseHas13 = i % 2 == 0;
    const std::string& baseForm = baseHas13 ? printed13 : printed10;
    const std::string& otherForm = baseHas13 ? printed10 : printed13;
    b.title = "Книга " + std::to_string(i);
    base += (baseHas13 ? thirteen : ten) + ";" + b.title + ";Автор " + std::to_string(i) + ";2010;100;" + baseForm + "\r\n";
    std::string imprint = "Moskva 2010\nISBN ";
    switch (b.kind) {
      case 0: imprint += baseForm; break;
      case 1: imprint += baseForm + " 16+"; break;
      case 2: imprint += baseForm + "\n" + thirteen; break;
      case 3: imprint += otherForm; break;
      case 4: {
        std::string spaced = baseForm;
        for (char& c : spaced) c = c == '-' ? ' ' : c;
        imprint += spaced + " 2010";
        break;
      }
      case 5: {
        std::string x = printed10;  // the base holds it as ISBN-13 for even books
        if (i % 4 == 1) x = x.substr(0, x.size() - 1) + "Х";  // Cyrillic Kha
        imprint += x + " 2010";
        break;
      }
      case 6: {
        std::string wrong = baseForm;
        wrong.back() = wrong.back() == '9' || wrong.back() == 'X' ? '0' : static_cast<char>(wrong.back() + 1);
        imprint += wrong;
        break;
      }
      case 7: imprint += Confused(baseForm); break;
      case 8: imprint += Confused(otherForm) + " 16+"; break;
    }
    // The books a book cites or advertises, each in the base.
    std::string cited[3];
    for (int j = 0; j < 3; ++j) {
      const std::string n = "5" + std::to_string(60000000 + 7919L * i + j);
      const std::string t = n + Check10(n);
      cited[j] = t.substr(0, 1) + "-" + t.substr(1, 4) + "-" + t.substr(5, 4) + "-" + t.substr(9);
      base += t + ";Cited " + std::to_string(i) + "-" + std::to_string(j) + ";Other;2001;50;" + cited[j] + "\r\n";
    }
    std::string list;
    switch (b.kind) {
      case 9:
        imprint = "Chapter 3. Linear models";
        list = "References\n[1] A. Author. Cited Book. Publisher, 2001. ISBN " + cited[0] +
               "\n[2] B. Writer. Other Book. 1999. ISBN " + cited[1] + "\n";
        break;
      case 10:
        imprint = "Chapter 7. Survival analysis";
        list = "of the data.\nSmith, J. and Jones, K. (2005) Cited Book. Springer, New York. ISBN " + cited[0] +
               ".\nWriter, B. (1999) Other Book. Wiley. ISBN " + cited[1] + "\n";
        break;
      case 11:
        imprint = "Copyright (c) 2010 Publisher. All rights reserved.\nISBN " + baseForm + "\nPrinted in Russia";
        list = "Also available from the publisher\nFirst Book ISBN " + cited[0] + "\nSecond Book ISBN " + cited[1] +
               "\nThird Book ISBN " + cited[2] + "\n";
        break;
      case 12:
        imprint += baseForm;
        list = "Bibliography\n1. Smith J. Cited Book, 2001. ISBN " + cited[0] + "\n2. Jones K. Other Book, 1999. ISBN " +
               cited[1] + "\n";
        break;
      case 13:
        imprint = "УДК 519.2\nББК 22.17\nАвтор И. И. " + b.title + ". — М.: Наука, 2010. — 100 с.\nISBN " + baseForm;
        list = "Список литературы\n1. Иванов И. И. Другая книга. — М.: Мир, 2001. — ISBN " + cited[0] + "\n";
        break;
      case 14:
        imprint = "A useful book.";
        list = "Also by the author\nFirst Book ISBN " + cited[0] + "\nSecond Book ISBN " + cited[1] + "\n\nISBN " +
               printed13 + "\n" + thirteen.substr(0, 1) + " " + thirteen.substr(1, 6) + " " + thirteen.substr(7) + "\n";
        break;
      case 15:
        imprint = "TeX Users Newsletter, issue " + std::to_string(i);
        list = "Book reviews\nCited Book, by J. Smith. Springer, 2005, 300 pp., ISBN " + cited[0] + ", $40.\n";
        break;
      default: break;
    }
    const bool scanned = (b.kind >= 7 && b.kind <= 8) || b.kind == 12;
    // The PDF maker writes ASCII only: a Cyrillic imprint goes into a DjVu book.
    const bool cyrillic = imprint.find("Х") != std::string::npos || b.kind == 13;
    b.file = books + "/" + std::to_string(i) + (cyrillic ? ".djvu" : ".pdf");
    if (!scanned) {
      b.pages[2] = imprint;
      b.pages[3] = list;
    }
    const auto page = [&](int k) { return k >= 1 && k <= 3 ? b.pages[k] : std::string(); };
    cyrillic ? samples::MakeTextDjvu(b.file, 3, page) : samples::MakeTextPdf(b.file, 3, page);
    if (scanned) ocrTexts[b.file] = imprint + "\n" + list;
    collection.push_back(b);
  }
  WriteFileAtomically(dir.file("base.txt"), Utf8ToCp1251(base));

  struct Count {
    int own = 0, wrong = 0;
  };
  std::map<int, Count> results[2];
  for (int on = 0; on < 2; ++on) {
    for (const Book& b : collection) {
      for (const char* ext : {".info", ".txt", ".ISBN", ".NameBook"}) std::filesystem::remove(b.file + ext);
    }
    QuietHooks hooks;
    Engine engine(dir.path(), hooks);
    Settings& s = engine.settings();
    s.setText("EditDir", books);
    s.setText("EditNBazaISBN", dir.file("base.txt"));
    s.setNumber("SpinEditStrBegin", 3);
    s.setNumber("SpinEditStrEnd", 0);
    s.setNumber("RGroupSetFAtt", 1);
    s.setChecked("CBoxIsbnCheckDigit", on);
    s.setChecked("CBoxIsbnCrossLookup", on);
    s.setChecked("CBoxOcrDigitRepair", on);
    TitleSources sources;
    if (!LoadBaseFromSettings(engine, sources)) return 1;
    RebuildFileList(engine);
    CollectionOcr ocr(ocrTexts);
    BookPipelines stages(engine, &ocr);
    RunBatch(engine, sources, stages);
    for (const Book& b : collection) {
      if (!FileExists(b.file + ".NameBook")) continue;
      const std::string titles = LoadTextRetry(b.file + ".NameBook");
      bool own = false, wrong = false;
      for (const std::string& line : SplitTextLines(titles)) {
        if (line.empty()) continue;
        (line.find(" " + b.title + " ") != std::string::npos ? own : wrong) = true;
      }
      results[on][b.kind].own += own;
      results[on][b.kind].wrong += wrong;
    }
  }

  std::printf("%d books, %d of each kind (the base holds one form of each ISBN, and every book cited)\n\n", count,
              count / kKindCount);
  std::printf("%-56s %12s %12s\n", "book", "off: own/wrong", "on: own/wrong");
  Count total[2];
  int withOwn = 0, ownOn = 0;
  for (int k = 0; k < kKindCount; ++k) {
    std::printf("%-56s %8d/%-5d %8d/%-5d\n", kKinds[k], results[0][k].own, results[0][k].wrong, results[1][k].own,
                results[1][k].wrong);
    for (int on = 0; on < 2; ++on) {
      total[on].own += results[on][k].own;
      total[on].wrong += results[on][k].wrong;
    }
    // A misprinted check digit names no book of the base: no title can be its own.
    if (CitesOnly(k) || k == 6) continue;
    for (const Book& b : collection) withOwn += b.kind == k;
    ownOn += results[1][k].own;
  }
  std::printf("%-56s %8d/%-5d %8d/%-5d\n", "all", total[0].own, total[0].wrong, total[1].own, total[1].wrong);
  std::printf("on: titled with their own record %d of the %d books whose own ISBN the base holds (%.1f%%)\n", ownOn,
              withOwn, withOwn ? 100.0 * ownOn / withOwn : 0.0);
  std::printf("target: more titles found with the options on, on >= 95%% of those with their own ISBN, no wrong "
              "title in either\n");
  return 0;
}
