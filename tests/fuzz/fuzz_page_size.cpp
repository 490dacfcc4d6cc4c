// The size line of a rendered page (the gate in front of the pixmap decoder) on any bytes: an
// answer, or std::invalid_argument for numbers that are not integers, never a crash.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "fuzz_support.h"
#include "ocr/page_image.h"
#include "shell/engine.h"
#include "shell/ui_hooks.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietHooks hooks;
  static Engine engine(fuzz::Scratch(), hooks);
  const std::string path = fuzz::WriteInput("page.ppm", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    CheckPageImageSize(engine, path);
  } catch (const std::invalid_argument&) {
  }
  IsBinaryPixmapFile(path);
  return 0;
}
