#pragma once
// The batch: walks the work list, one book after another (listed_book.h) or several side by
// side (books_side_by_side.h), and ends with its summary and the list of its failed books.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "batch/listed_book.h"

namespace ambrel {

class Engine;
class TitleLookup;
class TitleSources;

// The whole run over the work list. Ends after the last book, after the book during which Stop
// was asked for, or with an exception (the book then keeps its ".Error" marker). The list is
// counted once at the start; when it gets shorter under the run, the run ends at its end. A
// listed book that is gone (or is no regular file) is logged and passed over: no satellite is
// ever made for it. The source of titles is chosen once, as the run starts
// (TitleSources::OpenLookup): with "Исп. MySQL" checked the run connects first (a failure ends it
// before the first book) and disconnects however it ends.
//
// With SpinEditBooksAtOnce above 1 (and stages that have lanes) up to that many books are in
// work at once, each on a lane of its own with a snapshot of the settings taken as it starts.
// Everything visible stays that of the serial run: each book's lines come together and in list
// order (the first book in the list streams, the others are held until their turn), the counts
// and the summary are the same, "NameFile.txt" names the last book started. Pause starts no new
// book; Stop ends every book in work as after Stop; the first book whose step fails stops the
// others at once, and the run ends with its error once every book in work has ended: that book
// alone keeps its ".Error", every other book in work ends as a stopped book (a step of one that
// fails after it, the server being gone for all, is taken as its stop).
// Returns the number of errors of the summary (the command line ends with status 1 when there are
// any).
std::uint64_t RunBatch(Engine& engine, TitleSources& sources, BatchStages& stages);

// The list file of the program folder that a batch saves its failed books to: one of its own for
// each run with failures, "Failed-YYYYMMDD-HHMMSS.LFs" (with "-2", "-3", ... when that name is
// taken), so two runs sharing the program folder never overwrite or delete each other's list. A
// run without failures writes none.
inline constexpr std::string_view kFailedListPrefix = "Failed-";
}  // namespace ambrel
