// The pages of the online catalogues on any bytes (up to a megabyte: pages come large): both
// parsers give valid text or nothing, never a crash; a library page gives no line or two; the
// union page's progress figure is a number or none.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "lookup/catalogues.h"
#include "shell/cp1251.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::Scratch() + "temp.htm";
  WriteFileAtomically(path, bytes);
  const std::string library = ParseLibraryPage(path, "5-02-033164-9");
  fuzz::Check(IsValidUtf8(library) && IsValidUtf8(ParseUnionPage(path, "5-02-033164-9")), "the text is valid UTF-8");
  fuzz::Check(library.empty() || library.ends_with(" ISBN 5-02-033164-9"), "a library page ends with the ISBN");
  const std::string text = Cp1251ToUtf8(bytes);
  fuzz::Check(Utf8Length(DropRepeats(text)) <= Utf8Length(text), "DropRepeats only drops");
  PageHasRecords(path);
  const int percent = ProgressPercent(std::string(bytes));
  fuzz::Check(percent >= -1 && percent <= 999999, "the progress figure is a percentage of six digits at most, or none");
  return 0;
}
