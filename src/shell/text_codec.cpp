#include "shell/text_codec.h"

#include <algorithm>

#include "shell/cp1251.h"
#include "shell/messages.h"

namespace ambrel {
std::string_view CutAtNul(std::string_view bytes) {
  const auto nul = bytes.find('\0');
  return nul == std::string_view::npos ? bytes : bytes.substr(0, nul);
}

namespace {

std::string NormalizeLines(std::string_view text) { return JoinTextLines(SplitTextLines(text)); }

}  // namespace

std::vector<std::string> SplitTextLines(std::string_view text) {
  text = CutAtNul(text);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinTextLines(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const auto& l : lines) size += l.size() + 2;
  std::string out;
  out.reserve(size);
  for (const auto& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

namespace {

bool HasHighByte(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// Windows-1251 bytes that the reading rule would take for UTF-8 (or for a byte-order mark).
bool ReadsAsUtf8(std::string_view bytes) {
  return bytes.starts_with(kUtf8Bom) || (HasHighByte(bytes) && IsValidUtf8(bytes));
}

std::string WithBom(std::string_view utf8) {
  std::string out(kUtf8Bom);
  out += utf8;
  return out;
}

}  // namespace

std::string DecodeTextFile(std::string_view bytes) {
  bytes = CutAtNul(bytes);
  if (bytes.starts_with(kUtf8Bom)) {
    bytes.remove_prefix(kUtf8Bom.size());
    // Keep only valid UTF-8 in memory: a damaged sequence is read as "?".
    if (IsValidUtf8(bytes)) return NormalizeLines(bytes);
    return NormalizeLines(Cp1251ToUtf8(Utf8ToCp1251(bytes)));
  }
  if (ReadsAsUtf8(bytes)) return NormalizeLines(bytes);  // written as plain UTF-8 by an editor
  return NormalizeLines(Cp1251ToUtf8(bytes));
}

std::string EncodeTextFile(std::string_view utf8Text, TextFileForm form) {
  const std::string normalized = NormalizeLines(utf8Text);
  // The English face writes every text that is not plain ASCII in UTF-8 behind the mark: a title
  // in French or Polish keeps its letters, and a UTF-8 terminal shows it as it is.
  if (CurrentLanguage() == Language::English &&
      std::any_of(normalized.begin(), normalized.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return WithBom(ValidUtf8(normalized));
  bool lossless = true;
  std::string cp = Utf8ToCp1251(normalized, &lossless);
  if (lossless) return ReadsAsUtf8(cp) ? WithBom(normalized) : cp;
  // Behind the mark the bytes are UTF-8: a stray byte of the text would make a reader take the
  // whole file for another encoding.
  if (form == TextFileForm::Cp1251OrUtf8Bom) return WithBom(ValidUtf8(normalized));
  // Content: the characters the code page lacks are "?", and the result must read back so.
  return ReadsAsUtf8(cp) ? WithBom(Cp1251ToUtf8(cp)) : cp;
}

}  // namespace ambrel
