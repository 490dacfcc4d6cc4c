/*
 * Turns a page image file into a Leptonica picture, refusing unsuitable input in order of cost:
 * the kind of file, its size in bytes, the JPEG header, the pixel count, and only then the full
 * decoding. Each failure returns nullptr with its reason in `why`.
 */
#include "ocrd/page_decode.h"

#include <fcntl.h>
#include <leptonica/allheaders.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ocr/page_image.h"
#include "shell/text_files.h"

namespace ambrel::ocrd {

Pix* DecodePageImage(std::string_view bytes, std::string& why) {
  const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
  l_int32 format = 0, width = 0, height = 0, bps = 0, spp = 0, colormap = 0;
  // The batch hands over JPEG pages only: no other decoder of the library is offered to
  // whatever lies in a shared folder.
  if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xD8 ||
      pixReadHeaderMem(data, bytes.size(), &format, &width, &height, &bps, &spp, &colormap) != 0 ||
      format != IFF_JFIF_JPEG) {
    why = "not a JPEG picture";
    return nullptr;
  }
  // Multiplied in 64 bits: 70000 x 70000 is 4900000000, more than 32 bits hold. A picture of
  // exactly `kMaxPagePixels` is refused too.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height >= kMaxPagePixels) {
    why = "too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return nullptr;
  }
  Pix* pix = pixReadMem(data, bytes.size());
  if (!pix) why = "cannot be decoded";
  return pix;
}

Pix* ReadPageImage(const std::string& path, std::string& why) {
  int err = 0;
  const int fd = OpenForReading(path, err);
  if (fd < 0) {
    struct stat named {};
    if (err != kNotRegularFile) {
      why = FileErrorText(err);
    } else if (StatName(path, named) == 0 && S_ISLNK(named.st_mode)) {
      why = "a link, not a page image";
    } else {
      why = "not a regular file";
    }
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // The text is made before `close`, which may change `errno`.
    why = FileErrorText(errno);
    close(fd);
    return nullptr;
  }
  // Checked before the buffer is allocated, as its length comes from the file.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxPageImageBytes) {
    close(fd);
    why = "too large: " + std::to_string(st.st_size) + " bytes";
    return nullptr;
  }
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  // A file that shrank after `fstat` ends early, so the unread zero bytes are cut off.
  bytes.resize(got);
  return DecodePageImage(bytes, why);
}

}  // namespace ambrel::ocrd
