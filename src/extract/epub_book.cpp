/*
 * Reads the metadata, text and cover picture of an EPUB book straight from its zip archive.
 * Control follows the chain the format lays down: container.xml gives the package path, the
 * package gives metadata, manifest and spine, and the spine gives the chapters whose text is
 * joined in order. Reading a book checks for encryption before any of this. A broken container or
 * package ends the read with a message, while a chapter that the archive lacks is passed over.
 * Element and attribute names are matched without their namespace prefix and without regard to
 * case.
 */
#include "extract/epub_book.h"

#include <strings.h>

#include <cstring>
#include <pugixml.hpp>
#include <unordered_map>

#include "extract/xml_depth.h"
#include "extract/zip_members.h"
#include "shell/messages.h"

namespace ambrel {
namespace {

// A member's limit: far above any real document of a book.
constexpr std::uint64_t kMemberLimit = 16u << 20;

// pugixml does not resolve namespaces, so "dc:title" arrives whole and is cut to "title" here. The
// result points into the node's own name and is good only while the document lives.
const char* LocalName(const pugi::xml_node& node) {
  const char* n = node.name();
  const char* colon = std::strchr(n, ':');
  return colon ? colon + 1 : n;
}

bool Is(const pugi::xml_node& node, const char* name) { return strcasecmp(LocalName(node), name) == 0; }

// The first attribute with that local name wins, so "opf:file-as" and "file-as" are found alike.
// An absent attribute and an empty one both give an empty string.
std::string AttributeLocal(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* n = a.name();
    const char* colon = std::strchr(n, ':');
    if (strcasecmp(colon ? colon + 1 : n, name) == 0) return a.value();
  }
  return {};
}

// Visits elements in document order, a parent before its children; callbacks that keep the first
// match depend on this. There is no early stop. The recursion is as deep as the document, which
// Parse has bounded.
template <typename Each>
void ForEachElement(const pugi::xml_node& node, Each each) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    each(c);
    ForEachElement(c, each);
  }
}

// A document nested deeper than any book's is not read as XML (see xml_depth.h): a chapter is
// then read as HTML is, without a tree; a container or package fails the book.
bool Parse(pugi::xml_document& doc, std::string_view xml) {
  // Checked on the raw text, so a document that declares entities never reaches the parser.
  if (HasEntityDeclarations(xml)) return false;
  return doc.load_buffer(xml.data(), xml.size(), pugi::parse_default) && !XmlNestsDeeperThan(doc);
}

// A path inside the archive: `href` (percent escapes decoded, a fragment cut) against the
// package's folder, "." and ".." resolved; empty when it would leave the archive's root.
std::string Resolve(const std::string& packagePath, std::string_view href) {
  std::string decoded;
  // Only a literal '#' starts the fragment; "%23" decodes to a '#' that stays in the name. So
  // "ch%201.xhtml#s2" becomes "ch 1.xhtml", and an escape cut short, such as a final "%4", is kept
  // as it stands.
  for (std::size_t i = 0; i < href.size() && href[i] != '#'; ++i) {
    if (href[i] == '%' && i + 2 < href.size() && std::isxdigit(static_cast<unsigned char>(href[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(href[i + 2]))) {
      decoded += static_cast<char>(std::stoi(std::string(href.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      decoded += href[i];
    }
  }
  const std::size_t slash = packagePath.rfind('/');
  std::string joined = (slash == std::string::npos ? std::string() : packagePath.substr(0, slash + 1)) + decoded;
  // The split comes after decoding, so an escaped ".." is resolved like a plain one. With the
  // package "OEBPS/content.opf", "../img/a.png" drops "OEBPS" and gives "img/a.png", while
  // "../../a.png" finds nothing left to drop and gives an empty path.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// A block gets a line break on both sides, so neighbouring blocks never run together:
// "<p>a</p><p>b</p>" gives "\na\n\nb\n". Inline elements add none and their text joins the line
// around them. The surplus breaks are left to TextLines in XhtmlText.
void XhtmlBlocks(const pugi::xml_node& node, std::string& out) {
  static const char* const kBlocks[] = {"p",  "div", "h1", "h2",         "h3",      "h4",  "h5", "h6",
                                        "li", "tr",  "br", "blockquote", "section", "pre", "dd", "dt"};
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      out += c.value();
      continue;
    }
    if (c.type() != pugi::node_element || Is(c, "script") || Is(c, "style") || Is(c, "head")) continue;
    bool block = false;
    for (const char* b : kBlocks) block = block || Is(c, b);
    if (block) out += '\n';
    XhtmlBlocks(c, out);
    if (block) out += '\n';
  }
}

}  // namespace

// A container may name several packages; the first rootfile with a non-empty path is taken. XML
// that does not parse gives the same empty result as one that names none.
std::string EpubPackagePath(std::string_view containerXml) {
  pugi::xml_document doc;
  if (!Parse(doc, containerXml)) return {};
  std::string path;
  ForEachElement(doc, [&](const pugi::xml_node& n) {
    if (path.empty() && Is(n, "rootfile")) path = AttributeLocal(n, "full-path");
  });
  return path;
}

EpubPackage ReadEpubPackage(std::string_view opf, const std::string& packagePath) {
  EpubPackage p;
  pugi::xml_document doc;
  if (!Parse(doc, opf)) {
    p.failure = TrArgs("пакет OPF %1 не разобран", {packagePath});
    return p;
  }
  ReflowableBook& m = p.metadata;
  std::unordered_map<std::string, std::string> manifest;
  std::vector<std::string> spineIds;
  std::string coverId, coverHref;
  // How each creator files: EPUB 2's opf:file-as, or EPUB 3's <meta refines="#id"
  // property="file-as">, "Family, Given".
  std::vector<std::string> creatorIds, fileAs;
  std::unordered_map<std::string, std::string> refinedFileAs;
  // The pass mostly collects, and ids are looked up after it, because a reference may come before
  // its target: the cover's meta usually stands ahead of the manifest, and a refining meta may
  // stand before or after its creator.
  ForEachElement(doc, [&](const pugi::xml_node& n) {
    const std::string text = CollapseBlanks(n.text().get());
    if (Is(n, "title") && m.title.empty()) m.title = text;
    if (Is(n, "creator") && !text.empty()) {
      // authors, creatorIds and fileAs grow together, so one index means the same author in all
      // three; the loop after the pass relies on it.
      m.authors.push_back(text);
      creatorIds.push_back(AttributeLocal(n, "id"));
      fileAs.push_back(CollapseBlanks(AttributeLocal(n, "file-as")));
    }
    // The '#' is cut off so that the key equals the creator's id attribute.
    if (Is(n, "meta") && AttributeLocal(n, "property") == "file-as" && AttributeLocal(n, "refines").starts_with('#'))
      refinedFileAs[AttributeLocal(n, "refines").substr(1)] = text;
    if (Is(n, "language") && m.language.empty()) m.language = text;
    if (Is(n, "publisher") && m.publisher.empty()) m.publisher = text;
    if (Is(n, "date") && m.year.empty()) m.year = YearOf(text);
    if (Is(n, "identifier") && !text.empty()) {
      const std::string isbn = IsbnOfIdentifier(text, strcasecmp(AttributeLocal(n, "scheme").c_str(), "isbn") == 0);
      if (!isbn.empty()) {
        m.isbns.push_back(isbn);
      } else {
        m.identifiers.push_back(text);
      }
    }
    if (Is(n, "item")) {
      manifest[AttributeLocal(n, "id")] = AttributeLocal(n, "href");
      // properties is a list of words. The blanks added at both ends make the search match a whole
      // word: "svg cover-image" is found, "my-cover-image" is not.
      if (coverHref.empty() && (" " + AttributeLocal(n, "properties") + " ").find(" cover-image ") != std::string::npos)
        coverHref = AttributeLocal(n, "href");
    }
    // This older form holds a manifest id, not a path, so it is kept apart from coverHref and
    // looked up once the manifest is complete.
    if (Is(n, "meta") && AttributeLocal(n, "name") == "cover" && coverId.empty())
      coverId = AttributeLocal(n, "content");
    // Items marked linear="no" stand outside the main reading order and are left out of the text.
    // A missing attribute reads as empty and counts as linear.
    if (Is(n, "itemref") && strcasecmp(AttributeLocal(n, "linear").c_str(), "no") != 0)
      spineIds.push_back(AttributeLocal(n, "idref"));
  });
  for (std::size_t i = 0; i < m.authors.size(); ++i) {
    // The creator's own file-as attribute goes first; a refining meta only fills the gap.
    if (fileAs[i].empty() && !creatorIds[i].empty()) {
      if (const auto refined = refinedFileAs.find(creatorIds[i]); refined != refinedFileAs.end()) fileAs[i] = refined->second;
    }
    if (fileAs[i].empty()) {
      m.authorParts.clear();  // the parts of every author, or of none
      break;
    }
    // "Family, Given" is split at the first comma. Without a comma, substr with npos takes the
    // whole string as the family name and the given name stays empty.
    const std::size_t comma = fileAs[i].find(',');
    m.authorParts.push_back({CollapseBlanks(fileAs[i].substr(0, comma)),
                             comma == std::string::npos ? std::string() : CollapseBlanks(fileAs[i].substr(comma + 1))});
  }
  // The cover-image property wins over the meta form, which is used only when the manifest marks
  // no picture.
  if (coverHref.empty() && !coverId.empty()) {
    if (const auto item = manifest.find(coverId); item != manifest.end()) coverHref = item->second;
  }
  if (!coverHref.empty()) p.cover = Resolve(packagePath, coverHref);
  // Spine order is reading order and is kept. An id missing from the manifest, or a path that
  // leads out of the archive, is dropped without failing the package.
  for (const std::string& id : spineIds) {
    const auto item = manifest.find(id);
    if (item == manifest.end()) continue;
    const std::string path = Resolve(packagePath, item->second);
    if (!path.empty()) p.spine.push_back(path);
  }
  return p;
}

std::string XhtmlText(std::string_view xhtml) {
  pugi::xml_document doc;
  std::string raw;
  if (!Parse(doc, xhtml)) return MarkupText(xhtml);  // not well-formed: read as HTML is read
  XhtmlBlocks(doc, raw);
  return TextLines(std::move(raw), false);
}

bool EpubIsProtected(std::string_view encryptionXml) {
  pugi::xml_document doc;
  if (!Parse(doc, encryptionXml)) return true;  // what cannot be read cannot be trusted
  bool protectedBook = false;
  ForEachElement(doc, [&](const pugi::xml_node& n) {
    if (!Is(n, "EncryptionMethod")) return;
    const std::string algorithm = AttributeLocal(n, "Algorithm");
    if (algorithm != "http://www.idpf.org/2008/embedding" && algorithm != "http://ns.adobe.com/pdf/enc#RC")
      protectedBook = true;
  });
  return protectedBook;
}

ReflowableRead ReadEpubBook(const std::string& path) {
  ZipArchive zip(path);
  if (!zip.ok()) return {std::nullopt, zip.failure()};
  auto failed = [&](const std::string& why) { return ReflowableRead{std::nullopt, why}; };
  if (const auto encryption = zip.read("META-INF/encryption.xml", kMemberLimit);
      encryption && EpubIsProtected(*encryption))
    return failed(std::string(Tr("защищён DRM (META-INF/encryption.xml)")));
  const auto container = zip.read("META-INF/container.xml", kMemberLimit);
  // zip.failure() tells the two cases apart: empty means the archive has no such member, otherwise
  // it says why reading failed. The package and the chapters below are judged the same way.
  if (!container) return failed(zip.failure().empty() ? std::string(Tr("нет META-INF/container.xml")) : zip.failure());
  const std::string packagePath = EpubPackagePath(*container);
  if (packagePath.empty()) return failed(std::string(Tr("container.xml не называет пакет OPF")));
  const auto opf = zip.read(packagePath, kMemberLimit);
  if (!opf) return failed(zip.failure().empty() ? TrArgs("нет пакета %1", {packagePath}) : zip.failure());
  EpubPackage package = ReadEpubPackage(*opf, packagePath);
  if (!package.failure.empty()) return failed(package.failure);
  // Only the metadata is moved out; package.spine is still intact for the loop below.
  ReflowableBook book = std::move(package.metadata);
  for (const std::string& member : package.spine) {
    const auto xhtml = zip.read(member, kMemberLimit);
    if (!xhtml) {
      if (!zip.failure().empty()) return failed(zip.failure());
      continue;  // a spine item the archive lacks: the rest is still the book
    }
    book.text += XhtmlText(*xhtml);
  }
  return {std::move(book), {}};
}

// Opens the archive anew and follows the same chain as ReadEpubBook up to the package. Whatever
// goes wrong gives nothing, without a message.
std::optional<std::string> EpubCoverImage(const std::string& path) {
  ZipArchive zip(path);
  if (!zip.ok()) return std::nullopt;
  const auto container = zip.read("META-INF/container.xml", kMemberLimit);
  if (!container) return std::nullopt;
  const std::string packagePath = EpubPackagePath(*container);
  const auto opf = packagePath.empty() ? std::nullopt : zip.read(packagePath, kMemberLimit);
  if (!opf) return std::nullopt;
  const EpubPackage package = ReadEpubPackage(*opf, packagePath);
  if (!package.failure.empty() || package.cover.empty()) return std::nullopt;
  return zip.read(package.cover, kMemberLimit);
}

namespace {

std::optional<int> Pages(Engine&, const ToolContext& context, const WorkFolder& work, const std::string& book) {
  return ReflowablePages(ReadEpubBook, context, work, book);
}

constexpr std::string_view kExtensions[] = {".epub"};

}  // namespace

// Filled by position, in the order of BookFormat's fields. The media type is what an EPUB's first
// member, "mimetype", holds uncompressed, so it can be seen in the raw bytes of the file.
const BookFormat kEpubFormat{"epub",       "EPUB",       "*.epub;", kExtensions, "application/epub+zip",
                             std::nullopt, std::nullopt, {},        Pages,       ReflowableTextLayer,
                             nullptr,      true};

}  // namespace ambrel
