// Runs a batch over a folder whose PDF pipeline never returns, so a test can kill the process in
// the middle of a book. Usage: batch_killed_helper PROGRAM_FOLDER BOOK_FOLDER
#include <unistd.h>

#include "batch/batch_driver.h"
#include "batch/work_list.h"
#include "lookup/title_sources.h"
#include "shell/engine.h"

namespace {

class EndlessStages : public ambrel::BatchStages {
 public:
  void ProcessPdfBook(const std::string&) override {
    for (;;) pause();
  }
  void ProcessDjvuBook(const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  ambrel::QuietHooks hooks;
  ambrel::Engine engine(argv[1], hooks);
  engine.settings().setText("EditDir", argv[2]);
  ambrel::RebuildFileList(engine);
  ambrel::TitleSources sources;
  EndlessStages stages;
  ambrel::RunBatch(engine, sources, stages);
  return 0;
}
