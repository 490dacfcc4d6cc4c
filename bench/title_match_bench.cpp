// Books without an ISBN matched by their title pages against a generated base of millions of
// records with look-alikes (the other volumes, other years, the same title by other authors, the
// same authors' other titles): the title index built against loading the base, its size against
// the base file, how many books get a title, how many a wrong one (must be none), how often the
// right record is among the candidates of the rest, and the median time of one match.
//   build/bin/bench_title_match [RECORDS=5000000] [BOOKS=200] [FOLDER=/tmp/ambrel-bench-titles]
// The base is generated once into the folder and reused while its record count matches. Title
// pages come from templates of several eras and languages; two in ten are scans read by OCR
// (the page drawn at 300 dpi in DejaVu Serif, specks added, recognised by tesseract with Russian
// and English), and every tenth other one is damaged as OCR reads a worn scan (a letter of a long
// word wrong, Latin letters for Cyrillic look-alikes).
#include <sys/stat.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "lookup/local_isbn_base.h"
#include "lookup/title_index.h"
#include "lookup/title_match.h"
#include "book_maker.h"
#include "extract/tool_script.h"
#include "shell/cp1251.h"
#include "shell/text_files.h"
#include "shell/ui_hooks.h"

using namespace ambrel;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }


// A word as a language might have it: two to four syllables of a consonant and a vowel, a
// consonant closing some (OCR reads such words as it reads real ones, with its language model).
std::string MadeWord(std::mt19937_64& rng, bool cyrillic) {
  static const char* const kCyrillicConsonants[] = {"б", "в", "г", "д", "ж", "з", "к", "л", "м", "н", "п",
                                                    "р", "с", "т", "ф", "х", "ц", "ч", "ш"};
  static const char* const kCyrillicVowels[] = {"а", "е", "и", "о", "у", "ы", "я", "ю"};
  static const char* const kLatinConsonants[] = {"b", "c", "d", "f", "g", "h", "k", "l", "m", "n", "p",
                                                 "r", "s", "t", "v", "w"};
  static const char* const kLatinVowels[] = {"a", "e", "i", "o", "u", "y"};
  std::string w;
  const int syllables = 2 + static_cast<int>(rng() % 3);
  for (int i = 0; i < syllables; ++i) {
    if (cyrillic) {
      w += kCyrillicConsonants[rng() % std::size(kCyrillicConsonants)];
      w += kCyrillicVowels[rng() % std::size(kCyrillicVowels)];
      if (rng() % 4 == 0) w += kCyrillicConsonants[rng() % std::size(kCyrillicConsonants)];
    } else {
      w += kLatinConsonants[rng() % std::size(kLatinConsonants)];
      w += kLatinVowels[rng() % std::size(kLatinVowels)];
      if (rng() % 4 == 0) w += kLatinConsonants[rng() % std::size(kLatinConsonants)];
    }
  }
  return w;
}

std::string Capitalized(const std::string& utf8) {
  const std::string folded = FoldWords(utf8);
  if (folded.empty()) return folded;
  // The first letter in capitals: Cyrillic two bytes (а-п: +0x20 off 0xD0 0xB0; р-я: 0xD1 0x80),
  // Latin one byte.
  std::string w = folded;
  const auto b0 = static_cast<unsigned char>(w[0]);
  if (b0 >= 'a' && b0 <= 'z') {
    w[0] = static_cast<char>(b0 - 32);
  } else if (b0 == 0xD0 && w.size() > 1) {
    w[1] = static_cast<char>(static_cast<unsigned char>(w[1]) - 0x20);
  } else if (b0 == 0xD1 && w.size() > 1) {
    w[0] = static_cast<char>(0xD0);
    w[1] = static_cast<char>(static_cast<unsigned char>(w[1]) + 0x20);
  }
  return w;
}

std::string Upper(const std::string& w) {
  std::string out;
  {
    std::size_t i = 0;
    while (i < w.size()) {
      const auto b0 = static_cast<unsigned char>(w[i]);
      if (b0 >= 'a' && b0 <= 'z') {
        out += static_cast<char>(b0 - 32);
        ++i;
      } else if (b0 == 0xD0 && i + 1 < w.size() && static_cast<unsigned char>(w[i + 1]) >= 0xB0) {
        out += static_cast<char>(0xD0);
        out += static_cast<char>(static_cast<unsigned char>(w[i + 1]) - 0x20);
        i += 2;
      } else if (b0 == 0xD1 && i + 1 < w.size() && static_cast<unsigned char>(w[i + 1]) <= 0x8F) {
        out += static_cast<char>(0xD0);
        out += static_cast<char>(static_cast<unsigned char>(w[i + 1]) + 0x20);
        i += 2;
      } else {
        out += w[i++];
      }
    }
  }
  return out;
}

const char* const kRoman[] = {"I", "II", "III", "IV", "V", "VI"};

struct Book {
  std::string title, author, year;  // the record's fields (UTF-8)
  bool cyrillic = false;
  int volume = 0;
  std::string titleWords;  // the title without its volume
  std::vector<std::string> surnames;
};

// A record line of the base.
std::string Line(std::mt19937_64& rng, const Book& b, std::uint64_t n) {
  const std::string key = rng() % 3 ? std::to_string(9780000000000ULL + n) : "";
  return key + ";" + b.title + ";" + b.author + ";" + b.year + ";" + std::to_string(100 + rng() % 900) + ";\r\n";
}

Book MadeBook(std::mt19937_64& rng, const std::vector<std::string>& words, const std::vector<std::string>& names,
              bool cyrillic) {
  Book b;
  b.cyrillic = cyrillic;
  const int count = 2 + static_cast<int>(rng() % 5);
  for (int i = 0; i < count; ++i) {
    // Some words far more common than others.
    const double u = std::uniform_real_distribution<>(0, 1)(rng);
    const auto k = static_cast<std::size_t>(std::pow(static_cast<double>(words.size() / 2), u)) - 1;
    const std::string& w = words[(k * 2 + (cyrillic ? 0 : 1)) % words.size()];
    b.titleWords += (i ? " " : "") + (i ? w : Capitalized(w));
  }
  const int authors = 1 + static_cast<int>(rng() % 2);
  for (int i = 0; i < authors; ++i) {
    const std::string& surname = names[(rng() % (names.size() / 2)) * 2 + (cyrillic ? 0 : 1)];
    b.surnames.push_back(Capitalized(surname));
    b.author += (i ? ", " : "") + Capitalized(surname) + (cyrillic ? " А. Б." : ", John");
  }
  b.volume = rng() % 4 == 0 ? 1 + static_cast<int>(rng() % 3) : 0;
  b.year = std::to_string(1900 + rng() % 124);
  b.title = b.titleWords + (b.volume ? (cyrillic ? ". Т. " : ". Vol. ") + std::to_string(b.volume) : "");
  return b;
}

// A title page of the book in one of several styles.
std::string TitlePage(std::mt19937_64& rng, const Book& b) {
  std::string names;
  for (std::size_t i = 0; i < b.surnames.size(); ++i)
    names += (i ? ", " : "") + (b.cyrillic ? "А. Б. " + Upper(b.surnames[i]) : "JOHN " + Upper(b.surnames[i]));
  const int style = static_cast<int>(rng() % 3);
  std::string page;
  if (b.cyrillic && style == 0) {  // Soviet: authors in capitals, the title, "ТОМ II", the city and year
    page = names + "\n" + Upper(b.titleWords) + "\n" +
           (b.volume ? "ТОМ " + std::string(kRoman[b.volume - 1]) + "\n" : "") +
           "ИЗДАТЕЛЬСТВО «НАУКА»\nГЛАВНАЯ РЕДАКЦИЯ\nМОСКВА " + b.year;
  } else if (b.cyrillic) {  // later: "Фамилия А. Б.", "Том 2", "Учебное пособие"
    page = b.author + "\n" + b.titleWords + "\n" + (b.volume ? "Том " + std::to_string(b.volume) + "\n" : "") +
           "Учебное пособие\nМосква\n" + b.year;
  } else {
    page = Upper(b.titleWords) + "\n" + (b.volume ? "Volume " + std::to_string(b.volume) + "\n" : "") + "by " +
           names + "\nNEW YORK · LONDON\n" + b.year;
  }
  return page + "\fChapter 1\nThe text of the first chapter goes on here for a while.";
}

// As OCR reads a worn page: in every long word a letter is wrong now and then, and Cyrillic
// letters come out as their Latin look-alikes.
std::string Worn(std::mt19937_64& rng, std::string page) {
  const std::pair<std::string, std::string> lookAlikes[] = {{"А", "A"}, {"О", "O"}, {"Е", "E"}, {"а", "a"}};
  for (const auto& [from, to] : lookAlikes) {
    for (std::size_t at = page.find(from); at != std::string::npos; at = page.find(from, at + 1)) {
      if (rng() % 4 == 0) page.replace(at, from.size(), to);
    }
  }
  return page;
}

// The title page as a scan: drawn at 300 dpi (A5), a speck here and there, read by tesseract.
std::string Scanned(std::mt19937_64& rng, const std::string& page, const std::string& folder, int n) {
  QImage image(1748, 2480, QImage::Format_Grayscale8);
  image.fill(255);
  {
    QPainter p(&image);
    p.setPen(Qt::black);
    QFont serif("DejaVu Serif");
    serif.setPixelSize(54);
    p.setFont(serif);
    int y = 500;
    const std::string titlePage = page.substr(0, page.find('\f'));
    for (std::size_t at = 0; at <= titlePage.size();) {
      const std::size_t end = std::min(titlePage.find('\n', at), titlePage.size());
      QRect used;
      p.drawText(QRect(120, y, 1508, 600), Qt::AlignHCenter | Qt::TextWordWrap,
                 QString::fromStdString(titlePage.substr(at, end - at)), &used);
      y += std::max(used.height(), 60) + 40;
      at = end + 1;
    }
  }
  for (int i = 0; i < 3000; ++i)
    image.setPixel(static_cast<int>(rng() % 1748), static_cast<int>(rng() % 2480), qRgb(0, 0, 0));
  const std::string png = folder + "/scan" + std::to_string(n) + ".png", out = folder + "/scan" + std::to_string(n);
  image.save(QString::fromStdString(png));
  samples::Shell("OMP_THREAD_LIMIT=1 tesseract " + ShellQuote(png) + " " + ShellQuote(out) + " -l rus+eng >/dev/null 2>&1");
  return ReadFileBytes(out + ".txt") + "\f" + page.substr(page.find('\f') + 1);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::uint64_t records = argc > 1 ? std::stoull(argv[1]) : 5000000;
  const int bookCount = argc > 2 ? std::stoi(argv[2]) : 200;
  const std::string folder = argc > 3 ? argv[3] : "/tmp/ambrel-bench-titles";
  std::filesystem::create_directories(folder);
  const std::string basePath = folder + "/base.txt";
  // The base's record count and the form of its generator: another of either makes it anew.
  const std::string countPath = folder + "/records";
  constexpr int kGenerator = 2;

  std::mt19937_64 rng(20261216);
  std::vector<std::string> words, names;
  for (int i = 0; i < 60000; ++i) words.push_back(MadeWord(rng, i % 2 == 0));
  for (int i = 0; i < 40000; ++i) names.push_back(MadeWord(rng, i % 2 == 0));

  // The books, each with its look-alikes in the base: its other volumes, another year, its title
  // by another author, its authors' other title.
  std::vector<Book> books;
  for (int i = 0; i < bookCount; ++i) books.push_back(MadeBook(rng, words, names, i % 2 == 0));
  std::ifstream countIn(countPath);
  std::uint64_t made = 0;
  int generator = 0;
  countIn >> made >> generator;
  if (made != records || generator != kGenerator) {
    std::ofstream out(basePath, std::ios::binary);
    out << kUtf8Bom;
    std::uint64_t n = 0;
    for (const Book& b : books) {
      out << Line(rng, b, n++);
      Book other = b;
      if (b.volume) {
        other.volume = b.volume % 3 + 1;
        other.title = b.titleWords + (b.cyrillic ? ". Т. " : ". Vol. ") + std::to_string(other.volume);
        out << Line(rng, other, n++);
      }
      other = b;
      other.year = std::to_string(std::stoi(b.year) + 7);
      out << Line(rng, other, n++);
      other = MadeBook(rng, words, names, b.cyrillic);
      other.title = b.title;
      out << Line(rng, other, n++);
      Book same = MadeBook(rng, words, names, b.cyrillic);
      same.author = b.author;
      out << Line(rng, same, n++);
    }
    while (n < records) out << Line(rng, MadeBook(rng, words, names, n % 2 == 0), n), ++n;
    out.close();
    std::ofstream(countPath) << records << ' ' << kGenerator;
  }
  struct stat st {};
  stat(basePath.c_str(), &st);

  QuietHooks hooks;
  LocalIsbnBase base;
  auto t = Clock::now();
  if (!base.LoadBaseISBN(basePath, hooks)) return 1;
  const double load = Seconds(t);
  std::atomic<bool> stop{false};
  t = Clock::now();
  BuildTitleIndex(basePath, hooks, stop);
  const double build = Seconds(t);
  struct stat ist {};
  stat(TitleIndexPath(basePath).c_str(), &ist);
  const auto index = TitleIndex::Open(basePath);
  if (!index) return 1;

  int titled = 0, wrong = 0, amongCandidates = 0, worn = 0, scans = 0, scansTitled = 0;
  // The pages have a generator of their own: the same whether the base was made in this run or not.
  std::mt19937_64 pageRng(20270102);
  std::vector<double> times;
  for (int i = 0; i < bookCount; ++i) {
    const Book& b = books[static_cast<std::size_t>(i)];
    TitleEvidence evidence;
    evidence.pageText = TitlePage(pageRng, b);
    const bool scan = i % 10 >= 8;  // one Russian and one English book in ten
    if (scan) {
      evidence.pageText = Scanned(pageRng, evidence.pageText, folder, i);
      ++scans;
    } else if (i % 10 == 4) {
      evidence.pageText = Worn(pageRng, evidence.pageText);
      ++worn;
    }
    evidence.fileName = "scan" + std::to_string(i);
    t = Clock::now();
    const TitleMatchResult r = MatchTitle(*index, base, evidence);
    times.push_back(Seconds(t) * 1000);
    const auto isBook = [&](std::uint64_t id) {
      const BaseRecord rec = base.record(id);
      return rec.title == b.title && rec.author == b.author && rec.year == b.year;
    };
    if (r.chosen) {
      ++titled;
      scansTitled += scan;
      if (!isBook(r.chosen->record)) {
        ++wrong;
        std::cout << "wrong: " << b.title << " / " << b.author << " / " << b.year << " -> "
                  << base.record(r.chosen->record).title << " / " << base.record(r.chosen->record).year << "\n";
      }
    } else if (std::any_of(r.candidates.begin(), r.candidates.end(),
                           [&](const TitleCandidate& c) { return isBook(c.record); })) {
      ++amongCandidates;
    }
  }
  std::sort(times.begin(), times.end());
  const int rest = bookCount - titled;
  std::printf("records %llu (%.0f MiB), books %d (%d scans read by OCR, %d worn as by OCR)\n",
              static_cast<unsigned long long>(records), static_cast<double>(st.st_size) / 1048576.0, bookCount, scans,
              worn);
  std::printf("load %.2f s, title index %.2f s (%.1fx the load), index %.0f MiB (%.2fx the base)\n", load, build,
              build / load, static_cast<double>(ist.st_size) / 1048576.0,
              static_cast<double>(ist.st_size) / static_cast<double>(st.st_size));
  std::printf("titled %d (%.0f%%), wrong %d, the right record among the candidates of the rest %d of %d (%.0f%%)\n",
              titled, 100.0 * titled / bookCount, wrong, amongCandidates, rest,
              rest ? 100.0 * amongCandidates / rest : 100.0);
  std::printf("scans read by OCR titled %d of %d\n", scansTitled, scans);
  std::printf("match median %.2f ms, 90%% %.2f ms\n", times[times.size() / 2], times[times.size() * 9 / 10]);
  return wrong == 0 ? 0 : 1;
}
