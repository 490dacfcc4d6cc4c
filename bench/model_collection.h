#pragma once
// The collection the text benchmarks share: copies of one text PDF and one DjVu book of 12 pages
// (or as many as asked), alternating, and the plain shell loop that runs the batch's tool commands
// over them (pages 1-5 and N-3..N, as the defaults of 5 first and 3 last pages choose) one book
// after another.

#include <string>
#include <utility>
#include <vector>

#include "book_maker.h"
#include "extract/tool_script.h"

namespace ambrel::bench {

inline constexpr int kModelPages = 12;

// Makes `count` books in `folder` + "books" ("Книга N.pdf" and "Книга N.djvu"); the books with
// whether each is a PDF.
inline std::vector<std::pair<std::string, bool>> MakeModelCollection(const std::string& folder, int count,
                                                                     int pages = kModelPages) {
  auto text = [](int k) { return "Page " + std::to_string(k) + "\nISBN 978-5-17-000000-" + std::to_string(k % 10); };
  const std::string pdf = folder + "model.pdf", djvu = folder + "model.djvu";
  samples::MakeTextPdf(pdf, pages, text);
  samples::MakeTextDjvu(djvu, pages, text);
  samples::Shell("mkdir -p " + ShellQuote(folder + "books"));
  std::vector<std::pair<std::string, bool>> books;
  for (int i = 0; i < count; ++i) {
    const bool isPdf = i % 2 == 0;
    const std::string book = folder + "books/Книга " + std::to_string(i) + (isPdf ? ".pdf" : ".djvu");
    samples::Shell("cp " + ShellQuote(isPdf ? pdf : djvu) + " " + ShellQuote(book));
    books.emplace_back(book, isPdf);
  }
  return books;
}

// The same tool commands as the batch, in one shell loop, without the program around them.
inline std::string ToolCommandsLoop(const std::string& booksFolder, int pages = kModelPages) {
  const std::string n = std::to_string(pages), lastFrom = std::to_string(pages - 3);
  std::string djvuPages = "1 2 3 4 5";
  for (int k = pages - 3; k <= pages; ++k) djvuPages += " " + std::to_string(k);
  return "cd " + ShellQuote(booksFolder) +
         " && for b in *.pdf; do pdfinfo \"$b\" > \"$b.info\"; "
         "pdftotext -f 1 -l 5 \"$b\" temp.txt; pdftotext -f " +
         lastFrom + " -l " + n +
         " \"$b\" temp.txt; done"
         " && for b in *.djvu; do djvused -e n \"$b\" > \"$b.info\"; rm -f \"$b.txt\"; "
         "for p in " +
         djvuPages + "; do djvutxt --page=$p \"$b\" >> \"$b.txt\"; done; done";
}

}  // namespace ambrel::bench
