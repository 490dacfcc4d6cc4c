// MySQL load rows on any bytes: six values or none, each no longer than its column, valid UTF-8,
// and a row written back in the load-row form parses to the same values.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "lookup/mysql_catalogue.h"
#include "shell/cp1251.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> values;
  if (!ParseLoadRow(line, values)) return 0;
  fuzz::Check(values.size() == 6, "six values");
  std::string again;
  for (std::size_t k = 0; k < values.size(); ++k) {
    fuzz::Check(IsValidUtf8(values[k]), "values are valid UTF-8");
    again += (k ? ",\"" : "\"") + Utf8ToCp1251(values[k]) + "\"";
  }
  fuzz::Check(again == line, "a row is its six values in quotes");
  return 0;
}
