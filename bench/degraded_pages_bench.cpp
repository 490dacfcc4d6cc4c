// Titles found on degraded scans of imprint pages, with the OCR options (page clean-up and the
// OCR digit and label repair) off and on, through the batch and its worker, against `tesseract`
// run page by page on the same page images; and the time of a page's clean-up against its
// recognition. The pages are made here: an imprint page at 300 dpi (Qt, DejaVu fonts), damaged in
// eight ways as real scans are, two books each.
//   build/bin/bench_degraded_pages [ROUNDS=1] [--on-only] [--pages N (16)]
// With AMBREL_BENCH_DUMP=FOLDER it only writes the damaged pages there (PNG and PDF) and the base.
#include <algorithm>
#include <leptonica/allheaders.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/book_pipelines.h"
#include "batch/work_list.h"
#include "book_maker.h"
#include "extract/isbn_detect.h"
#include "extract/tool_script.h"
#include "lookup/title_resolution.h"
#include "lookup/title_sources.h"
#include "ocr/page_image.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/isbn_numbers.h"
#include "shell/text_files.h"
#include "support/temp_dir.h"

using namespace ambrel;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A page of 1748 by 2480 pixels at 300 dpi is 419.52 by 595.2 points. The point size goes to the
// PDF maker for every kind, so an image scaled down by Degrade stands for a coarser scan of the
// same sheet, not for a smaller sheet.
constexpr int kWidth = 1748, kHeight = 2480;  // A5 at 300 dpi
constexpr double kPageWidthPt = kWidth * 72.0 / 300, kPageHeightPt = kHeight * 72.0 / 300;

// The index here is the kind number: Degrade switches on it, main draws two columns for index 6,
// and the tallies are indexed by it. A new or moved entry needs the same change in those places,
// and the last one is served by the default branch.
const char* const kKinds[] = {
    "noise + blur + JPEG 30",
    "3 degree skew + impulse noise",
    "60% scale + low contrast + JPEG 25",
    "thin strokes + 70% scale + noise",
    "dark border",
    "photographed at an angle",
    "two columns",
    "grey paper, uneven light, show-through",
};
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];

struct Book {
  int kind;
  // The title must be spelled as in the base, since a result counts as right when this text is
  // found in the name file.
  std::string author, title, isbn;  // the ISBN as printed, with hyphens
  std::string file;
};

// Builds a valid ISBN-13 that depends on n alone. For n = 1 the parts are 9785, 171 and 07919
// (107919 without its first digit), twelve digits in total. Their sum with weights 1 and 3 in turn
// is 138, so the check digit is 2 and the result is 978-5-171-07919-2.
std::string IsbnOf(int n) {
  // 978-5-<publisher>-<title>-<check>
  std::string digits = "9785" + std::to_string(170 + n % 7) + std::to_string(100000 + n * 7919 % 900000).substr(1);
  digits = digits.substr(0, 12);
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += (digits[static_cast<std::size_t>(i)] - '0') * (i % 2 ? 3 : 1);
  // The outer % 10 matters when the sum is a multiple of ten: 10 - 0 would give 10, which is no
  // single digit, and must become 0.
  digits += static_cast<char>('0' + (10 - sum % 10) % 10);
  return digits.substr(0, 3) + "-" + digits.substr(3, 1) + "-" + digits.substr(4, 3) + "-" + digits.substr(7, 5) + "-" +
         digits.substr(12);
}

const char* const kAuthors[] = {"Иванов И. И.",  "Петрова А. С.", "Сидоров В. Н.", "Кузнецова Е. П.",
                                "Смирнов Д. А.", "Волкова Т. Г.", "Морозов П. К.", "Лебедева О. В."};
// Indexed by the page number without a modulo, so there must be at least 2 * kKindCount entries;
// main clamps the page count to that. The titles also have to differ, or a wrong match could pass
// for the right one.
const char* const kTitles[] = {"Тихий Дон",          "Записки охотника",     "Горе от ума",       "Обломов",
                               "Отцы и дети",        "Мёртвые души",         "Белая гвардия",     "Тёмные аллеи",
                               "Двенадцать стульев", "Герой нашего времени", "Чевенгур",          "Котлован",
                               "Доктор Живаго",      "Пиковая дама",         "Дворянское гнездо", "Накануне"};

// The imprint page as a 300 dpi grey image, in one column or in two.
QImage Imprint(const Book& b, int n, bool twoColumns) {
  QImage page(kWidth, kHeight, QImage::Format_Grayscale8);
  page.fill(255);
  QPainter p(&page);
  p.setPen(Qt::black);
  QFont serif("DejaVu Serif");
  serif.setPixelSize(38);  // 9 pt at 300 dpi
  p.setFont(serif);
  const QString year = QString::number(2001 + n % 20);
  // A Cyrillic letter takes two bytes in UTF-8, so substr(0, 2) is the author's first letter; one
  // byte would be half a character.
  const QStringList head = {"УДК 821.161.1", "ББК 84(2Рос=Рус)6", "    " + QString::fromUtf8(b.author.substr(0, 2))};
  const QString description = QString::fromStdString(b.author) + "\n" + QString::fromStdString(b.title) +
                              " : роман / " + QString::fromStdString(b.author) + ". — Москва : Наука, " + year +
                              ". — 352 с.";
  const QString isbn = "ISBN " + QString::fromStdString(b.isbn);
  const QString tail = "© " + QString::fromStdString(b.author) + ", " + year + "\n© Оформление. ООО «Наука», " + year +
                       "\nПодписано в печать 12.03." + year + ". Формат 84×108/32.\nТираж 3000 экз. Заказ № " +
                       QString::number(1000 + n * 37) + ".";
  if (!twoColumns) {
    // With a point, drawText takes y as the baseline; with a rectangle, y is its top edge. The
    // three head lines have baselines 1350, 1400 and 1450, and the description's box then starts
    // at 1530.
    int y = 1350;
    for (const QString& line : head) {
      p.drawText(220, y, line);
      y += 50;
    }
    // Receives the area the wrapped description really took, so that the ISBN line is placed below
    // it whether the text needs two lines or more.
    QRect used;
    p.drawText(QRect(220, y + 30, 1300, 400), Qt::TextWordWrap, description, &used);
    y = used.bottom() + 90;
    p.drawText(220, y, isbn);
    p.drawText(QRect(220, y + 70, 1300, 500), Qt::TextWordWrap, tail);
  } else {
    int y = 1350;
    for (const QString& line : head) {
      p.drawText(160, y, line);
      y += 50;
    }
    p.drawText(QRect(160, y + 30, 650, 700), Qt::TextWordWrap, description);
    // The ISBN shares its baseline with the first head line in the left column, so text read
    // straight across the page would mix the two columns.
    p.drawText(940, 1350, isbn);
    p.drawText(QRect(940, 1420, 650, 700), Qt::TextWordWrap, tail);
  }
  return page;
}

// pixDestroy wants the address of the pointer and sets it to null; here that is the deleter's own
// copy, which is enough for unique_ptr.
struct PixFree {
  void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixOwner = std::unique_ptr<PIX, PixFree>;

// Leptonica keeps pixels in 32-bit words, and the place of a byte within a word depends on the
// machine's byte order. Hence the copy goes through SET_DATA_BYTE; copying whole rows would swap
// pixels on a little-endian machine.
PixOwner ToPix(const QImage& image) {
  PixOwner pix(pixCreate(image.width(), image.height(), 8));
  for (int y = 0; y < image.height(); ++y) {
    l_uint32* line = pixGetData(pix.get()) + y * pixGetWpl(pix.get());
    const uchar* row = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) SET_DATA_BYTE(line, x, row[x]);
  }
  return pix;
}

// The reverse of ToPix: the rows are packed one after another, width bytes each, without the
// padding to whole words that a PIX has.
samples::GreyImage ToGrey(PIX* pix) {
  samples::GreyImage out{pixGetWidth(pix), pixGetHeight(pix), {}};
  out.samples.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    const l_uint32* line = pixGetData(pix) + y * pixGetWpl(pix);
    for (int x = 0; x < out.width; ++x)
      out.samples[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(x)] =
          static_cast<char>(GET_DATA_BYTE(line, x));
  }
  return out;
}

// Each pixel through f(x, y, value).
template <typename F>
void EachPixel(PIX* pix, F f) {
  // The pixels are changed in place, row by row from the top left, so a function drawing random
  // numbers takes them in a fixed order. The clamp lets functions overshoot: 285 is stored as 255,
  // where a plain byte would wrap to 29.
  for (int y = 0; y < pixGetHeight(pix); ++y) {
    l_uint32* line = pixGetData(pix) + y * pixGetWpl(pix);
    for (int x = 0; x < pixGetWidth(pix); ++x)
      SET_DATA_BYTE(line, x, std::clamp(f(x, y, static_cast<int>(GET_DATA_BYTE(line, x))), 0, 255));
  }
}

// Writes and reads the image back in memory to get the block artefacts of the given quality. The
// decoded image has its own pixels, so the encoded buffer can be released before returning.
PixOwner Jpeg(PIX* pix, int quality) {
  l_uint8* data = nullptr;
  size_t size = 0;
  pixWriteMemJpeg(&data, &size, pix, quality, 0);
  PixOwner back(pixReadMemJpeg(data, size, 0, 1, nullptr, 0));
  lept_free(data);
  return back;
}

// Works on a copy and leaves the argument as it was. The distribution is made anew for each call,
// so the generator is the only state carried from one page to the next.
PixOwner Noise(PIX* pix, double sigma, std::mt19937& random) {
  std::normal_distribution<double> noise(0, sigma);
  PixOwner out(pixCopy(nullptr, pix));
  EachPixel(out.get(), [&](int, int, int v) { return v + static_cast<int>(noise(random)); });
  return out;
}

// The generator is shared by all pages, so the damage of a page depends on the pages made before
// it. Making them in the same order from the same seed repeats them, and a smaller page count
// still gives the same first pages.
PixOwner Degrade(const QImage& page, int kind, std::mt19937& random) {
  PixOwner pix = ToPix(page);
  switch (kind) {
    case 0: {
      // A half-width of 2 averages 5 by 5 pixels. The noise is added afterwards, since the blur
      // would smooth most of it away.
      PixOwner blurred(pixBlockconv(pix.get(), 2, 2));
      return Jpeg(Noise(blurred.get(), 35, random).get(), 30);
    }
    case 1: {
      // The angle is in radians. The two zeros keep the page at its original size, so the turned
      // corners are cut off and the gaps are filled with white.
      PixOwner turned(
          pixRotate(pix.get(), static_cast<l_float32>(3.0 * M_PI / 180), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
      EachPixel(turned.get(), [&](int, int, int v) {
        // Of 1000 values, 0 to 7 give black and 8 to 15 give white: 0.8% of the pixels each. Done
        // after the turn, whose interpolation would soften the specks.
        const unsigned r = random() % 1000;
        return r < 8 ? 0 : r < 16 ? 255 : v;
      });
      return turned;
    }
    case 2: {
      PixOwner small(pixScale(pix.get(), 0.6F, 0.6F));
      // Squeezes 0..255 into 120..200: black ink becomes mid-grey and white paper light grey.
      EachPixel(small.get(), [](int, int, int v) { return 120 + v * 80 / 255; });
      return Jpeg(small.get(), 25);
    }
    case 3: {
      // Worn type: each stroke a pixel thinner on one side (the lighter of the page and the page
      // moved by a pixel).
      PixOwner thin(pixCopy(nullptr, pix.get()));
      const l_uint32* src = pixGetData(pix.get());
      const int wpl = pixGetWpl(pix.get());
      EachPixel(thin.get(), [&](int x, int y, int v) {
        // Outside the page counts as white. A black run at x = 10, 11, 12 loses 12, whose right
        // neighbour is white, and keeps 10 and 11. The bounds are those of the full-size page, so
        // this has to come before the scaling.
        const int right = x + 1 < kWidth ? static_cast<int>(GET_DATA_BYTE(src + y * wpl, x + 1)) : 255;
        const int below = y + 1 < kHeight ? static_cast<int>(GET_DATA_BYTE(src + (y + 1) * wpl, x)) : 255;
        return std::max({v, right, below});
      });
      PixOwner small(pixScale(thin.get(), 0.7F, 0.7F));
      return Noise(small.get(), 25, random);
    }
    case 4: {
      // The book's spine and the scanner's lid: black margins with noise, a shadow into the page.
      EachPixel(pix.get(), [&](int x, int y, int v) {
        if (x < 160 || y < 90 || y > kHeight - 140) return 20 + static_cast<int>(random() % 40);
        // The shadow fades from 40 at x = 160 to nearly the page's own value at x = 319; white at
        // x = 240 becomes 127 + 20 = 147. The text column starts at x = 220, so the first letters
        // of its lines lie in the shadow.
        if (x < 320) return v * (x - 160) / 160 + 40 * (320 - x) / 160;
        return v;
      });
      return Jpeg(Noise(pix.get(), 12, random).get(), 50);
    }
    case 5: {
      // A photograph: the page a trapezoid, light falling off, slightly out of focus.
      PTA* from = ptaCreate(4);
      PTA* to = ptaCreate(4);
      // The corners of both lists go in the same order, from the top left clockwise; each point of
      // one list is paired with the point at the same index in the other.
      ptaAddPt(from, 0, 0), ptaAddPt(from, kWidth, 0), ptaAddPt(from, kWidth, kHeight), ptaAddPt(from, 0, kHeight);
      ptaAddPt(to, 60, 40), ptaAddPt(to, kWidth - 20, 0), ptaAddPt(to, kWidth, kHeight), ptaAddPt(to, 0, kHeight - 70);
      // The destination points come before the source points; swapped, the page would get the
      // inverse distortion. Areas outside the page become white.
      PixOwner warped(pixProjectivePtaGray(pix.get(), to, from, 255));
      ptaDestroy(&from);
      ptaDestroy(&to);
      PixOwner blurred(pixBlockconv(warped.get(), 1, 1));
      // The factor grows along the diagonal from 150/255 at the top left to almost 1 at the bottom
      // right: white paper is 150 in one corner and about 254 in the other.
      EachPixel(blurred.get(),
                [](int x, int y, int v) { return v * (150 + 105 * (x + y) / (kWidth + kHeight)) / 255; });
      return Jpeg(blurred.get(), 60);
    }
    case 6:
      return Jpeg(Noise(pix.get(), 20, random).get(), 40);
    default: {
      // The other side shows through, mirrored; the paper is grey and the light uneven.
      PixOwner mirrored(pixFlipLR(nullptr, pix.get()));
      const l_uint32* back = pixGetData(mirrored.get());
      const int wpl = pixGetWpl(mirrored.get());
      EachPixel(pix.get(), [&](int x, int y, int v) {
        // The back is taken 37 rows lower, so its lines do not coincide with the front's; the
        // modulo wraps the last rows to the top, row 2450 reading row 7.
        const int behind = static_cast<int>(GET_DATA_BYTE(back + (y + 37) % kHeight * wpl, x));
        const int paper = 185 + 30 * x / kWidth;
        // The darker of the two wins. At the left edge the paper is 185, and black on the back
        // lowers it by 255 / 6 = 42 to 143, while black on the front stays 0.
        return std::min(v * paper / 255, paper - (255 - behind) / 6);
      });
      return Jpeg(Noise(pix.get(), 10, random).get(), 35);
    }
  }
}

// A book with an empty name text adds to neither counter, so own and wrong together can be less
// than the number of books of the kind.
struct Tally {
  int own = 0, wrong = 0;
  double seconds = 0;
};

// The batch over the collection with both options `on` or off: titles of each kind.
std::vector<Tally> RunBatchOver(const std::string& home, const std::string& books, const std::vector<Book>& list,
                                bool on, double& seconds) {
  QuietHooks hooks;
  Engine engine(home, hooks);
  Settings& s = engine.settings();
  s.setText("EditDir", books);
  // The folder and the name are joined without a separator, so `home` must end in a slash; main
  // has to write the base there before this runs.
  s.setText("EditNBazaISBN", home + "base.txt");
  s.setChecked("CBoxUseOCR", true);
  s.setChecked("CBoxOcrDigitRepair", on);
  s.setChecked("CBoxOcrCleanup", on);
  s.setNumber("RGroupSetFAtt", 1);
  TitleSources sources;
  if (!LoadBaseFromSettings(engine, sources)) std::exit(1);
  // The off and on passes share the same books, so results of an earlier pass must go first, or
  // its titles could be counted for this one. Removing a file that does not exist is no error.
  for (const Book& b : list)
    for (const char* ext : {".txt", ".ISBN", ".NameBook", ".info"}) std::filesystem::remove(b.file + ext);
  RebuildFileList(engine);
  const auto start = Clock::now();
  {
    // The inner block ends the life of `stages` before the clock is read, so its destruction is
    // part of the measured time.
    BookPipelines stages(engine);
    RunBatch(engine, sources, stages);
  }
  seconds = Seconds(start);
  std::vector<Tally> tally(kKindCount);
  for (const Book& b : list) {
    const std::string title = LoadTextRetry(b.file + ".NameBook");
    if (title.empty()) continue;
    // The own title anywhere in the text is enough: a file that also names another book still
    // counts as own.
    if (title.find(b.title) != std::string::npos) {
      ++tally[static_cast<std::size_t>(b.kind)].own;
    } else {
      ++tally[static_cast<std::size_t>(b.kind)].wrong;
    }
  }
  return tally;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before the application object is made, since Qt chooses its platform then. The
  // object itself is needed for drawing text with fonts, and this setting lets it run without a
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int rounds = 1, pageCount = 2 * kKindCount;
  bool onOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--on-only") {
      onOnly = true;
    } else if (arg == "--pages" && i + 1 < argc) {
      pageCount = std::clamp(std::atoi(argv[++i]), 1, 2 * kKindCount);
    } else {
      // Whatever is not a known option is read as the number of rounds; text that is no number
      // gives 0 and is raised to 1.
      rounds = std::max(1, std::atoi(argv[i]));
    }
  }
  setMsgSeverity(L_SEVERITY_ERROR);
  test::TempDir dir;
  const std::string books = dir.file("books");
  std::filesystem::create_directories(books);
  std::mt19937 random(2026);
  std::vector<Book> list;
  std::string base;
  for (int n = 0; n < pageCount; ++n) {
    Book b{n % kKindCount, kAuthors[n % 8], kTitles[n], IsbnOf(n), {}};
    // Numbers from 10 to 25 have two digits each, so sorting the files by name keeps the page
    // order.
    b.file = books + "/" + std::to_string(n + 10) + ".pdf";
    const PixOwner pix = Degrade(Imprint(b, n, b.kind == 6), b.kind, random);
    samples::MakeImagePdf(b.file, {ToGrey(pix.get())}, kPageWidthPt, kPageHeightPt);
    if (const char* dump = std::getenv("AMBREL_BENCH_DUMP")) {  // the pages, to look at
      pixWrite((std::string(dump) + "/" + std::to_string(n) + ".png").c_str(), pix.get(), IFF_PNG);
      std::filesystem::copy_file(b.file, std::string(dump) + "/" + std::to_string(n) + ".pdf",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::string digits;
    for (char c : b.isbn)
      if (c != '-') digits += c;
    // The line for n = 1 starts with 9785171079192;Записки охотника and ends with the hyphenated
    // form 978-5-171-07919-2. The title and the author are those printed on the page.
    base += digits + ";" + b.title + ";" + b.author + ";2015;352;" + b.isbn + "\r\n";
    list.push_back(b);
  }
  test::WriteBytes(dir.file("base.txt"), Utf8ToCp1251(base));
  if (const char* dump = std::getenv("AMBREL_BENCH_DUMP")) {
    test::WriteBytes(std::string(dump) + "/base.txt", Utf8ToCp1251(base));
    return 0;
  }

  // tesseract page by page on the page images the batch renders, and the clean-up of each.
  const std::string images = dir.file("images/");
  std::filesystem::create_directories(images);
  std::vector<int> tesseractOwn(kKindCount);
  double tesseractSeconds = 1e9, cleanupSeconds = 1e9, convertSeconds = 1e9;
  QuietHooks hooks;
  Engine engine(dir.path(), hooks);
  // With --on-only there are no rounds here, and the tesseract column stays at zero.
  for (int r = 0; r < (onOnly ? 0 : rounds); ++r) {
    double tess = 0, clean = 0, plain = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string page = images + std::to_string(i);
      // With -singlefile the output is the given name plus .ppm, without a page number, which is
      // the name the conversions below read.
      samples::Shell("pdftoppm -r 300 -singlefile " + ShellQuote(list[i].file) + " " + ShellQuote(page));
      // Both conversions start from the same .ppm, so it has to survive the first. The plain
      // result goes to .jpg and the cleaned one to c.jpg; tesseract below gets the plain one, so
      // it is measured without the clean-up.
      for (const bool on : {false, true}) {
        engine.settings().setChecked("CBoxOcrCleanup", on);
        std::filesystem::remove(page + (on ? "c.jpg" : ".jpg"));
        const auto start = Clock::now();
        if (!ConvertPpmToJpg(engine, page + ".ppm", page + (on ? "c.jpg" : ".jpg"))) std::exit(1);
        (on ? clean : plain) += Seconds(start);
      }
      const auto start = Clock::now();
      // One thread makes the time that of a single core. Tesseract adds .txt to the output name
      // itself, and IsbnFromText reads that file.
      samples::Shell("OMP_THREAD_LIMIT=1 tesseract " + ShellQuote(page + ".jpg") + " " + ShellQuote(page) +
                     " -l rus+eng >/dev/null 2>&1");
      tess += Seconds(start);
      // Counted in the first round only; the further rounds serve the timing and would count each
      // page again.
      if (r == 0 && IsbnFromText(page + ".txt", page + ".ISBN")) {
        const std::string found = LoadTextRetry(page + ".ISBN");
        if (found.find(list[i].isbn) != std::string::npos) ++tesseractOwn[static_cast<std::size_t>(list[i].kind)];
      }
    }
    tesseractSeconds = std::min(tesseractSeconds, tess / static_cast<double>(list.size()));
    // The run with clean-up includes the conversion too, so the difference is the clean-up alone.
    // For 16 pages, 4.8 s against 1.6 s would be 0.2 s a page. The smallest mean of the rounds is
    // kept.
    cleanupSeconds = std::min(cleanupSeconds, (clean - plain) / static_cast<double>(list.size()));
    convertSeconds = std::min(convertSeconds, plain / static_cast<double>(list.size()));
  }

  double offSeconds = 0, onSeconds = 0;
  // With --on-only this is a table of zeros, so the report below can index it as usual.
  const std::vector<Tally> off =
      onOnly ? std::vector<Tally>(kKindCount) : RunBatchOver(dir.path(), books, list, false, offSeconds);
  const std::vector<Tally> on = RunBatchOver(dir.path(), books, list, true, onSeconds);
  std::printf("%d degraded imprint pages (300 dpi), %d of each kind\n", static_cast<int>(list.size()), 2);
  std::printf("%-42s %10s %14s %14s\n", "kind", "tesseract", "options off", "options on");
  // In the order of the columns: tesseract, own and wrong with the options off, own and wrong with
  // them on.
  int sums[5] = {};
  for (int k = 0; k < kKindCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    std::printf("%-42s %6d ISBN %6d (%d wrong) %6d (%d wrong)\n", kKinds[k], tesseractOwn[i], off[i].own, off[i].wrong,
                on[i].own, on[i].wrong);
    sums[0] += tesseractOwn[i], sums[1] += off[i].own, sums[2] += off[i].wrong, sums[3] += on[i].own,
        sums[4] += on[i].wrong;
  }
  std::printf("%-42s %6d ISBN %6d (%d wrong) %6d (%d wrong)   target: on >= 15 of 16, 0 wrong\n", "all", sums[0],
              sums[1], sums[2], sums[3], sums[4]);
  std::printf("a page: tesseract %.2f s; conversion to JPEG %.3f s, clean-up %.3f s more (%.0f%% of the recognition)\n",
              tesseractSeconds, convertSeconds, cleanupSeconds, 100 * cleanupSeconds / tesseractSeconds);
  std::printf("the batch with ambrel-ocrd: options off %.1f s, on %.1f s (%.2f s a page)\n", offSeconds, onSeconds,
              onSeconds / static_cast<double>(list.size()));
  return 0;
}
