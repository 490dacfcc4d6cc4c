// The words of the title index: whatever the text, its folded words are valid UTF-8 separated by
// single blanks, with no blank at either end, and folding them again splits them the same way.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "lookup/title_index.h"
#include "shell/cp1251.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string words = FoldWords(bytes);
  fuzz::Check(IsValidUtf8(words), "folded words are valid UTF-8");
  fuzz::Check(words.empty() || (words.front() != ' ' && words.back() != ' '), "no blank at either end");
  fuzz::Check(words.find("  ") == std::string::npos, "single blanks between words");
  const std::string again = FoldWords(words);
  std::size_t blanks = 0, blanksAgain = 0;
  for (char c : words) blanks += c == ' ';
  for (char c : again) blanksAgain += c == ' ';
  fuzz::Check(blanks == blanksAgain && again.empty() == words.empty(), "folding again keeps the words apart");
  return 0;
}
