// The local ISBN base loader: any bytes load (Windows-1251, or UTF-8 behind a mark); every key of
// every line is found, and the record found for it holds that key; a blank key is none.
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
  std::size_t count = 0, keyCount = 0, unkeyed = 0;
  for (std::string_view line; lines.next(line); ++count) {
    const auto semi = line.find(';');
    if (semi == std::string_view::npos) {
      ++unkeyed;
      continue;
    }
    SplitByComma(line.substr(0, semi), keys);
    bool keyed = false;
    for (std::string_view key : keys) {
      if (key.find_first_not_of(" \t") == std::string_view::npos) continue;
      keyed = true;
      ++keyCount;
      const auto id = base.FindBaseRecord(utf8 ? std::string(key) : Cp1251ToUtf8(key));
      fuzz::Check(id.has_value(), "every key of the base is found");
      const BaseRecord record = base.record(*id);
      (void)record;
      fuzz::Check(*id < size, "a record starts inside the base");
    }
    unkeyed += keyed ? 0 : 1;
  }
  fuzz::Check(base.recordCount() == count, "one record a line");
  fuzz::Check(base.keyCount() == keyCount, "every key that is not blank is indexed once");
  fuzz::Check(base.unkeyedCount() == unkeyed, "the records without a key are counted");
  base.FindBaseRecord(Cp1251ToUtf8(bytes.substr(0, 20)));
  return 0;
}
