#pragma once
// What the batch and the text-layer helper (ambrel-textd) say to each other over a pair of pipes:
// one request, then one answer, each a frame (a 4-byte length, then that many bytes). The helper
// reads the text layers with the libraries pdfinfo, pdftotext, djvused and djvutxt are built on
// and answers with exactly what the tool would have written, so the batch keeps everything it
// does with a tool's output.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

// What is asked of a book. Each kind stands for one tool command.
enum class LayerAsk : std::uint8_t {
  PdfInfo = 1,    // pdfinfo BOOK
  PdfText = 2,    // pdftotext -f pages[0] -l pages[1] BOOK OUT
  DjvuPages = 3,  // djvused -e 'n' BOOK
  DjvuText = 4,   // djvutxt --page=K BOOK, for each K of pages in turn; no pages: djvutxt BOOK
  // A picture of page pages[0] that fits pages[1] x pages[2] pixels, for the user to look at:
  // `made` and `out` a binary PPM ("P6"); otherwise `err` says why.
  PdfPicture = 5,
  DjvuPicture = 6,
  // The cover of an EPUB or FB2 book (pages[1] x pages[2]; pages[0] is 1), as the pictures above.
  CoverPicture = 7,
};

// The most a picture request may ask for: a screen's worth, whatever a peer asks.
inline constexpr int kMostPictureSide = 4096;

struct LayerRequest {
  LayerAsk ask = LayerAsk::PdfInfo;
  std::string book;
  std::vector<int> pages;
};

struct LayerAnswer {
  // The tool's output file was made (pdftotext makes none for a book it cannot open; the
  // others write to standard output, which is always there).
  bool made = false;
  std::string out;  // what the tool wrote to its output
  std::string err;  // what it wrote on its error output
};

// Frames are capped so that a broken peer cannot make the other side allocate without end.
inline constexpr std::uint32_t kMaxLayerFrame = 256u << 20;

std::string EncodeRequest(const LayerRequest& request);
std::optional<LayerRequest> DecodeRequest(const std::string& frame);
std::string EncodeAnswer(const LayerAnswer& answer);
std::optional<LayerAnswer> DecodeAnswer(const std::string& frame);

// The payload length a frame begins with (its first 4 bytes, which `head` must hold).
std::uint32_t FrameLength(std::string_view head);
// The frame of a payload: its length, then the payload.
std::string FrameOf(const std::string& payload);
// Writes a whole frame; false on a write error (the peer is gone).
bool WriteFrame(int fd, const std::string& payload);
// Reads a whole frame, blocking; nothing at the end of the stream, on an error or an oversized
// frame.
std::optional<std::string> ReadFrame(int fd);

}  // namespace ambrel
