// Runs a batch over a folder whose PDF pipeline never returns, so a test can kill the process in
// the middle of a book (or of several books at once).
// Usage: batch_killed_helper PROGRAM_FOLDER BOOK_FOLDER [BOOKS_AT_ONCE]
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "batch/batch_driver.h"
#include "batch/work_list.h"
#include "lookup/title_sources.h"
#include "shell/engine.h"

namespace {

using ambrel::BatchStages;

class EndlessStages : public BatchStages {
 public:
  ambrel::StageResult ProcessBook(const std::string&, const ambrel::BookFormat& format,
                                  const ambrel::TitleLookup&) override {
    if (format.name == "pdf")
      for (;;) pause();
    return {};
  }
  std::unique_ptr<BatchStages> ForLane(ambrel::Engine&) override { return std::make_unique<EndlessStages>(); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  ambrel::QuietHooks hooks;
  ambrel::Engine engine(argv[1], hooks);
  engine.settings().setText("EditDir", argv[2]);
  engine.settings().setNumber("SpinEditBooksAtOnce", argc == 4 ? std::atoi(argv[3]) : 1);
  ambrel::RebuildFileList(engine);
  ambrel::TitleSources sources;
  EndlessStages stages;
  ambrel::RunBatch(engine, sources, stages);
  return 0;
}
