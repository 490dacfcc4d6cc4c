// Makes the sample collection a newcomer starts with: a few PDF and DjVu books with text layers
// and ISBNs, an EPUB and an FB2 book, and a local ISBN base that knows most of them.
//   ambrel-make-sample FOLDER   (writes FOLDER/books/ and FOLDER/base.txt)
#include <cstdio>
#include <filesystem>
#include <string>

#include "book_maker.h"
#include "shell/cp1251.h"
#include "shell/text_files.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {  // "--help" is no folder to fill
    std::fprintf(stderr, "usage: ambrel-make-sample FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string books = folder + "/books/";
  std::filesystem::create_directories(books);
  using ambrel::samples::MakeTextDjvu;
  using ambrel::samples::MakeScannedPdf;
  using ambrel::samples::MakeTextPdf;
  auto page = [](int k) { return "Page " + std::to_string(k) + " of the text"; };
  MakeTextPdf(books + "Толстой - Война и мир.pdf", 8, [&](int k) {
    return k == 2 ? std::string("Moskva, Nauka, 2001\nISBN 5-02-033164-9") : page(k);
  });
  MakeTextDjvu(books + "Сборник задач по физике.djvu", 12, [&](int k) {
    return k == 12 ? std::string("ISBN 978-5-17-000000-1") : page(k);
  });
  MakeTextPdf(books + "Programming in C.pdf", 20, [&](int k) {
    return k == 19 ? std::string("ISBN-13: 978-0-13-110362-7 ISBN-10: 0-13-110362-8") : page(k);
  });
  MakeTextDjvu(books + "Неизвестная книга.djvu", 4, [&](int k) {
    return k == 1 ? std::string("ISBN 5-999-99999-9") : page(k);
  });
  // A scan: no text layer, the title is found by OCR.
  MakeScannedPdf(books + "Булгаков - Мастер и Маргарита (скан).pdf", 3, [&](int k) {
    return k == 2 ? std::string("Moskva, Azbuka, 2011\nISBN 978-5-389-01686-6") : page(k);
  });
  // An edition older than ISBNs: its title page names it, the base holds it without a key.
  MakeTextDjvu(books + "scan0001.djvu", 6, [&](int k) {
    return k == 1 ? std::string("Л. Д. ЛАНДАУ, Е. М. ЛИФШИЦ\nТЕОРЕТИЧЕСКАЯ ФИЗИКА\nТОМ I\nМЕХАНИКА\n"
                                "ИЗДАТЕЛЬСТВО «НАУКА»\nМОСКВА 1973")
                  : page(k);
  });
  // An English novel from before ISBNs, named by nothing but its title page.
  MakeTextPdf(books + "novel.pdf", 5, [&](int k) {
    return k == 1 ? std::string("EMMA\n\nA NOVEL\n\nIN THREE VOLUMES\n\nBY JANE AUSTEN\n\nLONDON\nJOHN MURRAY\n1816")
                  : page(k);
  });
  // Her other novel, its title page without a year: two editions fit it, and the user chooses.
  MakeTextPdf(books + "scan0217.pdf", 4,
              [&](int k) { return k == 1 ? std::string("PRIDE AND PREJUDICE\n\nA NOVEL") : page(k); });
  // Reflowable books: the EPUB's ISBN stands in its metadata, the FB2's in its text.
  ambrel::samples::ReflowableSpec austen;
  austen.title = "Pride and Prejudice";
  austen.author = "Jane Austen";
  austen.language = "en";
  austen.isbns = {"978-0-14-143951-8"};
  austen.chapters = {"It is a truth universally acknowledged...", "Chapter 2"};
  ambrel::samples::MakeEpub(books + "Austen - Pride and Prejudice.epub", austen);
  ambrel::samples::ReflowableSpec chekhov;
  chekhov.title = "Рассказы";
  chekhov.author = "Чехов Антон";
  chekhov.chapters = {"Москва, АСТ, 2010\nISBN 978-5-17-000002-9", "Толстый и тонкий"};
  ambrel::WriteFileAtomically(books + "Чехов - Рассказы.fb2", ambrel::samples::Fb2Document(chekhov));
  ambrel::WriteFileAtomically(
      folder + "/base.txt",
      ambrel::Utf8ToCp1251("5020331649;Война и мир;Толстой Л.Н.;2001;1200;5-02-033164-9\r\n"
                           "9785170000001;Сборник задач по физике;Иванов И.И.;2010;300;978-5-17-000000-1\r\n"
                           "9780131103627,0131103628;The C Programming Language;Kernighan B., Ritchie D.;1988;272;"
                           "978-0-13-110362-7, 0-13-110362-8\r\n"
                           "9785389016866;Мастер и Маргарита;Булгаков М.А.;2011;480;978-5-389-01686-6\r\n"
                           "9780141439518;Pride and Prejudice;Austen J.;2003;480;978-0-14-143951-8\r\n"
                           "9785170000029;Рассказы;Чехов А.П.;2010;320;978-5-17-000002-9\r\n"
                           ";Теоретическая физика. Т. 1. Механика;Ландау Л. Д., Лифшиц Е. М.;1973;208;\r\n"
                           ";Теоретическая физика. Т. 2. Теория поля;Ландау Л. Д., Лифшиц Е. М.;1973;504;\r\n"
                           ";Emma. A Novel in Three Volumes;Austen Jane;1816;;\r\n"
                           ";Pride and Prejudice. A Novel in Three Volumes;Austen Jane;1813;;\r\n"));
  std::printf("sample collection in %s\n", folder.c_str());
  return 0;
}
