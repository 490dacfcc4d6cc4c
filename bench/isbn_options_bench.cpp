// Titles found with the ISBN options off and on, over a generated collection of books whose
// imprint pages carry the noise real ones do, and a base holding each title under one form of its
// ISBN (ISBN-13 for even books, ISBN-10 for odd ones). Counts, for each kind of imprint, the books
// that got their own title and the books that got a title of another book.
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
};
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];

struct Book {
  int kind;
  std::string file, title, layerText, ocrText;
};

// Recognises a scanned book of the collection: its imprint as OCR read it.
class CollectionOcr : public OcrStage {
 public:
  explicit CollectionOcr(const std::map<std::string, std::string>& texts) : texts_(texts) {}
  bool CuneiFormTextLayer(const OcrRequest& r, const BookFormat&) override { return Give(r); }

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
    const bool scanned = b.kind >= 7;
    // The PDF maker writes ASCII only: a Cyrillic imprint goes into a DjVu book.
    const bool cyrillic = imprint.find("Х") != std::string::npos;
    b.file = books + "/" + std::to_string(i) + (cyrillic ? ".djvu" : ".pdf");
    b.layerText = scanned ? std::string() : imprint;
    const auto page = [&](int k) { return k == 2 ? b.layerText : std::string(); };
    cyrillic ? samples::MakeTextDjvu(b.file, 3, page) : samples::MakeTextPdf(b.file, 3, page);
    if (scanned) ocrTexts[b.file] = imprint;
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

  std::printf("%d books, %d of each kind of imprint (the base holds one form of each ISBN)\n\n", count,
              count / kKindCount);
  std::printf("%-48s %12s %12s\n", "imprint", "off: own/wrong", "on: own/wrong");
  Count total[2];
  for (int k = 0; k < kKindCount; ++k) {
    std::printf("%-48s %8d/%-5d %8d/%-5d\n", kKinds[k], results[0][k].own, results[0][k].wrong, results[1][k].own,
                results[1][k].wrong);
    for (int on = 0; on < 2; ++on) {
      total[on].own += results[on][k].own;
      total[on].wrong += results[on][k].wrong;
    }
  }
  std::printf("%-48s %8d/%-5d %8d/%-5d\n", "all", total[0].own, total[0].wrong, total[1].own, total[1].wrong);
  std::printf("target: more titles found with the options on, no wrong title in either\n");
  return 0;
}
