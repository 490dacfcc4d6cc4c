/*
 * Maps file extensions to graphic classes and opens a picture by the extension of its path.
 * Extension rows point to shared class entries, whose count is the number of rows pointing at
 * them; an entry goes when its count reaches zero. The loader list repeats each extension with the
 * description to show for it, so adding and removing formats must change both. The process-wide
 * registry is filled with the start-up rows on first use, and LoadPicture looks the class up
 * there, makes a graphic and lets it load the file.
 */
#include "ocr/format_registry.h"

#include <strings.h>

#include <algorithm>

namespace ambrel {
namespace {

bool SameExtension(std::string_view a, std::string_view b) {
  // The sizes are compared first because strncasecmp stops after a.size() characters: "jpe" would
  // otherwise match "jpeg". The length limit is needed as a string_view need not end in a null.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::unique_ptr<TGraphicExGraphic> MakePpm() { return std::make_unique<TPPMGraphic>(); }

void FillStartUpRows(TFileFormatList& list) {
  // An empty class description leaves the one already set, so the first row of a class names it.
  // These rows give the jpeg class a count of 4 and the ppm class 3.
  const GraphicClass& jpeg = JpegImageClass();
  const GraphicClass& ppm = PpmGraphicClass();
  list.AddFormat("jfif", "JPG images", "JFIF images", kRaster, false, jpeg);
  list.AddFormat("jpg", "", "JPG images", kRaster, false, jpeg);
  list.AddFormat("jpe", "", "JPE images", kRaster, false, jpeg);
  list.AddFormat("jpeg", "", "JPEG images", kRaster, false, jpeg);
  list.AddFormat("ppm", "Portable map images", "Portable pixel map images", kRaster, false, ppm);
  list.AddFormat("pgm", "", "Portable gray map images", kRaster, false, ppm);
  list.AddFormat("pbm", "", "Portable bitmap images", kRaster, false, ppm);
}

}  // namespace

const GraphicClass& PpmGraphicClass() {
  static const GraphicClass c{"TPPMGraphic", &MakePpm};
  return c;
}

const GraphicClass& JpegImageClass() {
  // With no maker the extensions are registered, but LoadPicture refuses them just as it refuses
  // unknown ones.
  static const GraphicClass c{"TJPEGImage", nullptr};
  return c;
}

int TFileFormatList::IndexOfExtension(std::string_view extension) const {
  if (extension.empty()) return -1;
  for (std::size_t i = 0; i < extensions_.size(); ++i) {
    if (SameExtension(extensions_[i].extension, extension)) return static_cast<int>(i);
  }
  return -1;
}

int TFileFormatList::IndexOfClass(const GraphicClass& graphicClass) const {
  for (std::size_t i = 0; i < classes_.size(); ++i) {
    // Classes are told apart by address, so callers must pass the same static object each time,
    // not a copy.
    if (classes_[i]->graphicClass == &graphicClass) return static_cast<int>(i);
  }
  return -1;
}

void TFileFormatList::RegisterWithLoader(const TExtensionEntry& entry) {
  const std::string description = entry.description.empty() ? entry.classEntry->description : entry.description;
  for (auto& [extension, text] : loader_) {
    // An extension already listed keeps its place and gets the new text, so it never has two rows.
    if (SameExtension(extension, entry.extension)) {
      text = description;
      return;
    }
  }
  loader_.emplace_back(entry.extension, description);
}

void TFileFormatList::UnregisterClassFromLoader(const GraphicClass& graphicClass) {
  std::erase_if(loader_, [&](const auto& row) {
    // The class is found through the extension rows, so this must run before those rows are
    // erased.
    const int at = IndexOfExtension(row.first);
    return at >= 0 && extensions_[static_cast<std::size_t>(at)].classEntry->graphicClass == &graphicClass;
  });
}

void TFileFormatList::DropClassEntry(TClassEntry* entry) {
  std::erase_if(classes_, [&](const auto& c) { return c.get() == entry; });
}

void TFileFormatList::AddFormat(std::string_view extension, std::string_view classDescription,
                                std::string_view description, std::uint8_t kinds, bool replace,
                                const GraphicClass& graphicClass) {
  if (extension.empty()) return;
  auto classEntryOf = [&]() -> TClassEntry* {
    const int at = IndexOfClass(graphicClass);
    TClassEntry* entry = at >= 0 ? classes_[static_cast<std::size_t>(at)].get() : nullptr;
    if (!entry) {
      // Held by pointer, so that the entries the extension rows point to stay put when the vector
      // grows.
      classes_.push_back(std::make_unique<TClassEntry>(TClassEntry{&graphicClass, {}, 0}));
      entry = classes_.back().get();
    }
    if (!classDescription.empty()) entry->description = std::string(classDescription);
    return entry;
  };
  const int at = IndexOfExtension(extension);
  if (at < 0) {
    TClassEntry* entry = classEntryOf();
    ++entry->count;
    extensions_.push_back({std::string(extension), std::string(description), kinds, entry});
    RegisterWithLoader(extensions_.back());
    return;
  }
  // Thrown before classEntryOf runs, so a refused duplicate leaves no class entry with a count of
  // zero.
  if (!replace) throw EInvalidGraphic("Attempt to register " + std::string(extension) + " twice.");
  TExtensionEntry& existing = extensions_[static_cast<std::size_t>(at)];
  if (existing.classEntry->graphicClass != &graphicClass) {
    TClassEntry* old = existing.classEntry;
    TClassEntry* entry = classEntryOf();
    ++entry->count;
    existing.classEntry = entry;
    // The row already points to its new class here, so dropping the old entry leaves nothing
    // pointing to it.
    if (--old->count == 0) DropClassEntry(old);
  }
  RegisterWithLoader(existing);
}

void TFileFormatList::RemoveFormat(std::string_view extension, const GraphicClass& graphicClass) {
  // When an extension is given, graphicClass is ignored; an empty extension removes every row of
  // that class.
  if (!extension.empty()) {
    const int at = IndexOfExtension(extension);
    if (at < 0) return;
    TExtensionEntry& entry = extensions_[static_cast<std::size_t>(at)];
    TClassEntry* classEntry = entry.classEntry;
    std::erase_if(loader_, [&](const auto& row) { return SameExtension(row.first, entry.extension); });
    if (--classEntry->count == 0) {
      UnregisterClassFromLoader(*classEntry->graphicClass);
      DropClassEntry(classEntry);
    }
    extensions_.erase(extensions_.begin() + at);
    return;
  }
  const int classAt = IndexOfClass(graphicClass);
  if (classAt < 0) return;
  TClassEntry* classEntry = classes_[static_cast<std::size_t>(classAt)].get();
  UnregisterClassFromLoader(graphicClass);
  // Goes backwards so that an erase does not shift rows still to be visited. Removing the ppm
  // class from the start-up rows erases indexes 6, 5 and 4, then stops as the count is zero.
  for (std::size_t i = extensions_.size(); i-- > 0 && classEntry->count > 0;) {
    if (extensions_[i].classEntry != classEntry) continue;
    extensions_.erase(extensions_.begin() + static_cast<std::ptrdiff_t>(i));
    --classEntry->count;
  }
  DropClassEntry(classEntry);
}

void TFileFormatList::ClearFormats() {
  loader_.clear();
  extensions_.clear();
  classes_.clear();
}

const GraphicClass* TFileFormatList::ClassOfExtension(std::string_view extension) const {
  const int at = IndexOfExtension(extension);
  return at < 0 ? nullptr : extensions_[static_cast<std::size_t>(at)].classEntry->graphicClass;
}

TFileFormatList& FormatRegistry() {
  static TFileFormatList* registry = [] {
    auto* list = new TFileFormatList;  // lives to the end of the process
    FillStartUpRows(*list);
    return list;
  }();
  return *registry;
}

std::unique_ptr<TGraphicExGraphic> LoadPicture(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  const std::string_view extension =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string_view()
                                                                              : std::string_view(path).substr(dot + 1);
  const GraphicClass* graphicClass = FormatRegistry().ClassOfExtension(extension);
  if (!graphicClass || !graphicClass->make)
    throw EInvalidGraphic("Cannot load image. Unknown picture file extension (." + std::string(extension) + ").");
  auto graphic = graphicClass->make();
  graphic->LoadFromFile(path);
  return graphic;
}

}  // namespace ambrel
