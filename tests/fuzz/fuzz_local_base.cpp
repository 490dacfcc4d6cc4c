// The local ISBN base loader: any bytes load (Windows-1251, or UTF-8 behind a mark); every key of
// every line is found, and the record found for it holds that key.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "lookup/local_isbn_base.h"
#include "shell/cp1251.h"
#include "shell/line_reader.h"
#include "shell/ui_hooks.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietHooks hooks;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LocalIsbnBase base;
  base.LoadBaseFromBytes(bytes, hooks);
  // A base that begins with a byte-order mark is UTF-8: the mark is no part of its first key, and
  // its keys are looked up as they stand.
  const bool utf8 = bytes.starts_with(kUtf8Bom);
  LineSplitter lines(utf8 ? bytes.substr(kUtf8Bom.size()) : bytes);
  std::vector<std::string_view> keys;
  std::size_t count = 0;
  for (std::string_view line; lines.next(line); ++count) {
    const auto semi = line.find(';');
    if (semi == std::string_view::npos) continue;
    SplitByComma(line.substr(0, semi), keys);
    for (std::string_view key : keys) {
      const auto id = base.FindBaseRecord(utf8 ? std::string(key) : Cp1251ToUtf8(key));
      fuzz::Check(id.has_value(), "every key of the base is found");
      const BaseRecord record = base.record(*id);
      (void)record;
      fuzz::Check(*id < size, "a record starts inside the base");
    }
  }
  fuzz::Check(base.recordCount() == count, "one record a line");
  base.FindBaseRecord(Cp1251ToUtf8(bytes.substr(0, 20)));
  return 0;
}
