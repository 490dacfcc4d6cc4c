#pragma once
// One book of the batch's list: skipped by its satellites, or marked ".Error", handed to the
// stages of its format and tidied; what it came to recorded (the outcome file, the face, the
// run's counts). The serial batch and its lanes (several books at once) both work books so.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "extract/book_format.h"
#include "shell/book_outcome.h"

namespace ambrel {

class Engine;
class TitleLookup;

// What the stages made of one book: its state (Failed, Title, Matched, Isbn or NoIsbn) and its
// reason (a failure's; for Matched, what of the record the book holds), and whether the title
// beside it was written in this run (a ".NameBook" an earlier run wrote makes the state Title
// too). The satellites they wrote stay the record on disk; this is what the batch records.
struct StageResult {
  BookState state = BookState::NoIsbn;
  std::string reason;
  bool titleWritten = false;
};

// What the batch calls but does not own: the per-format pipelines.
class BatchStages {
 public:
  virtual ~BatchStages() = default;
  // A book of that format (FormatOfBook): its satellites made, its titles looked up in `titles`
  // (the run's source, shared by every lane); what became of it.
  virtual StageResult ProcessBook(const std::string& bookPath, const BookFormat& format, const TitleLookup& titles) = 0;
  // Throws FileError, naming the tool and where it was looked for, when a tool that the books
  // (full paths) need cannot be run; the run then ends before the first book.
  virtual void CheckTools(const std::vector<std::string>& books) { (void)books; }
  // Stages for one lane of a batch that works on several books at once: they work for `lane` (an
  // engine of its own, used on the lane's thread only) and share with these stages only what is
  // safe to share. Null when these stages work one book at a time; the batch is then serial.
  virtual std::unique_ptr<BatchStages> ForLane(Engine& lane) {
    (void)lane;
    return nullptr;
  }
};

// What a batch did, for the line that ends it.
struct BatchSummary {
  std::uint64_t listed = 0, processed = 0, skipped = 0, titles = 0, isbnsWithoutTitle = 0, errors = 0;
  std::uint64_t matched = 0;  // of the titles, those found by the books' words (no ISBN)
  std::uint64_t stopped = 0;  // books a stop ended in the middle: not processed, nothing found
  bool runStopped = false;    // the run ended by Stop (Ctrl+C) before its end
  double seconds = 0;
  std::vector<std::string> failedBooks;  // book paths, in the order they failed
  std::string failedList;                // the list file they were saved to, empty when none
};
// "Итог: книг в списке N, обработано ..., время M:SS" (the titles found by the books' words, when
// any, after the count of titles: "названия найдены 12 (по тексту 3)"); a run ended by Stop says so first
// ("Итог (обработка остановлена): ...") and counts the books it stopped in the middle
// ("остановлено K"). Errors are books that are gone, books nothing could be read from, and a
// book a failure ended the run in; the list file they were saved to follows their count.
std::string SummaryText(const BatchSummary& summary);
// What a run has found so far, for its progress: "названий 12, ошибок 1".
std::string TallyText(const BatchSummary& summary);

// One book of the list, from its first log line ("N/M ---  Обработка файла - ...") to its time
// line and the empty line after it: skipped by its satellites, or marked ".Error", handed to the
// stage of its format, tidied. What it came to is added to `summary`, appended to the outcome
// file and handed to the hooks (bookFinished); a book that failed gets a line with the reason. Throws what the stages
// throw (the book then keeps its ".Error"), unless `failsFirst` is given and says that another
// book's failure came first: the book then ends as after Stop.
// `prior` is the book's last outcome as the run started (null: none): a title an earlier run found by
// the book's words stays "matched" while this run gives it no other.
void ProcessListedBook(Engine& engine, BatchStages& stages, const TitleLookup& titles, const std::string& book,
                       std::size_t number, std::size_t listed, BatchSummary& summary,
                       const BookOutcome* prior = nullptr, const std::function<bool()>& failsFirst = {});

// The last outcome of every book as a run starts.
using PriorOutcomes = std::unordered_map<std::string, BookOutcome>;

// False when a ticked skip condition finds its satellite.
bool MustProcessBook(const Engine& engine, const std::string& bookPath);
// The extension of the first satellite that a ticked skip condition finds; nothing when none.
std::optional<std::string_view> SkipReason(const Engine& engine, const std::string& bookPath);

}  // namespace ambrel
