#include "basebuild/store_xml.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "basebuild/base_builder.h"
#include "basebuild/base_records.h"
#include "shell/byte_scan.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/line_reader.h"
#include "shell/messages.h"
#include "shell/progress.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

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

// Appends one output line (see FormatStoreRecord) to `out`.
void AppendStoreRecord(std::string& out, bool mySql, bool noBlankName, std::string_view key, std::string_view name,
                       std::string_view author, std::string_view year, std::string_view pages,
                       std::string_view isbnText) {
  const std::size_t at = out.size();
  if (mySql) {
    out += MySqlLoadRow(key, name, author, year, pages, isbnText);
  } else {
    for (std::string_view v : {key, name, author, year, pages, isbnText}) {
      out += v;
      out += ';';
    }
    out += "\r\n";
  }
  if (noBlankName && std::string_view(out).substr(at).find(kBlankName) != npos) {
    const std::string line = ReplaceAllText(std::string_view(out).substr(at), kBlankName, "");
    out.replace(at, npos, line);
  }
}

struct FeedOptions {
  bool isbnOnly, toMySql, noBlankName;
};

// What a block of feed lines gives: the records of the offers that ended in it, the log lines
// (UTF-8) and the counts; and, as blocks are worked on side by side, what it did to the offers
// that the blocks around it share (see ConvertStoreXml).
struct FeedPiece {
  std::string output;
  std::vector<std::string> log;
  std::uint64_t lines = 0, written = 0, withIsbn = 0, withoutIsbn = 0;
  IsbnCounters counters;

  // An offer ended before any offer started or ended in the block: its values set here are in
  // `head` (the `headSet` ones, a bit for each of kTags), the others are the previous block's.
  bool headEnds = false;
  Offer head;
  unsigned headSet = 0;
  // The offer open at the block's end; with `tailKnown` false nothing started or ended in the
  // block, and only the `tailSet` values are the block's.
  Offer tail;
  unsigned tailSet = 0;
  bool tailKnown = false;

  void reset() {  // keeps the buffers
    output.clear();
    log.clear();
    lines = written = withIsbn = withoutIsbn = 0;
    counters = {};
    headEnds = tailKnown = false;
    head.clear();
    tail.clear();
    headSet = tailSet = 0;
  }
};

// The values of `over` marked in `set` put over those of `offer`.
void Overlay(Offer& offer, const Offer& over, unsigned set) {
  for (std::size_t t = 0; t < std::size(kTags); ++t) {
    if (set & (1u << t)) offer.*kTags[t].value = over.*kTags[t].value;
  }
}

// Converts feed lines, keeping its buffers from offer to offer. One of these a thread.
class FeedConverter {
 public:
  explicit FeedConverter(FeedOptions options) : options_(options) {}

  void convertBlock(std::string_view block, FeedPiece& piece, const std::atomic<bool>& stop) {
    Offer& offer = piece.tail;
    bool known = false;  // whether `offer` holds all of the open offer
    unsigned set = 0;
    LineSplitter split(block);
    for (std::string_view line; !stop && split.next(line);) {
      ++piece.lines;
      // One walk over the line's "<": each marker is recognised where it starts, and only the
      // first place of each counts, as a search for it would find.
      std::size_t offerAt = npos, tagAt[std::size(kTags)] = {npos, npos, npos, npos, npos};
      bool offerEnd = false;
      const char* const begin = line.data();
      const char* const end = begin + line.size();
      for (const char* at = FindByte(begin, end, '<'); end - at >= 2; at = FindByte(at + 1, end, '<')) {
        const std::string_view rest(at, static_cast<std::size_t>(end - at));
        switch (rest[1]) {  // the letter after "<" tells which marker it can be
          case 'o':
            if (offerAt == npos && rest.starts_with("<offer id=\"")) offerAt = static_cast<std::size_t>(at - begin);
            break;
          case '/':
            offerEnd = offerEnd || rest.starts_with("</offer>");
            break;
          default:
            for (std::size_t t = 0; t < std::size(kTags); ++t) {
              if (kTags[t].open[1] == rest[1] && tagAt[t] == npos && rest.starts_with(kTags[t].open))
                tagAt[t] = static_cast<std::size_t>(at - begin);
            }
        }
      }
      if (offerAt != npos && line.find("type=\"book\"") != npos) {
        offer.clear();
        known = true;
      }
      for (std::size_t t = 0; t < std::size(kTags); ++t) {
        if (tagAt[t] == npos) continue;
        // The text between the marker and the first closing marker after it, when both stand
        // on the line.
        const std::size_t from = tagAt[t] + kTags[t].open.size();
        const std::size_t to = line.find(kTags[t].close, from);
        if (to == npos) continue;
        (offer.*kTags[t].value).assign(line.substr(from, to - from));
        set |= 1u << t;
      }
      if (offerEnd) {
        if (known) {
          finish(offer, piece);
        } else {
          piece.headEnds = true;
          piece.head = offer;
          piece.headSet = set;
        }
        offer.clear();
        known = true;
      }
    }
    piece.tailKnown = known;
    piece.tailSet = set;
  }

  // The record of an offer that ended, or its line in the log.
  void finish(const Offer& offer, FeedPiece& piece) {
    CleanNameBytesInto(offer.year, year_);
    CleanNameBytesInto(offer.name, name_);
    CleanNameBytesInto(offer.author, author_);
    CleanNameBytesInto(offer.isbn, isbnText_);
    CleanNameBytesInto(offer.pages, pages_);
    key_.clear();
    for (char c : isbnText_) {
      if (c != '-' && c != ' ') key_ += c;
    }
    const std::string_view trimmedKey = TrimControl(key_);
    auto put = [&] {
      AppendStoreRecord(piece.output, options_.toMySql, options_.noBlankName, key_, name_, author_, year_, pages_,
                        isbnText_);
      ++piece.written;
    };
    if (!options_.isbnOnly) {
      put();
    } else if (!trimmedKey.empty() && trimmedKey != kBlankName) {
      put();
      ++piece.withIsbn;
      CountIsbnStats(trimmedKey, piece.counters);
    } else {
      piece.log.push_back(Cp1251ToUtf8("no ISBN - " + key_ + ";" + name_ + ";" + author_ + ";" + year_ + ";" +
                                       pages_ + ";" + isbnText_));
      ++piece.withoutIsbn;
    }
  }

 private:
  const FeedOptions options_;
  std::string year_, name_, author_, isbnText_, pages_, key_;
};

}  // namespace

std::string FormatStoreRecord(bool mySql, bool noBlankName, std::string_view key, std::string_view name,
                              std::string_view author, std::string_view year, std::string_view pages,
                              std::string_view isbnText) {
  std::string line;
  AppendStoreRecord(line, mySql, noBlankName, key, name, author, year, pages, isbnText);
  return line;
}

bool ConvertStoreXml(Engine& engine, const std::string& inputPath, const std::string& outputPath) {
  UiHooks& hooks = engine.hooks();
  hooks.clearLog(OperationId::StoreXml);
  engine.StopFlag = false;
  auto log = [&](const std::string& utf8) { hooks.appendLog(OperationId::StoreXml, utf8); };
  if (!FileExists(inputPath)) {
    log(TrArgs(" Файл не найден%1", {inputPath}));
    return false;
  }
  const Settings& settings = engine.settings();
  const FeedOptions options{settings.checked("CBoxWithISBNOnlyOzon"), settings.checked("CkBoxOzonToMySQL"),
                            settings.checked("CBoxNoBlank_name")};

  ConversionStatus status(engine, outputPath);
  status.working(inputPath);
  log(TrArgs(" загрузка в память файла... %1", {inputPath}));
  // The feed is read twice instead of held whole: once for its number of lines (the progress
  // shows it), once to convert, each time in parts side by side. The output goes to a temporary file that replaces the
  // old output at the end, so a feed of gigabytes needs neither its size nor the output's in memory.
  const std::int64_t lastLine = static_cast<std::int64_t>(CountLines(inputPath)) - 1;
  const LineParts parts(inputPath);
  BaseOutput out(outputPath);

  std::uint64_t lines = 0, withIsbn = 0, withoutIsbn = 0, written = 0;
  ProgressMeter progress(hooks, static_cast<std::uint64_t>(std::max<std::int64_t>(lastLine + 1, 0)));
  IsbnCounters counters;
  // Blocks of lines are converted on all cores, each as if no offer were open at its start; here
  // they are joined in order: an offer that a block ends before starting one is finished with
  // the values the blocks before it left open. Stop ends the run after the block it cuts short.
  Offer open;  // the offer open at the end of the blocks joined so far
  FeedConverter joiner(options);
  auto add = [&](FeedPiece& piece) {
    for (const std::string& line : piece.log) log(line);
    out.put(piece.output);
    written += piece.written;
    withIsbn += piece.withIsbn;
    withoutIsbn += piece.withoutIsbn;
    counters += piece.counters;
  };
  (void)ConvertLines<FeedPiece>(
      engine, parts,
      [&](std::string_view text, FeedPiece& piece) {
        piece.reset();
        FeedConverter(options).convertBlock(text, piece, engine.StopFlag);
      },
      [&](FeedPiece& piece, std::uint64_t) {
        EveryFiveHundred(lines, lines + piece.lines, [&](std::uint64_t n) {
          hooks.showCount(OperationId::StoreXml, std::to_string(n) + "/" + std::to_string(lastLine));
        });
        lines += piece.lines;
        progress.step(lines, inputPath);
        if (piece.headEnds) {
          FeedPiece first;
          Overlay(open, piece.head, piece.headSet);
          joiner.finish(open, first);
          add(first);
        }
        add(piece);
        if (piece.tailKnown) {
          open = std::move(piece.tail);
        } else {
          Overlay(open, piece.tail, piece.tailSet);
        }
      });

  log(TrArgs(" запись в файл... %1", {outputPath}));
  out.commit();  // a stopped run keeps the offers it converted
  status.written();
  log(" Ok." + outputPath);
  if (options.isbnOnly) {
    log(TrArgs(" Всего записей в файле - %1", {std::to_string(written)}));
    LogIsbnStatistics(hooks, OperationId::StoreXml, Tr("\n Краткая статистика по ISBN "), withIsbn, withoutIsbn,
                      counters);
  }
  return true;
}

}  // namespace ambrel
