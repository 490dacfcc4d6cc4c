#pragma once
// The program's text rules: a line ends at CR LF, CR or LF, and a text ends at its first NUL
// byte; every line written, the last one included, is followed by CR LF; on disk the text is
// Windows-1251, or UTF-8 behind a byte-order mark (see TextFileForm).

#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

enum class TextFileForm {
  // Satellites and other content: a character Windows-1251 lacks is written as "?".
  Cp1251,
  // Program files that hold paths ("ops.txt", list files, "NameFile.txt"): Windows-1251 when
  // every character fits, otherwise UTF-8 behind a byte-order mark so that no path is lost.
  Cp1251OrUtf8Bom,
};

// Lines of a text by the reading rule (CR LF, CR, LF; the text ends at a NUL byte).
std::vector<std::string> SplitTextLines(std::string_view text);
// Every line followed by CR LF.
std::string JoinTextLines(const std::vector<std::string>& lines);

// The bytes before the first NUL.
std::string_view CutAtNul(std::string_view bytes);

// Text as it goes to disk in a form, and back. With English chosen (CurrentLanguage), a text that
// is not plain ASCII is written in UTF-8 behind a byte-order mark whatever the form. Reading: UTF-8 behind a byte-order
// mark; else UTF-8 when the bytes are valid UTF-8 and hold a byte above 127 (a file written by hand in an editor:
// Windows-1251 text with Cyrillic letters practically never is valid UTF-8); else Windows-1251. Writing keeps that rule
// exact: Windows-1251 bytes that would read as UTF-8 (or as a byte-order mark) are written as UTF-8 behind a byte-order
// mark instead, so every text comes back as it was written.
std::string EncodeTextFile(std::string_view utf8Text, TextFileForm form);
std::string DecodeTextFile(std::string_view bytes);

}  // namespace ambrel
