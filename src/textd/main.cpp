// ambrel-textd: the text-layer helper of the batch. It reads requests on its standard input and
// answers each on its standard output (see extract/text_layer_protocol.h); it is started by the
// batch, one per book in work at a time, and killed by it when a book outlives the time limit.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "extract/text_layer_protocol.h"
#include "textd/cover_picture.h"
#include "textd/djvu_layer.h"
#include "textd/pdf_layer.h"

namespace {

ambrel::LayerAnswer Serve(const ambrel::LayerRequest& r) {
  using ambrel::LayerAsk;
  switch (r.ask) {
    case LayerAsk::PdfInfo:
      return ambrel::PdfInfoAnswer(r.book);
    case LayerAsk::PdfText:
      return ambrel::PdfTextAnswer(r.book, r.pages.size() > 0 ? r.pages[0] : 0, r.pages.size() > 1 ? r.pages[1] : 0);
    case LayerAsk::DjvuPages:
      return ambrel::DjvuPagesAnswer(r.book);
    case LayerAsk::DjvuText:
      return ambrel::DjvuTextAnswer(r.book, r.pages);
    case LayerAsk::PdfPicture:
    case LayerAsk::DjvuPicture:
    case LayerAsk::CoverPicture: {
      const auto at = [&](std::size_t i) { return r.pages.size() > i ? r.pages[i] : 0; };
      if (r.ask == LayerAsk::CoverPicture) return ambrel::CoverPictureAnswer(r.book, at(1), at(2));
      return r.ask == LayerAsk::PdfPicture ? ambrel::PdfPictureAnswer(r.book, at(0), at(1), at(2))
                                           : ambrel::DjvuPictureAnswer(r.book, at(0), at(1), at(2));
    }
  }
  return {};
}

}  // namespace

int main(int argc, char**) {
  if (argc != 1 || isatty(0)) {
    std::fputs("ambrel-textd: started by ambrel and ambrel-cli, not by hand\n", stderr);
    return 2;
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the batch that asked
  // Answers go to a descriptor of their own: whatever a library prints on standard output must
  // not reach the batch as an answer.
  const int answers = dup(1);
  if (answers < 0 || dup2(2, 1) < 0) return 1;
  ambrel::StartPdfLayer();
  for (;;) {
    const std::optional<std::string> frame = ambrel::ReadFrame(0);
    if (!frame) return 0;  // the batch closed the pipe
    const std::optional<ambrel::LayerRequest> request = ambrel::DecodeRequest(*frame);
    if (!request) return 1;
    if (!ambrel::WriteFrame(answers, ambrel::EncodeAnswer(Serve(*request)))) return 0;
  }
}
