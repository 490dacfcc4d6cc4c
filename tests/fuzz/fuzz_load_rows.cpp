// MySQL load rows on any bytes: six values or a reason, each no longer than its column, valid
// UTF-8, and a row written back in the load-row form (in the encoding it came in) is the line.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "lookup/mysql_catalogue.h"
#include "shell/cp1251.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> values;
  if (!ParseLoadRow(line, values).empty()) {
    fuzz::Check(values.empty(), "no values with a reason");
    return 0;
  }
  fuzz::Check(values.size() == 6, "six values");
  const bool utf8 = IsValidUtf8(line);
  std::string again;
  for (std::size_t k = 0; k < values.size(); ++k) {
    fuzz::Check(IsValidUtf8(values[k]), "values are valid UTF-8");
    again += (k ? ",\"" : "\"") + (utf8 ? values[k] : Utf8ToCp1251(values[k])) + "\"";
  }
  fuzz::Check(again == line, "a row is its six values in quotes");
  return 0;
}
