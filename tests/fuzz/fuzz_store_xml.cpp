// The store XML feed: any input converts without harm, into base records and into load rows.
#include <cstddef>
#include <cstdint>

#include "basebuild/store_xml.h"
#include "fuzz_support.h"
#include "shell/engine.h"
#include "shell/ui_hooks.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietHooks hooks;
  static Engine engine(fuzz::Scratch(), hooks);
  const std::string input = fuzz::WriteInput("in.xml", {reinterpret_cast<const char*>(data), size});
  engine.settings().setChecked("CkBoxOzonToMySQL", size % 2 == 1);
  engine.settings().setChecked("CBoxWithISBNOnlyOzon", size % 3 == 1);
  engine.settings().setChecked("CBoxNoBlank_name", size % 5 < 2);
  ConvertStoreXml(engine, input, fuzz::Scratch() + "out.txt");
  return 0;
}
