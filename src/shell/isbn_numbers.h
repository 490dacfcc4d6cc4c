#pragma once
// ISBN check digits and the two forms of a number. "Chars" are an ISBN's characters without
// separators: digits, and "X" (ten) as the last character of an ISBN-10.

#include <cstddef>
#include <string>
#include <string_view>

namespace ambrel {

// Nine digits and a check character (a digit or X): the sum of the characters weighted 10 down
// to 1 is a multiple of 11.
bool IsIsbn10(std::string_view chars);
// Thirteen digits beginning with 978 or 979: the sum weighted 1, 3, 1, ... is a multiple of 10.
bool IsIsbn13(std::string_view chars);

// The other form of a valid number: an ISBN-10 as its 978 ISBN-13, a 978 ISBN-13 as its ISBN-10.
// Empty for a 979 number (it has no ISBN-10) and for anything that is not a valid ISBN. A lower
// case x counts as X.
std::string OtherIsbnForm(std::string_view chars);

// How many leading characters make a valid ISBN: 13 when they begin with 978 or 979 and pass;
// none when such a run is 13 or longer and fails (a 978 run never gives an ISBN-10 cut from it);
// else 10 when the first ten pass; else 0.
std::size_t ValidIsbnPrefix(std::string_view chars);

// The digit OCR meant by a letter it gives for one (a Windows-1251 byte, either case as printed:
// O o О о 0, l I | 1, З 3, б 6, B 8, S 5); 0 for any other character.
char OcrMeantDigit(char c);

}  // namespace ambrel
