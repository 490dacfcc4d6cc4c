// The code-page layer: the sixteen-byte converter agrees with the plain one on any bytes;
// Windows-1251 survives a trip through UTF-8; a text file reads back as it was written.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "shell/cp1251.h"
#include "shell/text_files.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  bool fastExact = false, plainExact = false;
  const std::string fast = Utf8ToCp1251(bytes, &fastExact);
  const std::string plain = Utf8ToCp1251Plain(bytes, &plainExact);
  fuzz::Check(fast == plain && fastExact == plainExact, "fast and plain UTF-8 conversion agree");
  if (fastExact) fuzz::Check(IsValidUtf8(bytes), "only valid UTF-8 converts without loss");

  const std::string utf8 = Cp1251ToUtf8(bytes);
  fuzz::Check(IsValidUtf8(utf8), "decoded code-page text is valid UTF-8");
  bool exact = false;
  fuzz::Check(Utf8ToCp1251(utf8, &exact) == bytes && exact, "code-page bytes survive a trip through UTF-8");
  fuzz::Check(Utf8Length(utf8) == size, "one character a byte");

  // Whatever a text file holds, writing what was read and reading it again gives the same text.
  const std::string text = DecodeTextFile(bytes);
  fuzz::Check(IsValidUtf8(text), "a text file reads as valid UTF-8");
  for (TextFileForm form : {TextFileForm::Cp1251, TextFileForm::Cp1251OrUtf8Bom}) {
    const std::string again = DecodeTextFile(EncodeTextFile(text, form));
    if (form == TextFileForm::Cp1251OrUtf8Bom) fuzz::Check(again == text, "a text file reads back as written");
    if (form == TextFileForm::Cp1251 && FitsCp1251(text)) fuzz::Check(again == text, "code-page text reads back");
  }
  return 0;
}
