// ".LFs" list files: any file loads without harm; a loaded list saves and loads back the same.
#include <cstddef>
#include <cstdint>

#include "batch/work_list.h"
#include "fuzz_support.h"
#include "shell/engine.h"
#include "shell/ui_hooks.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietHooks hooks;
  // Hooks and engine live on from one input to the next, so a list loaded earlier may still be set
  // here.
  static Engine engine(fuzz::Scratch(), hooks);
  const std::string path = fuzz::WriteInput("in.LFs", {reinterpret_cast<const char*>(data), size});
  LoadFileList(engine, path);
  // Copies are taken before the save, because the second load overwrites the engine's list and
  // EditDir, which are then compared with these.
  const std::vector<std::string> list = engine.workList();
  const std::string dir = engine.settings().text("EditDir");
  if (list.empty()) return 0;
  const std::string saved = SaveFileList(engine, fuzz::Scratch() + "out");
  fuzz::Check(!saved.empty(), "a loaded list can be saved");
  LoadFileList(engine, saved);
  fuzz::Check(engine.workList() == list && engine.settings().text("EditDir") == dir, "a list saves and loads back the same");
  return 0;
}
