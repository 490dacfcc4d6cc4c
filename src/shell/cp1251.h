#pragma once
// Text lives in memory as UTF-8; the program's own files on disk are Windows-1251.
// These are the only places where the two meet.

#include <cstddef>
#include <string>
#include <string_view>

namespace ambrel {

// Decodes Windows-1251 bytes into UTF-8. Never fails: every byte has a character.
std::string Cp1251ToUtf8(std::string_view bytes);

// Windows-1251 bytes with every small letter (Latin, Cyrillic, and the Cyrillic letters outside
// а..я) made capital: text compared without regard to case.
std::string UpperCp1251Text(std::string_view cp1251);

// Appends the UTF-8 form of Windows-1251 bytes to `out`.
void AppendCp1251AsUtf8(std::string& out, std::string_view bytes);

// Encodes UTF-8 as Windows-1251. A character that Windows-1251 cannot hold, and any byte that
// is not part of a valid UTF-8 sequence, becomes "?". When `lossless` is given it is set to
// whether every character made it through unchanged.
std::string Utf8ToCp1251(std::string_view utf8, bool* lossless = nullptr);

// Utf8ToCp1251 character by character, without the sixteen-byte path: the reference that the
// fast path must agree with byte for byte.
std::string Utf8ToCp1251Plain(std::string_view utf8, bool* lossless = nullptr);

// Utf8ToCp1251 appended to `out` (whose capacity is reused); returns whether it was lossless.
bool AppendUtf8AsCp1251(std::string& out, std::string_view utf8);

// True when every character of the UTF-8 text has a Windows-1251 byte.
bool FitsCp1251(std::string_view utf8);

// Strict UTF-8 validation: no overlong forms, no surrogates, nothing above U+10FFFF,
// no sequence cut by the end of the text.
bool IsValidUtf8(std::string_view bytes);

// Text from outside as valid UTF-8: every byte that is not part of a valid sequence becomes
// U+FFFD, so nothing stored or exported from it makes a reader take the whole file for another
// encoding.
std::string ValidUtf8(std::string_view bytes);

// The length of the valid UTF-8 sequence that starts at byte `i` (1 for ASCII), 0 when the
// bytes there are not one.
std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t i);

// Number of characters (code points) of a UTF-8 text; stray bytes count as one each.
std::size_t Utf8Length(std::string_view utf8);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace ambrel
