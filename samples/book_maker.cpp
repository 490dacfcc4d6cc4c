#include "book_maker.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "extract/tool_script.h"
#include "shell/text_files.h"

namespace ambrel::samples {
namespace {

// A scratch folder for the intermediate files of one book, removed afterwards.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ambrel-book-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string file(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

std::string PdfString(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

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
    std::string content = "BT /F1 12 Tf 14 TL 72 760 Td\n";
    for (const auto& line : Lines(pageText(k))) content += PdfString(line) + " Tj T*\n";
    content += "ET\n";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteFileAtomically(path, pdf);
}

void MakeTextDjvu(const std::string& path, int pages, const std::function<std::string(int)>& pageText) {
  Scratch work;
  // One small white page, 100 x 100 pixels.
  std::string pbm = "P4\n100 100\n" + std::string(13 * 100, '\0');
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
    if (text.empty()) continue;
    std::string quoted = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c == '\n' ? ' ' : c;
    }
    script += "select " + std::to_string(k) + "\nset-txt\n(page 0 0 100 100 " + quoted + "\")\n.\n";
  }
  script += "save\n";
  WriteFileAtomically(work.file("text.dsed"), script);
  Shell("djvused " + ShellQuote(work.file("book.djvu")) + " -f " + ShellQuote(work.file("text.dsed")));
  std::filesystem::copy_file(work.file("book.djvu"), path, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace ambrel::samples
