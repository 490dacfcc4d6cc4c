/*
 * Decodes portable bitmaps, greymaps and pixmaps, plain or raw (P1 to P6), into a Bitmap with a
 * grey palette or blue-green-red pixels. A stream fills buffer_ in blocks and the small readers
 * parse from there, so the stream's position runs ahead of the parser. LoadImage drives the work:
 * ReadHeader checks the signature and fills properties_, ReadHeaderAgain rewinds, and the sizes
 * are parsed a second time. RequireBytes weighs them against the input left before the bitmap is
 * sized, and then the rows are decoded. The header calls must keep this order, as each goes on
 * where index_ stands.
 */
#include "ocr/portable_map.h"

#include <algorithm>
#include <cstring>

namespace ambrel {
namespace {

constexpr char kFormatError[] = "Cannot load image. Invalid or unexpected PBM, PGM or PPM image format.";
constexpr char kStreamReadError[] = "Stream read error in PPM file.";

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The subformats with a maximum sample value in their header.
bool HasMaximum(char subformat) { return subformat == '2' || subformat == '3' || subformat == '5' || subformat == '6'; }

}  // namespace

// Gives fewer bytes than asked only when the file ends. TPPMGraphic::ReadByte relies on that: it
// takes a short block for the last one.
std::size_t FileStream::read(std::uint8_t* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    if (next_ == ahead_.size()) {
      ahead_.resize(kReadAhead);
      std::size_t got = 0;
      // A single read may bring less than a full block; only 0 means the end of the file.
      while (got < kReadAhead) {
        const std::size_t n = file_.read(reinterpret_cast<char*>(ahead_.data()) + got, kReadAhead - got);
        if (n == 0) break;
        got += n;
      }
      ahead_.resize(got);
      next_ = 0;
      if (got == 0) break;
    }
    const std::size_t n = std::min(count - done, ahead_.size() - next_);
    std::memcpy(buffer + done, ahead_.data() + next_, n);
    next_ += n;
    done += n;
  }
  // Counts the bytes handed out, not those read ahead: file_ itself may already stand up to
  // kReadAhead further on.
  position_ += done;
  return done;
}

void FileStream::seek(std::uint64_t position) {
  file_.seek(position);
  position_ = position;
  // The bytes read ahead belong to the old place; kept, they would be handed out as the data of
  // the new one.
  ahead_.clear();
  next_ = 0;
}

std::size_t MemoryStream::read(std::uint8_t* buffer, std::size_t count) {
  // Also keeps the subtraction below from wrapping when the position lies past the end.
  if (position_ >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

void TColorManager::SetOutputSampleBits(std::uint8_t bits) {
  if (bits == 0 || bits > 16)
    throw EColorConversionError("Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.");
  bitsPerSample_ = bits;
}

void TColorManager::SetOutputSamplesPerPixel(std::uint8_t samples) {
  if (samples == 0 || samples > 4)
    throw EColorConversionError("Sample count per pixel does not correspond to the given color scheme.");
  samplesPerPixel_ = samples;
}

// A grey ramp with an entry for each pixel value, at most 256. The setters refuse 0 bits and 0
// samples, which would give one entry and a division by zero in the step.
std::vector<PaletteEntry> TColorManager::MakeGrayPalette(bool minimumIsWhite) const {
  const int bits = std::min(bitsPerSample_ * samplesPerPixel_, 8);
  const int entries = 1 << bits;
  // One bit gives 2 entries 255 apart, four bits 16 entries 17 apart, eight bits 256 entries 1
  // apart.
  const int step = 255 / (entries - 1);
  std::vector<PaletteEntry> palette(static_cast<std::size_t>(entries));
  for (int k = 0; k < entries; ++k) {
    const auto level = static_cast<std::uint8_t>(k * step);
    palette[static_cast<std::size_t>(minimumIsWhite ? entries - 1 - k : k)] = {level, level, level};
  }
  return palette;
}

bool TGraphicExGraphic::CanLoadFile(const std::string& path) {
  FileStream stream(path);
  return CanLoad(stream);
}

bool TGraphicExGraphic::CanLoad(ByteStream&) { return false; }

bool TGraphicExGraphic::ReadHeader(ByteStream&) {
  properties_ = {};
  return false;
}

void TGraphicExGraphic::LoadFromFile(const std::string& path) {
  FileStream stream(path);
  LoadImage(stream);
}

void TGraphicExGraphic::Assign(const TGraphicExGraphic& source) {
  properties_ = source.properties_;
  bitmap_ = source.bitmap_;
}

// Looks only at the signature and puts the stream back where it was, so a load can follow from the
// same place.
bool TPPMGraphic::CanLoad(ByteStream& stream) {
  const std::uint64_t at = stream.position();
  const std::uint64_t size = stream.size();
  bool result = false;
  if (size > at && size - at > 10) {
    std::uint8_t magic[2] = {};
    result = stream.read(magic, 2) == 2 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6';
  }
  stream.seek(at);
  return result;
}

void TPPMGraphic::StreamReadError() const { throw EInvalidGraphic(kStreamReadError); }

// index_ at kBufferSize means that the block is used up and another is due. After a short block
// index_ stops at end_ instead, so the next call throws rather than refills.
std::uint8_t TPPMGraphic::ReadByte() {
  if (index_ == kBufferSize) {
    if (stream_->position() >= stream_->size()) StreamReadError();
    end_ = stream_->read(buffer_, kBufferSize);
    index_ = 0;
  }
  if (index_ >= end_) StreamReadError();  // the data ended with the last refill
  return buffer_[index_++];
}

// Never refills: 0 means that no byte is at hand in the buffer, so it can't be told from a real
// zero byte.
std::uint8_t TPPMGraphic::PeekByte() const { return index_ < end_ && index_ < kBufferSize ? buffer_[index_] : 0; }

std::string TPPMGraphic::ReadHeaderLine() {
  std::string line;
  for (;;) {
    const std::uint8_t c = ReadByte();
    if (c == '\r') {
      if (PeekByte() == '\n') ReadByte();
      break;
    }
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
  return line;
}

// Skips whatever is not a digit, then takes the byte that ends the number too. After the last
// header number of a raw file, the next byte is thus the first of the pixels.
std::uint32_t TPPMGraphic::ReadHeaderNumber() {
  std::uint8_t c = ReadByte();
  while (!IsDigit(c)) {
    if (c == '#') ReadHeaderLine();  // a comment runs to the end of its line
    c = ReadByte();
  }
  std::uint32_t value = 0;  // more digits than 32 bits hold wrap around
  while (IsDigit(c)) {
    value = value * 10 + (c - '0');
    c = ReadByte();
  }
  return value;
}

bool TPPMGraphic::ReadHeader(ByteStream& stream) {
  TGraphicExGraphic::ReadHeader(stream);
  // Borrowed, not owned: the stream must outlive the later calls of ReadByte, ReadHeaderAgain and
  // RequireBytes.
  stream_ = &stream;
  // Marks the buffer as used up, so the first ReadByte fetches from this stream and not from
  // leftovers of an earlier load.
  index_ = end_ = kBufferSize;
  const std::string line = ReadHeaderLine();
  properties_.Compressed = false;
  if (line.size() < 2 || line[0] != 'P' || line[1] < '1' || line[1] > '6') return false;
  const char subformat = line[1];
  properties_.Width = ReadHeaderNumber();
  properties_.Height = ReadHeaderNumber();
  if (HasMaximum(subformat)) ReadHeaderNumber();
  const bool rgb = subformat == '3' || subformat == '6';
  const bool bilevel = subformat == '1' || subformat == '4';
  properties_.ColorScheme = rgb ? ColorSchemeKind::RGB : ColorSchemeKind::Indexed;
  properties_.BitsPerSample = bilevel ? 1 : 8;
  properties_.SamplesPerPixel = rgb ? 3 : 1;
  properties_.BitsPerPixel = static_cast<std::uint8_t>(properties_.SamplesPerPixel * properties_.BitsPerSample);
  return true;
}

char TPPMGraphic::ReadHeaderAgain() {
  stream_->seek(basePosition_);
  index_ = end_ = kBufferSize;
  return ReadHeaderLine()[1];  // ReadHeader has seen at least two characters here
}

// Bytes already in buffer_ but not yet parsed lie behind the stream's position, so they are added
// back. Dividing avoids the overflow that rows * perRow could have: 480 rows of 1920 bytes need
// 921600, and with 921599 left the quotient is 479, which throws.
void TPPMGraphic::RequireBytes(std::uint64_t rows, std::uint64_t perRow) const {
  const std::uint64_t unread = index_ == kBufferSize ? 0 : end_ - std::min(index_, end_);
  const std::uint64_t position = stream_->position(), size = stream_->size();
  const std::uint64_t remaining = (size > position ? size - position : 0) + unread;
  if (perRow != 0 && rows > remaining / perRow) StreamReadError();
}

void TPPMGraphic::LoadImage(ByteStream& stream) {
  bitmap_.clear();
  basePosition_ = static_cast<std::uint32_t>(stream.position());
  // A wrong signature ends here with the format error; a header cut short throws the read error
  // from ReadByte instead.
  if (!ReadHeader(stream)) throw EInvalidGraphic(kFormatError);

  const char subformat = ReadHeaderAgain();
  switch (subformat) {
    case '1':
    case '4': bitmap_.setFormat(PixelFormat::Indexed1); break;
    case '2':
    case '5': bitmap_.setFormat(PixelFormat::Indexed8); break;
    default: bitmap_.setFormat(PixelFormat::Bgr24); break;
  }
  const std::uint32_t width = ReadHeaderNumber();
  const std::uint32_t height = ReadHeaderNumber();
  // Its value is not used, but it must be consumed for the pixels to start at the next byte.
  if (HasMaximum(subformat)) ReadHeaderNumber();

  // The fewest bytes of input a row takes: a plain sample is a digit and the byte that ends it.
  std::uint64_t perRow = 0;
  switch (subformat) {
    case '1':
    case '2': perRow = 2ull * width; break;
    case '3': perRow = 6ull * width; break;
    // Eight pixels share a byte and a row starts on a new one: 10 pixels take 2 bytes.
    case '4': perRow = (width + 7ull) / 8; break;
    case '5': perRow = width; break;
    case '6': perRow = 3ull * width; break;
  }
  // Must come before setSize, so that a tiny file claiming huge sizes fails without the memory
  // being asked for.
  RequireBytes(height, perRow);
  bitmap_.setSize(width, height);

  if (subformat == '1' || subformat == '4') {
    colorManager_.SetOutputSampleBits(1);
    colorManager_.SetOutputSamplesPerPixel(1);
    // In these formats a 1 bit is black, so entry 0 is white and entry 1 black.
    bitmap_.palette() = colorManager_.MakeGrayPalette(true);
  } else if (subformat == '2' || subformat == '5') {
    colorManager_.SetOutputSampleBits(8);
    colorManager_.SetOutputSamplesPerPixel(1);
    bitmap_.palette() = colorManager_.MakeGrayPalette(false);
  }
  // A zero width makes perRow 0 and passes RequireBytes with any height, so the loop could
  // otherwise run billions of times for nothing.
  if (width == 0) return;  // rows of nothing

  // Raw rows are copied a buffer at a time: the same bytes as ReadByte one by one.
  auto readRaw = [&](std::uint8_t* out, std::size_t count) {
    while (count > 0) {
      if (index_ >= end_ || index_ == kBufferSize) {
        out[0] = ReadByte();  // refills, or throws at the end
        ++out;
        --count;
        continue;
      }
      const std::size_t n = std::min(count, end_ - index_);
      std::memcpy(out, buffer_ + index_, n);
      index_ += n;
      out += n;
      count -= n;
    }
  };

  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap_.row(y);
    switch (subformat) {
      case '1': {
        std::uint8_t bits = 0;
        std::size_t at = 0;
        for (std::uint32_t x = 0; x < width; ++x) {
          bits = static_cast<std::uint8_t>((bits << 1) | (ReadHeaderNumber() & 1));
          if (x % 8 == 7) {
            row[at++] = bits;
            bits = 0;
          }
        }
        // The first pixel of a byte is its top bit, so a part-filled last byte is moved up: with
        // width 10 it holds 2 bits and shifts by 6.
        if (width % 8 != 0) row[at] = static_cast<std::uint8_t>(bits << (8 - width % 8));
        break;
      }
      case '2':
        for (std::uint32_t x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(ReadHeaderNumber());
        break;
      case '3':
        for (std::size_t x = 0; x < width; ++x) {
          // Three separate statements, since each call consumes input and the file's order is red,
          // green, blue.
          const auto red = static_cast<std::uint8_t>(ReadHeaderNumber());
          const auto green = static_cast<std::uint8_t>(ReadHeaderNumber());
          const auto blue = static_cast<std::uint8_t>(ReadHeaderNumber());
          row[3 * x] = blue;
          row[3 * x + 1] = green;
          row[3 * x + 2] = red;
        }
        break;
      case '4':
      // Rows follow each other directly in the file, so the stride has to equal the packed row
      // length that perRow counts.
      case '5': readRaw(row, bitmap_.stride()); break;
      case '6':
        readRaw(row, bitmap_.stride());
        // The file has red first, the bitmap blue; green stays in the middle.
        for (std::size_t x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
        break;
    }
  }
}

}  // namespace ambrel
