/*
 * Validates ISBN-10 and ISBN-13 numbers by recomputing the check character from the leading
 * digits, and builds conversion and prefix detection on those two tests. Callers strip separators
 * first.
 */
#include "shell/isbn_numbers.h"

namespace ambrel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view s) {
  for (const char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

bool Has978Or979(std::string_view chars) {
  return chars.size() >= 3 && chars.substr(0, 2) == "97" && (chars[2] == '8' || chars[2] == '9');
}

// Needs nine digits, unchecked here. For 030640615 the sum is 130, 130 % 11 = 9, so the check is
// 2; the outer % 11 turns 11 into 0.
char Isbn10Check(std::string_view nine) {
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += (10 - i) * (nine[i] - '0');
  const int check = (11 - sum % 11) % 11;
  return check == 10 ? 'X' : static_cast<char>('0' + check);
}

// For 978030640615 the sum is 93, giving 7; the outer % 10 turns 10 into 0.
char Isbn13Check(std::string_view twelve) {
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += (i % 2 == 0 ? 1 : 3) * (twelve[i] - '0');
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

}  // namespace

bool IsIsbn10(std::string_view chars) {
  return chars.size() == 10 && AllDigits(chars.substr(0, 9)) && (IsDigit(chars[9]) || chars[9] == 'X') &&
         Isbn10Check(chars.substr(0, 9)) == chars[9];
}

bool IsIsbn13(std::string_view chars) {
  return chars.size() == 13 && AllDigits(chars) && Has978Or979(chars) && Isbn13Check(chars.substr(0, 12)) == chars[12];
}

std::string OtherIsbnForm(std::string_view chars) {
  std::string s(chars);
  if (!s.empty() && s.back() == 'x') s.back() = 'X';
  if (IsIsbn10(s)) {
    // The old check character is dropped because the weights differ: 0306406152 becomes
    // 9780306406157.
    std::string twelve = "978" + s.substr(0, 9);
    return twelve + Isbn13Check(twelve);
  }
  if (IsIsbn13(s) && s.starts_with("978")) {
    const std::string nine = s.substr(3, 9);
    return nine + Isbn10Check(nine);
  }
  return {};
}

std::size_t ValidIsbnPrefix(std::string_view chars) {
  // A 978 or 979 run of ten to twelve characters still gets the ISBN-10 test below.
  if (Has978Or979(chars) && chars.size() >= 13) return IsIsbn13(chars.substr(0, 13)) ? 13 : 0;
  return chars.size() >= 10 && IsIsbn10(chars.substr(0, 10)) ? 10 : 0;
}

// The digit OCR meant by a letter it gives for one (Windows-1251, either case as printed); 0 for
// any other character.
char OcrMeantDigit(char c) {
  switch (c) {
    case 'O': case 'o': case '\xCE': case '\xEE': return '0';  // O o О о
    case 'l': case 'I': case '|': return '1';
    case '\xC7': return '3';  // З
    case '\xE1': return '6';  // б
    case 'B': return '8';
    case 'S': return '5';
    default: return 0;
  }
}

}  // namespace ambrel
