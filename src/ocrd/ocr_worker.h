#pragma once
// ambrel-ocrd: the OCR worker on the other side of the exchange folder. It recognises every
// complete page image ("<base>.jpg", which the batch moves into place whole) that has no text
// yet, with libtesseract, and writes the text as Windows-1251 under a temporary name, renamed to
// "<base>.txt" when complete. It then deletes the page image; an image it could not read gets an
// empty text (so the batch moves on) and stays.
//
// Each page is recognised on one thread, up to `jobs` pages at a time, each thread with the
// languages loaded once. The folder is watched with inotify and scanned again every few seconds
// (a network folder may change without inotify seeing it).

#include <atomic>
#include <ostream>
#include <string>

namespace ambrel::ocrd {

struct WorkerOptions {
  std::string folder;
  std::string languages = "rus+eng";
  unsigned jobs = 1;
  bool once = false;  // recognise what is there now, then end
  // The page's layout found by tesseract (its automatic segmentation), or the page read as one
  // block of text (`singleBlock`, libtesseract's own default): on a blank page of grey, noisy paper
  // the block reading takes half a minute to make kilobytes of noise, the automatic one a second
  // to find nothing.
  bool singleBlock = false;
};

// Serves the folder until `stop` is set (or, with `once`, until the pages there are done); the
// pages in hand are finished. Log lines go to `log`. 0 on success; 1 when the folder or the
// languages cannot be had.
int RunWorker(const WorkerOptions& options, const std::atomic<bool>& stop, std::ostream& log);

}  // namespace ambrel::ocrd
