#pragma once
// Small string helpers shared by every part of the program. Texts are UTF-8; where an
// algorithm works character by character it works on Windows-1251 characters, so a
// character that code page lacks counts as one "?".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

// Converts text for the command interpreter. Scripts run by /bin/sh and file names on Linux
// are UTF-8 bytes already, so the text is handed over unchanged.
std::string ToOemText(std::string_view text);

// Every occurrence of `pattern` replaced, scanning left to right; the replacement is never
// scanned again. An empty pattern leaves the text unchanged.
std::string ReplaceAllText(std::string_view text, std::string_view pattern, std::string_view replacement);

// `count` copies of the character; empty for a count of 0 or less.
std::string RepeatChar(char32_t ch, int count);

// The text with copies of `ch` put in front until it is `width` characters long; never cut.
std::string PadLeftChar(char32_t ch, std::string_view text, int width);

// The text without control characters and blanks at either end (bytes up to the blank).
std::string_view TrimControl(std::string_view text);

// Not empty and nothing but the digits 0 to 9.
bool IsAllDigits(std::string_view text);

// The words of a text between blanks; several blanks in a row give no empty word.
std::vector<std::string> SplitOnBlanks(std::string_view text);

// Text from outside (a database cell, a catalogue page) made safe to show and to write as one
// line: every control character (C0 with CR and LF, DEL, and C1 in UTF-8) becomes a blank, so
// no escape sequence reaches a terminal and no line break splits a title.
std::string BlankControlCharacters(std::string_view utf8);

// A text of characters allowed in a file name (space # ( ) + , - . 0-9 = A-Z a-z _ and the
// Cyrillic letters), every other character replaced by a space; "blank_name" when nothing is left.
// A character Windows-1251 lacks ("é", Greek, Chinese) is kept, unless it is a separator, a format
// or direction mark, private use or no character.
std::string CleanName(std::string_view text);

// The same into `out`, whose buffer is reused.
void CleanNameBytesInto(std::string_view cp1251, std::string& out);

// CleanName with runs of spaces collapsed to one and both ends trimmed.
std::string CleanNameCompact(std::string_view text);

// The year of a date ("2010", "2010-05-01", "May 2010", "c1998"): its first run of exactly four
// digits; empty without one.
std::string YearOf(std::string_view date);

inline constexpr std::string_view kBlankName = "blank_name";

// A field of a tab-separated line that may hold anything (a path): a backslash, tab, LF and CR
// written as \\, \t, \n, \r, appended to `out`.
void EscapeTabField(std::string_view text, std::string& out);
// The text of such a field; nothing when it holds an escape that is not one of these.
std::optional<std::string> UnescapeTabField(std::string_view text);

// The time of day in the user's long time format.
std::string LongTimeNow();
// The local time now in a strftime format.
std::string LocalTimeNow(const char* format);

}  // namespace ambrel
