#include "ocr/page_image.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <stdexcept>

#include "ocr/format_registry.h"
#include "ocr/jpeg_writer.h"
#include "ocr/page_cleanup.h"
#include "shell/cp1251.h"
#include "shell/engine.h"
#include "shell/messages.h"
#include "shell/shared_folder.h"
#include "shell/text_files.h"
#include "shell/text_helpers.h"

namespace ambrel {
namespace {

// A header line is short; a file without two line breaks this early has no size line.
constexpr std::size_t kMaxHeadBytes = 1 << 20;

// The second line of a file (CR LF, LF or CR end a line), read no further than it goes.
std::string SecondLine(const std::string& path) {
  InputFile file(path);
  std::string head;
  char buf[4096];
  auto lineEnds = [&](std::size_t from, std::size_t& end, std::size_t& next) {
    const auto at = head.find_first_of("\r\n", from);
    if (at == std::string::npos) return false;
    end = at;
    next = at + 1;
    if (head[at] == '\r') {
      if (next >= head.size()) return false;  // an LF may follow in the next block
      if (head[next] == '\n') ++next;
    }
    return true;
  };
  std::size_t end1 = 0, next1 = 0, end2 = 0, next2 = 0;
  for (;;) {
    const bool first = lineEnds(0, end1, next1);
    if (first && lineEnds(next1, end2, next2)) return head.substr(next1, end2 - next1);
    const std::size_t got = head.size() < kMaxHeadBytes ? file.read(buf, sizeof buf) : 0;
    if (got == 0) {
      if (!first) return {};
      return head.substr(next1, head.size() - next1);
    }
    head.append(buf, got);
  }
}

long long ToInt(const std::string& text) {
  int value = 0;
  const char* begin = text.data();
  if (!text.empty() && text[0] == '+') ++begin;
  const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || begin == text.data() + text.size())
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  return value;
}

}  // namespace

bool IsBinaryPixmapFile(const std::string& path) {
  try {
    InputFile file(path);
    char magic[2] = {};
    std::size_t got = 0;
    while (got < 2) {
      const std::size_t n = file.read(magic + got, 2 - got);
      if (n == 0) break;
      got += n;
    }
    return got == 2 && magic[0] == 'P' && magic[1] == '6';
  } catch (const FileError&) {
    return false;
  }
}

bool CheckPageImageSize(Engine& engine, const std::string& path) {
  const std::string line(TrimControl(Cp1251ToUtf8(SecondLine(path))));
  const auto space = line.find(' ');
  if (space == std::string::npos) return false;
  const std::string width(TrimControl(std::string_view(line).substr(0, space + 1)));
  const std::string height(TrimControl(std::string_view(line).substr(space)));
  if (width.empty() || height.empty()) return false;
  if (ToInt(width) * ToInt(height) < kMaxPagePixels) return true;
  engine.Log(TrArgs("слишком большие %1 %2", {width, height}));
  return false;
}

bool ConvertPpmToJpg(Engine& engine, const std::string& ppmPath, const std::string& jpgPath) {
  if (!IsBinaryPixmapFile(ppmPath)) return false;
  if (!CheckPageImageSize(engine, ppmPath)) return false;
  const std::unique_ptr<TGraphicExGraphic> picture = LoadPicture(ppmPath);
  if (picture->bitmap().width() == 0 || picture->bitmap().height() == 0) return false;
  // The page that goes to the exchange folder is the cleaned one, so any OCR program reading the
  // folder gains.
  const bool clean = engine.settings().checked("CBoxOcrCleanup");
  Bitmap cleaned;
  if (clean) cleaned = CleanPage(picture->bitmap());
  const Bitmap& bitmap = clean ? cleaned : picture->bitmap();
  // The exchange folder may be shared: the page is written under a name with a random part (one
  // taken by anything, a link above all, is left as it is and another is tried), and only the
  // file written here is moved or removed.
  std::string temp;
  FileIdentity made;
  for (int tries = 0;; ++tries) {
    temp = jpgPath + "-" + RandomNamePart() + "temp";
    try {
      made = WriteJpegFile(bitmap, engine.settings().number("SpinEditCompressionQuality"), temp);
      break;
    } catch (const FileError& e) {
      if (e.code() != EEXIST) throw;
      if (tries >= 15) {
        engine.Log(TrArgs("Ошибка , не могу создать %1 (имя занято)", {temp}));
        return false;
      }
    }
  }
  if (!made.Is(temp)) return false;  // replaced meanwhile
  // The JPEG appears whole under its name; an existing one is never replaced, and then the
  // temporary file goes (nobody else would ever remove it).
  if (MoveFile(temp, jpgPath) != 0 && made.Is(temp)) (void)RemoveFile(temp);
  return true;
}

}  // namespace ambrel
