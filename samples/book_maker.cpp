/*
 * Builds sample books as PDF, DjVu, EPUB, FB2 and MOBI from text the caller supplies. The paged
 * makers call pageText with page numbers from 1, while the reflowable ones take a ReflowableSpec
 * whose chapters become paragraphs line by line. Scanned books start as a text PDF in a scratch
 * folder, which pdftoppm renders to pictures, so the result holds images and no text layer. PDF
 * and MOBI are assembled in memory, where object numbers and offsets follow from the order of
 * appending. EPUB and zipped FB2 go through one zip writer. A failing tool or zip call surfaces as
 * an exception.
 */
#include "book_maker.h"

#include <zip.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "extract/tool_script.h"
#include "shell/cp1251.h"
#include "shell/text_files.h"

namespace ambrel::samples {
namespace {

// The resolution scanned books are "scanned" at.
constexpr int kScanDpi = 150;

// A scratch folder for the intermediate files of one book, removed afterwards.
class Scratch {
 public:
  // mkdtemp replaces the six X's inside pattern itself, so path_ must be taken from pattern after
  // the call. The trailing slash lets file() simply append a name.
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ambrel-book-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
  }
  // The error_code overload keeps a failed removal from throwing, which matters because the
  // destructor may be running while another exception unwinds.
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would own the same folder, and whichever object died first would delete it under the
  // other.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string file(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Makes a PDF literal string. Parentheses delimit such a string and the backslash is its escape,
// so these three get a backslash in front: a(b) becomes (a\(b\)).
std::string PdfString(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// Splits at newlines and keeps inner empty lines, but a final newline adds no empty line:
// "a\n\nb\n" gives "a", "" and "b". An empty text gives no lines at all.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

// Wraps the bodies as objects numbered from 1 and adds the cross-reference table and trailer. The
// catalog must be the first body, because the trailer names object 1 as the root, and references
// inside the bodies must already use these numbers.
void WritePdf(const std::string& path, const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, since the table must point at the first
    // byte of its "N 0 obj" line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The table has one entry more than there are objects: entry 0 is the head of the free list.
  // Three objects therefore give "0 4" here and /Size 4 in the trailer.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char entry[32];
    // A reader finds entries by multiplication, so each must be exactly 20 bytes: 10 digits, a
    // space, 5 digits, a space, the letter n, a space and the newline. The space before the
    // newline is part of that count.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteFileAtomically(path, pdf);
}

// Runs the command through the system shell and waits for it. File names put into a command need
// ShellQuote first, and any status but zero throws, so later steps can count on the tool's output.
void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Objects 1 to 3 are the catalog, the page tree and the shared font; after them each page takes
// two, the page and its content. Page k is object 4 + 2(k - 1) and its content the next one, so
// two pages are 4 and 6 with contents 5 and 7. The push order must keep to this numbering.
void MakeTextPdf(const std::string& path, int pages, const std::function<std::string(int)>& pageText) {
  std::vector<std::string> objects;  // object i+1
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int k = 0; k < pages; ++k) kids += std::to_string(4 + 2 * k) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int k = 1; k <= pages; ++k) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " +
                      std::to_string(5 + 2 * (k - 1)) + " 0 R >>");
    // The first baseline is 760 points up and T* moves down 14 for each line. Nothing wraps long
    // lines or starts a new page, so about 54 lines fit on one page.
    std::string content = "BT /F1 12 Tf 14 TL 72 760 Td\n";
    for (const auto& line : Lines(pageText(k))) content += PdfString(line) + " Tj T*\n";
    content += "ET\n";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  WritePdf(path, objects);
}

// Each picture takes three objects in a row: page, content, image. The second picture thus has
// objects 6, 7 and 8. The samples must be one grey byte per pixel, width times height of them, to
// agree with the 8-bit DeviceGray dictionary.
void MakeImagePdf(const std::string& path, const std::vector<GreyImage>& pages, double widthPt, double heightPt) {
  std::vector<std::string> objects;  // object i+1
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t k = 0; k < pages.size(); ++k) kids += std::to_string(3 + 3 * k) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  char size[64];
  std::snprintf(size, sizeof size, "%.2f %.2f", widthPt, heightPt);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const std::size_t first = 3 + 3 * k;
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::string(size) +
                      "] /Resources << /XObject << /Im1 " + std::to_string(first + 2) + " 0 R >> >> /Contents " +
                      std::to_string(first + 1) + " 0 R >>");
    char placing[96];
    // PDF draws an image into a unit square, so the matrix scales it to the width and height of
    // the page; without it the picture would be one point in size.
    std::snprintf(placing, sizeof placing, "q %.2f 0 0 %.2f 0 0 cm /Im1 Do Q\n", widthPt, heightPt);
    const std::string content = placing;
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(pages[k].width) + " /Height " +
                      std::to_string(pages[k].height) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " +
                      std::to_string(pages[k].samples.size()) + " >>\nstream\n" + pages[k].samples + "\nendstream");
  }
  WritePdf(path, objects);
}

// Sets the text as an ordinary PDF first, then replaces each page with its rendering at kScanDpi,
// about 1240 by 1754 pixels for 595 by 842 points. The object numbering is that of MakeImagePdf,
// three to a page.
void MakeScannedPdf(const std::string& path, int pages, const std::function<std::string(int)>& pageText) {
  Scratch work;
  MakeTextPdf(work.file("text.pdf"), pages, pageText);
  std::vector<std::string> objects;  // object i+1
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int k = 0; k < pages; ++k) kids += std::to_string(3 + 3 * k) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int k = 1; k <= pages; ++k) {
    const std::string page = std::to_string(k);
    Shell("pdftoppm -gray -r " + std::to_string(kScanDpi) + " -f " + page + " -l " + page + " -singlefile " +
          ShellQuote(work.file("text.pdf")) + " " + ShellQuote(work.file("scan")));
    // pdftoppm writes "P5", the width and height, 255, then the grey samples.
    const std::string pgm = ReadFileBytes(work.file("scan.pgm"));
    // Reads the four header fields as words parted by whitespace. In a file cut short the missing
    // words come out empty, so the loop still ends, and the substr after it throws because at + 1
    // lies past the end.
    std::size_t at = 0;
    std::vector<std::string> header;
    while (header.size() < 4) {
      while (at < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
      const std::size_t start = at;
      while (at < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
      header.push_back(pgm.substr(start, at - start));
    }
    // Exactly one whitespace byte parts the header from the samples. Skipping more would eat dark
    // pixels whose values happen to equal whitespace codes, such as 10 or 32.
    const std::string samples = pgm.substr(at + 1);
    const int first = 3 + 3 * (k - 1);
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im1 " +
                      std::to_string(first + 2) + " 0 R >> >> /Contents " + std::to_string(first + 1) + " 0 R >>");
    const std::string content = "q 595 0 0 842 0 0 cm /Im1 Do Q\n";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    objects.push_back("<< /Type /XObject /Subtype /Image /Width " + header[1] + " /Height " + header[2] +
                      " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " + std::to_string(samples.size()) +
                      " >>\nstream\n" + samples + "\nendstream");
  }
  WritePdf(path, objects);
}

// Each page is rendered in black and white, packed by cjb2 into its own DjVu file, and the files
// are then bundled by djvm in the order they stand on its command line.
void MakeScannedDjvu(const std::string& path, int pages, const std::function<std::string(int)>& pageText) {
  Scratch work;
  MakeTextPdf(work.file("text.pdf"), pages, pageText);
  std::string bundle = "djvm -c " + ShellQuote(work.file("book.djvu"));
  for (int k = 1; k <= pages; ++k) {
    const std::string page = std::to_string(k);
    const std::string name = work.file("p" + std::to_string(10000 + k));
    Shell("pdftoppm -mono -r " + std::to_string(kScanDpi) + " -f " + page + " -l " + page + " -singlefile " +
          ShellQuote(work.file("text.pdf")) + " " + ShellQuote(name));
    Shell("cjb2 -dpi " + std::to_string(kScanDpi) + " " + ShellQuote(name + ".pbm") + " " + ShellQuote(name + ".djvu"));
    bundle += " " + ShellQuote(name + ".djvu");
  }
  Shell(bundle);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Copying works even when the temporary folder and the target are on different file systems,
  // where a rename would fail. An older book at the path is replaced.
  std::filesystem::copy_file(work.file("book.djvu"), path, std::filesystem::copy_options::overwrite_existing);
}

// All pages are copies of one blank picture, and the words exist only in the hidden text layer, so
// no page has to be rendered. The folder of path must exist beforehand, as nothing here creates
// it.
void MakeTextDjvu(const std::string& path, int pages, const std::function<std::string(int)>& pageText) {
  Scratch work;
  // One small white page, 100 x 100 pixels.
  std::string pbm = "P4\n100 100\n" + std::string(std::size_t{13} * 100, '\0');
  // Rows of a P4 bitmap are padded to whole bytes: 100 pixels need 13 bytes, 1300 for the page. A
  // zero bit is white.
  WriteFileAtomically(work.file("page.pbm"), pbm);
  Shell("cjb2 " + ShellQuote(work.file("page.pbm")) + " " + ShellQuote(work.file("page.djvu")));
  std::string bundle = "djvm -c " + ShellQuote(work.file("book.djvu"));
  for (int k = 1; k <= pages; ++k) {
    const std::string page = work.file("p" + std::to_string(10000 + k) + ".djvu");
    std::filesystem::copy_file(work.file("page.djvu"), page);
    bundle += " " + ShellQuote(page);
  }
  Shell(bundle);
  std::string script;
  for (int k = 1; k <= pages; ++k) {
    const std::string text = pageText(k);
    // A page with empty text is left out of the script and so stays without a text layer, which
    // lets a book mix both kinds of page.
    if (text.empty()) continue;
    std::string quoted = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') quoted += '\\';
      // Newlines become blanks to keep the string on one line of the script: djvused takes a line
      // holding only a dot as the end of the set-txt input.
      quoted += c == '\n' ? ' ' : c;
    }
    script += "select " + std::to_string(k) + "\nset-txt\n(page 0 0 100 100 " + quoted + "\")\n.\n";
  }
  // djvused edits the bundle in place only on save; without it the text would be dropped on exit.
  script += "save\n";
  WriteFileAtomically(work.file("text.dsed"), script);
  Shell("djvused " + ShellQuote(work.file("book.djvu")) + " -f " + ShellQuote(work.file("text.dsed")));
  std::filesystem::copy_file(work.file("book.djvu"), path, std::filesystem::copy_options::overwrite_existing);
}

namespace {

// Escapes each character once in a single pass, so the ampersands it writes are not escaped again:
// a<b&c becomes a&lt;b&amp;c.
std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// Every line becomes one element, an empty line an empty one. The text is escaped, but open and
// close go out as they are and must be ready markup.
std::string Paragraphs(const std::string& chapter, const char* open, const char* close) {
  std::string out;
  for (const std::string& line : Lines(chapter)) out += std::string(open) + Xml(line) + close + "\n";
  return out;
}

}  // namespace

// Writes the members in the given order, replacing an existing archive. Two members of the same
// name make zip_file_add fail, which throws.
void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members,
             bool storeFirst) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("zip_open failed for " + path);
  for (std::size_t i = 0; i < members.size(); ++i) {
    // These must stay references: the source below is given the address of the bytes without
    // copying them, and libzip reads them only in zip_close. A copy local to the loop would be
    // gone by then.
    const auto& [name, bytes] = members[i];
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) throw std::runtime_error("zip_file_add failed for " + name);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                             storeFirst && i == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
  }
  // The compression and writing happen here, so errors such as a full disk or a missing folder
  // show up only at this call.
  if (zip_close(zip) != 0) throw std::runtime_error("zip_close failed for " + path);
}

// The chapters are numbered from 1, and each is entered in the manifest, in the spine and as a
// member; the spine sets the reading order. The extra members come last and may not reuse a name
// already taken.
void MakeEpub(const std::string& path, const ReflowableSpec& book, int version,
              const std::vector<std::pair<std::string, std::string>>& extraMembers) {
  std::vector<std::pair<std::string, std::string>> members = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
       "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
       "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n"}};
  std::string metadata = "<dc:title>" + Xml(book.title) + "</dc:title><dc:creator>" + Xml(book.author) +
                         "</dc:creator><dc:language>" + book.language + "</dc:language><dc:date>" + book.date +
                         "</dc:date><dc:identifier id=\"uid\">uuid-0001</dc:identifier>";
  if (!book.publisher.empty()) metadata += "<dc:publisher>" + Xml(book.publisher) + "</dc:publisher>";
  // EPUB 2 marks an ISBN with the opf:scheme attribute, EPUB 3 with a urn:isbn: prefix. Neither is
  // the book's unique identifier, which remains the fixed "uid" entry, so a book may have several
  // ISBNs or none.
  for (const std::string& isbn : book.isbns)
    metadata += version == 2 ? "<dc:identifier opf:scheme=\"ISBN\">" + isbn + "</dc:identifier>"
                             : "<dc:identifier>urn:isbn:" + isbn + "</dc:identifier>";
  std::string manifest, spine;
  for (std::size_t i = 0; i < book.chapters.size(); ++i) {
    // The href is relative to content.opf, which lies in OEBPS; that is why the member's name gets
    // the "OEBPS/" prefix and the manifest does not.
    const std::string id = "c" + std::to_string(i + 1), file = "text/" + id + ".xhtml";
    manifest += "<item id=\"" + id + "\" href=\"" + file + "\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"" + id + "\"/>";
    members.emplace_back(
        "OEBPS/" + file,
        std::string(version == 2 ? "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html PUBLIC "
                                   "\"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
                                 : "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n") +
            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" + id +
            "</title><style>p{}</style></head><body>\n" + Paragraphs(book.chapters[i], "<p>", "</p>") +
            "</body></html>\n");
  }
  members.emplace_back("OEBPS/content.opf",
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
                       "version=\"" +
                           std::to_string(version) +
                           ".0\" unique-identifier=\"uid\"><metadata "
                           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:opf=\"http://www.idpf.org/2007/opf\">" +
                           metadata + "</metadata><manifest>" + manifest + "</manifest><spine>" + spine +
                           "</spine></package>\n");
  for (const auto& extra : extraMembers) members.push_back(extra);
  // The EPUB container format wants the mimetype entry first and uncompressed, so it heads the
  // list and is stored rather than deflated.
  MakeZip(path, members, true);
}

std::string Fb2Document(const ReflowableSpec& book, bool cp1251) {
  // The author is taken as surname first and split at the first blank: "Smith John A." gives the
  // surname "Smith" and the first name "John A.". Without a blank the whole is the surname and the
  // first name stays empty.
  const std::size_t blank = book.author.find(' ');
  const std::string last = book.author.substr(0, blank),
                    first = blank == std::string::npos ? "" : book.author.substr(blank + 1);
  std::string doc = std::string("<?xml version=\"1.0\" encoding=\"") + (cp1251 ? "windows-1251" : "utf-8") +
                    "\"?>\n<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
                    "xmlns:l=\"http://www.w3.org/1999/xlink\">\n<description><title-info><author><first-name>" +
                    Xml(first) + "</first-name><last-name>" + Xml(last) + "</last-name></author><book-title>" +
                    Xml(book.title) + "</book-title><lang>" + book.language + "</lang></title-info><publish-info>";
  if (!book.publisher.empty()) doc += "<publisher>" + Xml(book.publisher) + "</publisher>";
  doc += "<year>" + book.date + "</year>";
  for (const std::string& isbn : book.isbns) doc += "<isbn>" + isbn + "</isbn>";
  doc += "</publish-info><document-info><id>fb2-0001</id></document-info></description>\n<body>\n";
  for (const std::string& chapter : book.chapters)
    doc += "<section>\n" + Paragraphs(chapter, "<p>", "</p>") + "</section>\n";
  doc += "</body>\n<binary id=\"cover.png\" content-type=\"image/png\">iVBORw0KGgo=</binary>\n</FictionBook>\n";
  // The document is built in UTF-8 and converted as a whole at the end, so that its bytes agree
  // with the encoding its first line declares.
  return cp1251 ? Utf8ToCp1251(doc) : doc;
}

void MakeFb2Zip(const std::string& path, const std::string& memberName, const std::string& document) {
  // The temporary list lives until the call returns, which covers the zip_close that reads its
  // bytes.
  MakeZip(path, {{memberName, document}});
}

namespace {

// Appends the high byte first, as Palm databases and MOBI headers want: 0x1234 gives 12 34. Bits
// above the lowest 16 are dropped.
void PutU16(std::string& out, unsigned v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
void PutU32(std::string& out, std::uint32_t v) {
  PutU16(out, v >> 16);
  PutU16(out, v & 0xFFFF);
}

}  // namespace

// Record 0 holds the headers and the title, the uncompressed HTML follows in pieces of 4096 bytes,
// and an end marker closes the list. The records are complete before the file is put together,
// because its table needs their sizes.
void MakeMobi(const std::string& path, const ReflowableSpec& book) {
  constexpr std::uint32_t kNone = 0xFFFFFFFF;
  constexpr std::size_t kRecordSize = 4096;
  std::string html = "<html><head><guide></guide></head><body>";
  for (const std::string& chapter : book.chapters) html += Paragraphs(chapter, "<p>", "</p>") + "<mbp:pagebreak/>";
  html += "</body></html>";
  std::vector<std::string> records(1);
  // The HTML is never empty, so there is at least one text record. 10000 bytes give three, of
  // 4096, 4096 and 1808 bytes, numbered 1 to 3.
  for (std::size_t at = 0; at < html.size(); at += kRecordSize) records.push_back(html.substr(at, kRecordSize));
  const auto textRecords = static_cast<unsigned>(records.size() - 1);

  std::string exth;
  unsigned exthCount = 0;
  auto exthRecord = [&](std::uint32_t tag, const std::string& value) {
    PutU32(exth, tag);
    // The length counts the 8 bytes of tag and length too: a date "2001" is recorded as 12.
    PutU32(exth, static_cast<std::uint32_t>(8 + value.size()));
    exth += value;
    ++exthCount;
  };
  exthRecord(100, book.author);
  if (!book.publisher.empty()) exthRecord(101, book.publisher);
  for (const std::string& isbn : book.isbns) exthRecord(104, isbn);
  exthRecord(106, book.date);
  exthRecord(503, book.title);
  exthRecord(524, book.language);
  // Fills up to a multiple of 4 and adds nothing when the size is one already: 77 bytes get 3, 80
  // get none.
  const std::size_t exthPadding = (4 - exth.size() % 4) % 4;

  constexpr std::uint32_t kMobiHeaderLength = 232;
  // The title's place must be known before it is written. It follows the 16 bytes in front, the
  // MOBI header, the 12-byte EXTH head and the padded entries: with 77 bytes of entries that is 16
  // + 232 + 12 + 77 + 3 = 340, counted from the start of record 0.
  const auto fullNameOffset = static_cast<std::uint32_t>(16 + kMobiHeaderLength + 12 + exth.size() + exthPadding);
  // This reference holds only while records does not grow, so record 0 must be finished before the
  // end marker is added below.
  std::string& r0 = records[0];
  PutU16(r0, 1);  // no compression
  PutU16(r0, 0);
  PutU32(r0, static_cast<std::uint32_t>(html.size()));
  PutU16(r0, textRecords);
  PutU16(r0, kRecordSize);
  PutU16(r0, 0);  // no encryption
  PutU16(r0, 0);
  r0 += "MOBI";
  PutU32(r0, kMobiHeaderLength);
  PutU32(r0, 2);      // a book
  PutU32(r0, 65001);  // UTF-8
  PutU32(r0, 0x414D4252);
  PutU32(r0, 6);                                   // the format's version
  for (int i = 0; i < 10; ++i) PutU32(r0, kNone);  // no dictionary indexes
  // Text fills records 1 to textRecords, so this is the index of the end marker.
  PutU32(r0, textRecords + 1);                     // the first record that is not text
  PutU32(r0, fullNameOffset);
  PutU32(r0, static_cast<std::uint32_t>(book.title.size()));
  PutU32(r0, 0x19);  // locale
  PutU32(r0, 0);
  PutU32(r0, 0);
  PutU32(r0, 6);                              // the reader's version needed
  PutU32(r0, kNone);                          // no images
  for (int i = 0; i < 4; ++i) PutU32(r0, 0);  // no Huffman records, no DATP
  PutU32(r0, 0x50);                           // an EXTH block follows
  r0.append(32, '\0');
  PutU32(r0, kNone);
  PutU32(r0, kNone);  // no DRM
  PutU32(r0, 0);
  PutU32(r0, 0);
  PutU32(r0, 0);
  r0.append(8, '\0');
  PutU16(r0, 1);
  PutU16(r0, textRecords);
  PutU32(r0, 1);
  for (int i = 0; i < 2; ++i) {  // no FCIS, no FLIS
    PutU32(r0, kNone);
    PutU32(r0, 0);
  }
  PutU32(r0, 0);
  PutU32(r0, kNone);
  PutU32(r0, kNone);  // no SRCS
  PutU32(r0, 0);
  PutU32(r0, kNone);
  PutU32(r0, kNone);
  PutU16(r0, 0);
  PutU16(r0, 0);      // no trailing entries in the text records
  PutU32(r0, kNone);  // no NCX
  // The fields have no names in the output, only positions, and one left out or added shifts all
  // after it. This check catches a wrong total, though not two fields swapped.
  if (r0.size() != 16 + kMobiHeaderLength) throw std::logic_error("MOBI header of a wrong size");
  r0 += "EXTH";
  PutU32(r0, static_cast<std::uint32_t>(12 + exth.size() + exthPadding));
  PutU32(r0, exthCount);
  r0 += exth;
  r0.append(exthPadding, '\0');
  // The title must come straight after the padding, where fullNameOffset points. At least two zero
  // bytes follow it and bring it to a multiple of 4: a title of 5 bytes gets 3.
  r0 += book.title;
  r0.append(2 + (4 - (book.title.size() + 2) % 4) % 4, '\0');
  records.emplace_back("\xE9\x8E\x0D\x0A");  // end of file

  std::string file(32, '\0');  // the database's name: ASCII, at most 31 bytes
  // Stopping at 31 leaves the last byte zero as the terminator. Bytes that are not letters or
  // digits become underscores, so "War & Peace" turns into "War___Peace".
  for (std::size_t i = 0; i < 31 && i < book.title.size(); ++i)
    file[i] = std::isalnum(static_cast<unsigned char>(book.title[i])) ? book.title[i] : '_';
  PutU16(file, 0);
  PutU16(file, 0);
  for (int i = 0; i < 3; ++i) PutU32(file, 0x60000000);  // created, modified, backed up
  for (int i = 0; i < 3; ++i) PutU32(file, 0);
  file += "BOOKMOBI";
  // The records get the even ids 0, 2, 4 and so on, and this number lies just above the last: five
  // records use ids up to 8, and 9 is written.
  PutU32(file, static_cast<std::uint32_t>(2 * records.size() - 1));
  PutU32(file, 0);
  PutU16(file, static_cast<unsigned>(records.size()));
  // Record data starts after the 78 bytes written so far, 8 bytes of table per record and the two
  // zero bytes that close the table. Five records give 78 + 40 + 2 = 120. It has to be worked out
  // before the loop, which makes file longer.
  auto offset = static_cast<std::uint32_t>(file.size() + 8 * records.size() + 2);
  for (std::size_t i = 0; i < records.size(); ++i) {
    PutU32(file, offset);
    PutU32(file, static_cast<std::uint32_t>(2 * i));  // attributes 0, a unique id
    offset += static_cast<std::uint32_t>(records[i].size());
  }
  PutU16(file, 0);
  for (const std::string& record : records) file += record;
  WriteFileAtomically(path, file);
}

}  // namespace ambrel::samples
