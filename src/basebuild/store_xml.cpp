#include "basebuild/store_xml.h"

#include <unistd.h>

#include <cstring>

#include "basebuild/library_csv.h"
#include "basebuild/sbuf_out.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/line_reader.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

// The text between the first `open` and the first `close` after it, when both stand on the line.
bool TakeValue(std::string_view line, std::size_t open, std::string_view openTag, std::string_view closeTag,
               std::string& value) {
  const std::size_t from = open + openTag.size();
  const std::size_t to = line.find(closeTag, from);
  if (to == std::string_view::npos) return false;
  value.assign(line.substr(from, to - from));
  return true;
}

struct Offer {
  std::string author, name, year, isbn, pages;
  void clear() { author.clear(), name.clear(), year.clear(), isbn.clear(), pages.clear(); }
};

struct Tag {
  std::string_view open, close;
  std::string Offer::*value;
};
// In the order they are examined; the offer's start comes before them and its end after.
constexpr Tag kTags[] = {{"<author>", "</author>", &Offer::author},
                         {"<name>", "</name>", &Offer::name},
                         {"<year>", "</year>", &Offer::year},
                         {"<ISBN>", "</ISBN>", &Offer::isbn},
                         {"<page_extent>", "</page_extent>", &Offer::pages}};
constexpr std::size_t npos = std::string_view::npos;

}  // namespace

std::string FormatStoreRecord(bool mySql, bool noBlankName, std::string_view key, std::string_view name,
                              std::string_view author, std::string_view year, std::string_view pages,
                              std::string_view isbnText) {
  std::string line;
  if (mySql) {
    line = MySqlLoadRow(key, name, author, year, pages, isbnText);
  } else {
    for (std::string_view v : {key, name, author, year, pages, isbnText}) {
      line += v;
      line += ';';
    }
    line += "\r\n";
  }
  return noBlankName ? ReplaceAllText(line, kBlankName, "") : line;
}

void ConvertStoreXml(Engine& engine, const std::string& inputPath, const std::string& outputPath) {
  UiHooks& hooks = engine.hooks();
  hooks.clearLog(LogId::MemoOzonLog);
  auto log = [&](const std::string& utf8) { hooks.appendLog(LogId::MemoOzonLog, utf8); };
  if (!FileExists(inputPath)) {
    log(" Файл не найден" + inputPath);
    return;
  }
  const Settings& settings = engine.settings();
  const bool isbnOnly = settings.checked("CBoxWithISBNOnlyOzon");
  const bool toMySql = settings.checked("CkBoxOzonToMySQL");
  const bool noBlankName = settings.checked("CBoxNoBlank_name");

  engine.ShowStatus(" Работа с файлом " + inputPath);
  log(" загрузка в память файла... " + inputPath);
  // The feed is read twice instead of held whole: once for its number of lines (the progress
  // shows it), once to convert. The output goes to a temporary file that replaces the old
  // output at the end, so a feed of gigabytes needs neither its size nor the output's in memory.
  const std::int64_t lastLine = static_cast<std::int64_t>(CountLines(inputPath)) - 1;
  LineReader reader(inputPath);
  const std::string temp = outputPath + ".~ambrel-" + std::to_string(getpid());
  TSBufOut out;
  out.CretateNew = true;
  out.setFileName(temp);
  if (!out.Open()) throw FileError("Не удалось записать файл " + outputPath + " (" + std::strerror(errno) + ")");
  bool writeFailed = false;

  std::uint64_t withIsbn = 0, withoutIsbn = 0, written = 0;
  IsbnCounters counters;
  Offer offer;
  std::string_view line;
  for (std::uint64_t n = 0; !engine.StopFlag && reader.next(line); ++n) {
    // One walk over the line's "<": each marker is recognised where it starts, and only the
    // first place of each counts, as a search for it would find.
    std::size_t offerAt = npos, tagAt[5] = {npos, npos, npos, npos, npos};
    bool offerEnd = false;
    for (std::size_t at = line.find('<'); at != npos; at = line.find('<', at + 1)) {
      const std::string_view rest = line.substr(at);
      if (rest.size() < 2) break;
      switch (rest[1]) {  // the letter after "<" tells which marker it can be
        case 'o':
          if (offerAt == npos && rest.starts_with("<offer id=\"")) offerAt = at;
          break;
        case '/':
          offerEnd = offerEnd || rest.starts_with("</offer>");
          break;
        default:
          for (std::size_t t = 0; t < std::size(kTags); ++t) {
            if (kTags[t].open[1] == rest[1] && tagAt[t] == npos && rest.starts_with(kTags[t].open)) tagAt[t] = at;
          }
      }
    }
    if (offerAt != npos && line.find("type=\"book\"") != npos) offer.clear();
    for (std::size_t t = 0; t < std::size(kTags); ++t) {
      if (tagAt[t] != npos) TakeValue(line, tagAt[t], kTags[t].open, kTags[t].close, offer.*kTags[t].value);
    }
    if (offerEnd) {
      const std::string year = CleanNameBytes(offer.year), name = CleanNameBytes(offer.name),
                        author = CleanNameBytes(offer.author), isbnText = CleanNameBytes(offer.isbn),
                        pages = CleanNameBytes(offer.pages);
      std::string key = ReplaceAllText(ReplaceAllText(isbnText, "-", ""), " ", "");
      const std::string_view trimmedKey = TrimControl(key);
      auto put = [&] {
        writeFailed |= !out.Put(FormatStoreRecord(toMySql, noBlankName, key, name, author, year, pages, isbnText));
        ++written;
      };
      if (isbnOnly) {
        if (!trimmedKey.empty() && trimmedKey != kBlankName) {
          put();
          ++withIsbn;
          CountIsbnStats(trimmedKey, counters);
        } else {
          log(Cp1251ToUtf8("no ISBN - " + key + ";" + name + ";" + author + ";" + year + ";" + pages + ";" + isbnText));
          ++withoutIsbn;
        }
      } else {
        put();
      }
      offer.clear();
    }
    if (n % 500 == 0) {
      hooks.setCaption("LabelOzonInfo", std::to_string(n) + "/" + std::to_string(lastLine));
      hooks.processEvents();
    }
  }

  log(" запись в файл... " + outputPath);
  const bool closed = out.Close();
  if (writeFailed || !closed || std::rename(temp.c_str(), outputPath.c_str()) != 0) {
    const int err = errno;
    unlink(temp.c_str());
    throw FileError("Не удалось записать файл " + outputPath + " (" + std::strerror(err) + ")");
  }
  log(" Ok." + outputPath);
  if (isbnOnly) {
    log(" Всего записей в файле - " + std::to_string(written));
    log("\n Краткая статистика по ISBN ");
    log(" Есть ISBN - " + std::to_string(withIsbn));
    log(" Нет  ISBN - " + std::to_string(withoutIsbn));
    log(" ISBN 13 символов - " + std::to_string(counters.of13));
    log(" ISBN 10 символов - " + std::to_string(counters.of10));
    log(" длина ISBN  не 10 или 13 символов- " + std::to_string(counters.other));
  }
}

}  // namespace ambrel
