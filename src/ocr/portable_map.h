#pragma once
// The reader of the Netpbm portable maps "P1" to "P6" (bitmap, graymap, pixmap; plain and raw),
// as the page renderers write them, on our own bitmap type.
//
// The reader takes its input through a 4096-byte buffer, one refill at a time, and writes pixels
// straight into the bitmap's rows. Hostile input (a header that lies about the size, a cut
// stream, huge numbers) ends in EInvalidGraphic: the bitmap is sized only once the stream is
// known to hold at least as many bytes as the image needs, so it never takes more memory than
// the input is long.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/bitmap.h"
#include "shell/text_files.h"

namespace ambrel {

// A picture that cannot be read or registered.
class EInvalidGraphic : public Error {
  using Error::Error;
};
// A colour manager asked for a depth or sample count it cannot give.
class EColorConversionError : public Error {
  using Error::Error;
};

// What a picture is read from: a position that can be set, and reads that give fewer bytes
// only at the end.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual std::size_t read(std::uint8_t* buffer, std::size_t count) = 0;
  virtual std::uint64_t position() const = 0;
  virtual void seek(std::uint64_t position) = 0;
  virtual std::uint64_t size() const = 0;
};

// A regular file, read-only, through a read-ahead buffer of its own (a page image is tens of
// megabytes, and a system call for every 4096 bytes would cost more than decoding them). Throws
// FileError when it cannot be opened.
class FileStream : public ByteStream {
 public:
  explicit FileStream(const std::string& path) : file_(path) {}
  std::size_t read(std::uint8_t* buffer, std::size_t count) override;
  std::uint64_t position() const override { return position_; }
  void seek(std::uint64_t position) override;
  std::uint64_t size() const override { return file_.size(); }

 private:
  static constexpr std::size_t kReadAhead = 1 << 18;
  InputFile file_;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> ahead_;  // the file's bytes from position_ on: ahead_[next_..]
  std::size_t next_ = 0;
};

// Bytes in memory, not owned.
class MemoryStream : public ByteStream {
 public:
  // The stream views the bytes: they must outlive it (a temporary string is refused).
  explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}
  explicit MemoryStream(std::string&&) = delete;
  std::size_t read(std::uint8_t* buffer, std::size_t count) override;
  std::uint64_t position() const override { return position_; }
  void seek(std::uint64_t position) override { position_ = position; }
  std::uint64_t size() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
  std::uint64_t position_ = 0;
};

enum class ColorSchemeKind { None, Indexed, RGB };

// The facts of a header.
struct TImageProperties {
  std::uint32_t Width = 0, Height = 0;
  ColorSchemeKind ColorScheme = ColorSchemeKind::None;
  std::uint8_t BitsPerSample = 0, SamplesPerPixel = 0, BitsPerPixel = 0;
  bool Compressed = false;
  double FileGamma = 1.0;
};

// Output depth and samples a pixel (8 and 3 when made), and grey palettes for them. Gamma
// correction is off: grey levels are linear.
class TColorManager {
 public:
  // 0 or more than 16 throws EColorConversionError.
  void SetOutputSampleBits(std::uint8_t bits);
  // 0 or more than 4 throws EColorConversionError.
  void SetOutputSamplesPerPixel(std::uint8_t samples);
  // 2 to the power min(bits x samples, 8) grey entries from black to white; from white to black
  // with `minimumIsWhite`.
  std::vector<PaletteEntry> MakeGrayPalette(bool minimumIsWhite) const;

 private:
  std::uint8_t bitsPerSample_ = 8, samplesPerPixel_ = 3;
};

// A bitmap that knows its header and has a colour manager of its own.
class TGraphicExGraphic {
 public:
  virtual ~TGraphicExGraphic() = default;

  Bitmap& bitmap() { return bitmap_; }
  const Bitmap& bitmap() const { return bitmap_; }
  const TImageProperties& ImageProperties() const { return properties_; }
  TColorManager& ColorManager() { return colorManager_; }

  // Opens the file read-only and probes the stream.
  bool CanLoadFile(const std::string& path);
  // Whether the stream holds a picture of this kind; its position is left as it was.
  virtual bool CanLoad(ByteStream& stream);
  // Reads the header into ImageProperties; the base only resets them.
  virtual bool ReadHeader(ByteStream& stream);
  // Replaces the bitmap with the picture of the stream; throws EInvalidGraphic.
  virtual void LoadImage(ByteStream& stream) = 0;
  void LoadFromFile(const std::string& path);

  // A copy from another graphic takes its header facts too.
  void Assign(const TGraphicExGraphic& source);

 protected:
  Bitmap bitmap_;
  TImageProperties properties_;
  TColorManager colorManager_;
  std::uint32_t basePosition_ = 0;
};

class TPPMGraphic : public TGraphicExGraphic {
 public:
  static constexpr std::size_t kBufferSize = 4096;

  bool CanLoad(ByteStream& stream) override;
  bool ReadHeader(ByteStream& stream) override;
  void LoadImage(ByteStream& stream) override;

 private:
  std::uint8_t ReadByte();
  std::uint8_t PeekByte() const;
  std::string ReadHeaderLine();
  std::uint32_t ReadHeaderNumber();
  [[noreturn]] void StreamReadError() const;
  // Reads the header again from the image's start; the subformat digit.
  char ReadHeaderAgain();
  // Throws the stream-read error when the rest of the stream cannot hold `rows` rows of at
  // least `perRow` bytes each.
  void RequireBytes(std::uint64_t rows, std::uint64_t perRow) const;

  ByteStream* stream_ = nullptr;
  std::uint8_t buffer_[kBufferSize] = {};
  std::size_t index_ = kBufferSize;  // kBufferSize: empty
  std::size_t end_ = kBufferSize;    // bytes the last refill brought
};

}  // namespace ambrel
