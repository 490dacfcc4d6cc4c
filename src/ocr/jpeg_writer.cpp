#include "ocr/jpeg_writer.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "shell/messages.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

// libjpeg's default error exit ends the process; this one jumps back to the writer.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->back, 1);
}

// The encoding itself, in a frame of its own with nothing to destroy: libjpeg leaves it by
// longjmp on an error. Returns false then, with the library's message.
bool Encode(const Bitmap& bitmap, int quality, std::FILE* out, std::uint8_t* rgb, char* message) {
  jpeg_compress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegError;
  errors.message[0] = '\0';
  if (setjmp(errors.back)) {
    jpeg_destroy_compress(&info);
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = bitmap.width();
  info.image_height = bitmap.height();
  info.input_components = 3;
  // Colour pixels stand as blue, green, red: libjpeg-turbo takes them so, without a copy.
  const bool bgr = bitmap.format() == PixelFormat::Bgr24;
  info.in_color_space = bgr ? JCS_EXT_BGR : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const std::uint32_t y = info.next_scanline;
    JSAMPROW row = rgb;
    if (bgr) {
      row = const_cast<JSAMPROW>(bitmap.row(y));
    } else {
      bitmap.rgbRow(y, rgb);
    }
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

FileIdentity WriteJpegFile(const Bitmap& bitmap, int quality, const std::string& path) {
  // A new file only, and never through a link: the folder may be one that others write.
  int err = 0;
  const int fd = CreateNew(path, 0644, err);
  std::FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!out) {
    if (fd >= 0) {
      err = errno;
      close(fd);
      (void)RemoveFile(path);
    }
    throw FileError(TrArgs("Не удалось записать файл %1 (%2)", {path, FileErrorText(err)}), err);
  }
  struct stat st {};
  fstat(fd, &st);
  const FileIdentity made{st.st_dev, st.st_ino};
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(bitmap.width()) * 3);
  char message[JMSG_LENGTH_MAX] = {};
  const bool encoded = Encode(bitmap, quality, out, rgb.data(), message);
  const bool flushed = std::fflush(out) == 0 && !std::ferror(out);
  err = errno;
  const bool closed = std::fclose(out) == 0;
  if (encoded && flushed && closed) return made;
  if (made.Is(path)) (void)RemoveFile(path);
  if (!encoded) throw FileError(TrArgs("Не удалось записать файл %1 (%2)", {path, message}));
  throw FileError(TrArgs("Не удалось записать файл %1 (%2)", {path, FileErrorText(err)}), err);
}

bool FileIdentity::Is(const std::string& path) const {
  struct stat st {};
  return StatName(path, st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino;
}

}  // namespace ambrel
