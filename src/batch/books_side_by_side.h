#pragma once
// The batch with several books in work at once: lanes, each a thread with an engine and stages
// of its own, take the books of the list in order; the calling thread hands them out, shows
// what each book reports once every book before it is shown, and passes Stop and Pause on.

#include <cstddef>
#include <string>
#include <vector>

#include "batch/listed_book.h"

namespace ambrel {

class BatchStages;
class Engine;
class ProgressMeter;
class TitleLookup;
struct BatchSummary;

// Works `books` (the list's books as the run took them, full paths) when SpinEditBooksAtOnce is
// above 1, more than one book is listed and the stages have lanes; false (nothing done)
// otherwise, and the caller works them one at a time. See RunBatch for what is kept of the
// serial run.
// Every lane looks titles up in `titles`; `prior` holds the books' outcomes as the run started.
bool RunBooksSideBySide(Engine& engine, BatchStages& stages, const TitleLookup& titles,
                        const std::vector<std::string>& books, ProgressMeter& progress, BatchSummary& summary,
                        const PriorOutcomes& prior);

}  // namespace ambrel
