/*
 * Turns requests and answers into byte strings and back, and moves them as length-prefixed frames.
 * Numbers are four bytes, lowest first, whatever the machine's own order; strings are such a
 * number followed by their bytes. The decoders read fields in the order the encoders append them,
 * so each pair has to change together, and they return nothing for a frame that is cut short or
 * has bytes left over.
 */
#include "extract/text_layer_protocol.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/text_files.h"

namespace ambrel {
namespace {

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutBytes(std::string& out, const std::string& bytes) {
  PutU32(out, static_cast<std::uint32_t>(bytes.size()));
  out += bytes;
}

// Reads the frame's fields in order; any read past the end makes the whole frame bad.
class Fields {
 public:
  // Only a reference is kept, so the frame must outlive the reader.
  explicit Fields(const std::string& frame) : frame_(frame) {}
  std::uint32_t u32() {
    // at_ never passes the end, so the subtraction cannot wrap. Once ok_ is false it stays so and
    // later reads give 0 or an empty string, which lets a decoder read on and ask whole() once at
    // the end.
    if (frame_.size() - at_ < 4 || !ok_) {
      ok_ = false;
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(frame_[at_ + i])} << (8 * i);
    at_ += 4;
    return v;
  }
  std::string bytes() {
    const std::uint32_t n = u32();
    if (!ok_ || frame_.size() - at_ < n) {
      ok_ = false;
      return {};
    }
    std::string s = frame_.substr(at_, n);
    at_ += n;
    return s;
  }
  bool whole() const { return ok_ && at_ == frame_.size(); }

 private:
  const std::string& frame_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

bool ReadAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string EncodeRequest(const LayerRequest& request) {
  std::string out;
  PutU32(out, static_cast<std::uint32_t>(request.ask));
  PutBytes(out, request.book);
  PutU32(out, static_cast<std::uint32_t>(request.pages.size()));
  for (int page : request.pages) PutU32(out, static_cast<std::uint32_t>(page));
  return out;
}

std::optional<LayerRequest> DecodeRequest(const std::string& frame) {
  Fields f(frame);
  LayerRequest r;
  const std::uint32_t ask = f.u32();
  // Tested before the cast, so r.ask only takes a declared kind. A kind added after CoverPicture
  // is refused until this bound moves.
  if (ask < 1 || ask > static_cast<std::uint32_t>(LayerAsk::CoverPicture)) return std::nullopt;
  r.ask = static_cast<LayerAsk>(ask);
  r.book = f.bytes();
  const std::uint32_t count = f.u32();
  // A page takes 4 bytes, so a 40-byte frame that claims 1000 pages is refused here, before the
  // loop.
  if (count > frame.size() / 4) return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t page = f.u32();
    // A negative page does not survive the trip: -1 is encoded as 0xFFFFFFFF and the request is
    // refused.
    if (page > 0x7FFFFFFFu) return std::nullopt;
    r.pages.push_back(static_cast<int>(page));
  }
  if (!f.whole()) return std::nullopt;
  return r;
}

std::string EncodeAnswer(const LayerAnswer& answer) {
  std::string out;
  PutU32(out, answer.made ? 1 : 0);
  PutBytes(out, answer.out);
  PutBytes(out, answer.err);
  return out;
}

std::optional<LayerAnswer> DecodeAnswer(const std::string& frame) {
  Fields f(frame);
  LayerAnswer a;
  a.made = f.u32() != 0;
  a.out = f.bytes();
  a.err = f.bytes();
  if (!f.whole()) return std::nullopt;
  return a;
}

std::uint32_t FrameLength(std::string_view head) {
  std::uint32_t n = 0;
  // The bytes 10 27 00 00 (hex) give 0x2710, which is 10000. Without the unsigned char cast a byte
  // from 0x80 up could turn negative and spoil the higher bits.
  for (std::size_t i = 0; i < 4; ++i) n |= std::uint32_t{static_cast<unsigned char>(head[i])} << (8 * i);
  return n;
}

std::string FrameOf(const std::string& payload) {
  std::string frame;
  PutU32(frame, static_cast<std::uint32_t>(payload.size()));
  return frame + payload;
}

bool WriteFrame(int fd, const std::string& payload) {
  if (payload.size() > kMaxLayerFrame) return false;
  const std::string frame = FrameOf(payload);
  return WriteAll(fd, frame);
}

std::optional<std::string> ReadFrame(int fd) {
  char head[4];
  if (!ReadAll(fd, head, sizeof head)) return std::nullopt;
  const std::uint32_t n = FrameLength(std::string_view(head, sizeof head));
  // Must come before the string is allocated, since n is whatever the peer sent.
  if (n > kMaxLayerFrame) return std::nullopt;
  std::string payload(n, '\0');
  if (!ReadAll(fd, payload.data(), n)) return std::nullopt;
  return payload;
}

}  // namespace ambrel
