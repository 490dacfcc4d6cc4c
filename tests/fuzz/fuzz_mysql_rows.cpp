// Rows as a MySQL server may return them, on any bytes (five cells split at NUL bytes): the cells
// made safe to show and the title line built of them are valid UTF-8 where the cells are, and
// hold no control character: nothing reaches a terminal, nothing splits a title.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "lookup/title_resolution.h"
#include "shell/cp1251.h"
#include "shell/text_helpers.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> cells;
  std::size_t from = 0;
  for (int k = 0; k < 5; ++k) {
    const std::size_t nul = bytes.find('\0', from);
    cells.push_back(
        BlankControlCharacters(bytes.substr(from, nul == std::string_view::npos ? bytes.npos : nul - from)));
    from = nul == std::string_view::npos ? bytes.size() : nul + 1;
  }
  const std::string title = TitleText(cells[0], cells[1], cells[2], cells[3], cells[4]);
  for (const std::string& text : {cells[0], cells[1], cells[2], cells[3], cells[4], title}) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      fuzz::Check(b >= 0x20 && b != 0x7F, "no C0 control character or DEL");
      if (b == 0xC2 && i + 1 < text.size() && IsValidUtf8(text.substr(i, 2)))
        fuzz::Check(static_cast<unsigned char>(text[i + 1]) > 0x9F, "no C1 control character");
    }
  }
  if (IsValidUtf8(bytes)) fuzz::Check(IsValidUtf8(title), "valid cells give a valid title");
  return 0;
}
