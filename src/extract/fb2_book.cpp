/*
 * Reads FictionBook documents, plain or packed in a zip, into metadata and text, and decodes their
 * cover picture. Both ways in, for the book and for the cover, get the document's bytes from the
 * same loader and then parse them on their own. Each parse turns away entity declarations first
 * and too deep a nesting afterwards, since the walks over the tree are recursive. Book text is
 * brought to UTF-8 before parsing; the cover does without that step.
 */
#include "extract/fb2_book.h"

#include <sodium.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <pugixml.hpp>

#include "extract/xml_depth.h"
#include "extract/zip_members.h"
#include "shell/cp1251.h"
#include "shell/messages.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

// The encoding the XML declaration names; empty without one.
std::string DeclaredEncoding(std::string_view bytes) {
  // The declaration has to be the very first bytes, so a caller must strip the byte order mark
  // beforehand, as ReadFb2Document does.
  if (!bytes.starts_with("<?xml")) return {};
  const std::string_view decl = bytes.substr(0, bytes.find("?>"));
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  const std::size_t open = decl.find_first_of("\"'", at);
  if (open == std::string_view::npos) return {};
  // The value ends at the same kind of quote that opened it, so encoding='utf-8' and
  // encoding="utf-8" both work.
  const std::size_t close = decl.find(decl[open], open + 1);
  if (close == std::string_view::npos) return {};
  return std::string(decl.substr(open + 1, close - open - 1));
}

bool Named(const pugi::xml_node& node, const char* name) {
  // FB2 is in one namespace, usually the default one; a prefix ("fb:p") is passed over.
  const char* n = node.name();
  if (const char* colon = std::strchr(n, ':')) n = colon + 1;
  return std::strcmp(n, name) == 0;
}

// When there is no such child the result is a null node, which pugixml lets callers walk like an
// empty one. That is why calls can be nested, and their result given to Text, without a check at
// each level.
pugi::xml_node Child(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (Named(c, name)) return c;
  return {};
}

// Takes in the text of nested elements too, so emphasis or a link inside a paragraph does not
// break it up.
std::string Text(const pugi::xml_node& node) {
  std::string out;
  for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
      out += n.value();
    else if (n.type() == pugi::node_element)
      out += Text(n);
  }
  return CollapseBlanks(out);
}

// Paragraphs (p, v, subtitle, text-author, title lines) of the bodies, in reading order.
void BodyText(const pugi::xml_node& node, std::string& out) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    // A matched element is not walked further: Text has already taken everything below it, and
    // going down would add nested lines twice. Other containers, such as sections, titles and
    // poems, are only passed through.
    if (Named(c, "p") || Named(c, "v") || Named(c, "subtitle") || Named(c, "text-author")) {
      const std::string line = Text(c);
      if (!line.empty()) out += line + "\n";
    } else if (!Named(c, "binary") && !Named(c, "image")) {
      BodyText(c, out);
    }
  }
}

}  // namespace

ReflowableRead ReadFb2Document(std::string_view bytes) {
  ReflowableRead r;
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  if (HasEntityDeclarations(bytes)) {
    r.failure = Tr("XML с объявлениями сущностей (DOCTYPE) не читается");
    return r;
  }
  std::string utf8;
  const std::string encoding = DeclaredEncoding(bytes);
  // Encoding names are compared without regard to case. A document that names none is taken as
  // UTF-8, which is XML's default.
  if (strcasecmp(encoding.c_str(), "windows-1251") == 0 || strcasecmp(encoding.c_str(), "cp1251") == 0) {
    utf8 = Cp1251ToUtf8(bytes);
  } else if (encoding.empty() || strcasecmp(encoding.c_str(), "utf-8") == 0) {
    utf8 = std::string(bytes);
  } else {
    r.failure = TrArgs("кодировка FB2 %1 не поддерживается", {encoding});
    return r;
  }
  pugi::xml_document doc;
  // The encoding is passed explicitly because a converted document still carries a declaration
  // that names windows-1251.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    // The offset counts bytes of the UTF-8 text. For a windows-1251 file this is not the position
    // in the file, as a Cyrillic letter takes one byte there and two here.
    r.failure = TrArgs("FB2 не разобран: %1 (байт %2)", {parsed.description(), std::to_string(parsed.offset)});
    return r;
  }
  // This must come before Text and BodyText, whose recursion goes as deep as the document does.
  if (XmlNestsDeeperThan(doc)) {
    r.failure = TrArgs("FB2 вложен глубже %1 уровней", {std::to_string(kMaxXmlDepth)});
    return r;
  }
  const pugi::xml_node root = doc.document_element();
  if (!Named(root, "FictionBook")) {
    r.failure = TrArgs("не FB2: корневой элемент %1", {root.name()});
    return r;
  }
  ReflowableBook book;
  const pugi::xml_node description = Child(root, "description");
  const pugi::xml_node titleInfo = Child(description, "title-info");
  book.title = Text(Child(titleInfo, "book-title"));
  book.language = Text(Child(titleInfo, "lang"));
  for (pugi::xml_node a = titleInfo.first_child(); a; a = a.next_sibling()) {
    if (!Named(a, "author")) continue;
    std::string name;
    // The shown name is put together with the family name first, and absent parts leave no double
    // blank: a last-name "A" and a middle-name "C" give "A C".
    for (const char* part : {"last-name", "first-name", "middle-name"}) {
      const std::string p = Text(Child(a, part));
      if (!p.empty()) name += (name.empty() ? "" : " ") + p;
    }
    // The parts as the book keeps them: the family name is the last-name, whatever order the
    // name is shown in.
    NameParts parts{Text(Child(a, "last-name")), Text(Child(a, "first-name"))};
    if (const std::string middle = Text(Child(a, "middle-name")); !middle.empty())
      parts.given += (parts.given.empty() ? "" : " ") + middle;
    // The nickname counts only when all three name parts are empty, and it is then filed as the
    // family name.
    if (name.empty()) {
      name = Text(Child(a, "nickname"));
      parts = {name, {}};
    }
    if (parts.family.empty()) std::swap(parts.family, parts.given);  // a first name alone
    // authors and authorParts grow together, so an index means the same author in both. An author
    // without any name or nickname is left out of both.
    if (!name.empty()) {
      book.authors.push_back(name);
      book.authorParts.push_back(std::move(parts));
    }
  }
  const pugi::xml_node publish = Child(description, "publish-info");
  book.publisher = Text(Child(publish, "publisher"));
  book.year = YearOf(Text(Child(publish, "year")));
  // The year of the published edition goes first; the date in title-info only stands in when
  // publish-info yields no year.
  if (book.year.empty()) book.year = YearOf(Text(Child(titleInfo, "date")));
  for (pugi::xml_node i = publish.first_child(); i; i = i.next_sibling()) {
    if (!Named(i, "isbn")) continue;
    const std::string isbn = IsbnOfIdentifier(Text(i), true);
    if (!isbn.empty()) book.isbns.push_back(isbn);
  }
  if (const std::string id = Text(Child(Child(description, "document-info"), "id")); !id.empty())
    book.identifiers.push_back(id);
  // A document may have several bodies, often the main text and then the notes; all are added in
  // document order.
  for (pugi::xml_node b = root.first_child(); b; b = b.next_sibling())
    if (Named(b, "body")) BodyText(b, book.text);
  // The book is set only here, so each early return above leaves it empty with the failure said.
  r.book = std::move(book);
  return r;
}

namespace {

// The document of a ".fb2" file or of the ".fb2" a ".fb2.zip" holds; nothing, with `failure`
// said, when there is none to read.
std::optional<std::string> Fb2DocumentOf(const std::string& path, std::string& failure) {
  std::string lower = path;
  // Only this copy is lowered, for comparing the extension; the file is opened by the path as
  // given. The cast matters because tolower is undefined for negative char values, which UTF-8
  // bytes can be.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.ends_with(".zip")) {
    ZipArchive zip(path);
    if (!zip.ok()) {
      failure = zip.failure();
      return std::nullopt;
    }
    for (const std::string& name : zip.names()) {
      std::string n = name;
      for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!n.ends_with(".fb2")) continue;
      // The first .fb2 member decides: if it cannot be read, the failure is passed on and no later
      // member is tried.
      auto bytes = zip.read(name, kReflowableReadLimit);
      if (!bytes) failure = zip.failure();
      return bytes;
    }
    failure = Tr("в архиве нет файла .fb2");
    return std::nullopt;
  }
  auto bytes = ReadBookFile(path);
  if (!bytes) failure = TrArgs("файл не прочитан или больше %1 МБ", {std::to_string(kReflowableReadLimit >> 20)});
  return bytes;
}

}  // namespace

ReflowableRead ReadFb2Book(const std::string& path) {
  std::string failure;
  const std::optional<std::string> bytes = Fb2DocumentOf(path, failure);
  if (!bytes) return {std::nullopt, failure};
  return ReadFb2Document(*bytes);
}

// The loader's failure text is dropped, since a missing cover is answered with nothing rather than
// with a message.
std::optional<std::string> Fb2CoverImage(const std::string& path) {
  std::string failure;
  const std::optional<std::string> bytes = Fb2DocumentOf(path, failure);
  if (!bytes) return std::nullopt;
  return Fb2CoverOfDocument(*bytes);
}

std::optional<std::string> Fb2CoverOfDocument(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  if (HasEntityDeclarations(bytes)) return std::nullopt;
  pugi::xml_document doc;
  // The names and the picture's base64 are ASCII: the document's encoding does not matter here.
  if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_latin1) ||
      XmlNestsDeeperThan(doc))
    return std::nullopt;
  pugi::xml_node root;
  // If no such root is found, the null node runs through the lookups below and the empty id ends
  // in nullopt.
  for (pugi::xml_node c = doc.first_child(); c && !root; c = c.next_sibling())
    if (Named(c, "FictionBook")) root = c;
  const pugi::xml_node image = Child(Child(Child(Child(root, "description"), "title-info"), "coverpage"), "image");
  std::string id;
  for (const pugi::xml_attribute a : image.attributes()) {
    const std::string_view name = a.name();
    // The prefix varies with the document ("l:href", "xlink:href"), so just the ending is
    // compared; if several attributes match, the last one wins.
    if (name == "href" || name.ends_with(":href")) id = a.value();
  }
  // Only a reference to a binary inside the document is followed, and a lone "#" names nothing.
  if (!id.starts_with('#') || id.size() < 2) return std::nullopt;
  id.erase(0, 1);
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (!Named(c, "binary") || id != c.attribute("id").value()) continue;
    const std::string_view b64 = c.text().get();
    // Four base64 characters hold three bytes, and the 3 extra bytes cover rounding: 8 characters
    // get 9 bytes of room and decode to at most 6. Line breaks in the text only make the estimate
    // larger.
    std::string picture(b64.size() * 3 / 4 + 3, '\0');
    std::size_t length = 0;
    // The listed blanks are skipped because the base64 is usually wrapped into lines. With a null
    // end pointer, sodium fails unless the whole text was consumed, so a picture with stray
    // characters is refused rather than cut short.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(picture.data()), picture.size(), b64.data(), b64.size(),
                          " \t\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length == 0)
      return std::nullopt;
    // Cuts off the spare room, so the string's size is the picture's size.
    picture.resize(length);
    return picture;
  }
  return std::nullopt;
}

namespace {

std::optional<int> Pages(Engine&, const ToolContext& context, const WorkFolder& work, const std::string& book) {
  return ReflowablePages(ReadFb2Book, context, work, book);
}

constexpr std::string_view kExtensions[] = {".fb2"};
constexpr std::string_view kZipExtensions[] = {".fb2.zip"};

}  // namespace

const BookFormat kFb2Format{"fb2",        "FB2", "*.fb2;", kExtensions,         "<FictionBook", std::nullopt,
                            std::nullopt, {},    Pages,    ReflowableTextLayer, nullptr,        true};
// A separate row, because the packed form differs in extension and in its leading bytes, those of
// a zip member header. Both rows share Pages, as Fb2DocumentOf tells the two forms apart by the
// path.
const BookFormat kFb2ZipFormat{
    "fb2.zip",    "FB2",        "*.fb2.zip;", kZipExtensions, std::string_view("PK\x03\x04", 4),
    std::nullopt, std::nullopt, {},           Pages,          ReflowableTextLayer,
    nullptr,      true};

}  // namespace ambrel
