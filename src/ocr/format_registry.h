#pragma once
// The registry of picture formats: which graphic class reads a file, chosen by its extension.
// One registry in the process (FormatRegistry()), filled at start-up with the portable-map
// rows and the JPEG rows; the picture loader (LoadPicture) asks it.
//
// Of the Windows image rows only the JPEG ones have a class here (our JPEG image, which is
// written, never read); bitmaps, icons and metafiles have no reader and are not registered.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/portable_map.h"

namespace ambrel {

enum FormatKind : std::uint8_t { kRaster = 1, kVector = 2 };

// A graphic class: its name and how to make an empty graphic of it (null: it cannot be read).
struct GraphicClass {
  std::string_view name;
  std::unique_ptr<TGraphicExGraphic> (*make)();
};

const GraphicClass& PpmGraphicClass();   // TPPMGraphic
const GraphicClass& JpegImageClass();    // TJPEGImage: written by the JPEG writer, not read

class TFileFormatList {
 public:
  struct TClassEntry {
    const GraphicClass* graphicClass;
    std::string description;
    std::uint32_t count;
  };
  struct TExtensionEntry {
    std::string extension;  // without its dot, compared without regard to case
    std::string description;
    std::uint8_t kinds;
    TClassEntry* classEntry;
  };

  TFileFormatList() = default;
  ~TFileFormatList() { ClearFormats(); }
  TFileFormatList(const TFileFormatList&) = delete;
  TFileFormatList& operator=(const TFileFormatList&) = delete;

  // Throws EInvalidGraphic "Attempt to register <ext> twice." for a registered extension
  // unless `replace`.
  void AddFormat(std::string_view extension, std::string_view classDescription, std::string_view description,
                 std::uint8_t kinds, bool replace, const GraphicClass& graphicClass);
  // An empty extension removes every extension of the class.
  void RemoveFormat(std::string_view extension, const GraphicClass& graphicClass);
  int IndexOfExtension(std::string_view extension) const;
  int IndexOfClass(const GraphicClass& graphicClass) const;
  void ClearFormats();

  // The class that reads files of this extension (without its dot); null when none does.
  const GraphicClass* ClassOfExtension(std::string_view extension) const;
  // What the picture loader lists: each registered extension with its description.
  const std::vector<std::pair<std::string, std::string>>& LoaderFormats() const { return loader_; }

 private:
  void RegisterWithLoader(const TExtensionEntry& entry);
  void UnregisterClassFromLoader(const GraphicClass& graphicClass);
  void DropClassEntry(TClassEntry* entry);

  std::vector<std::unique_ptr<TClassEntry>> classes_;
  std::vector<TExtensionEntry> extensions_;
  std::vector<std::pair<std::string, std::string>> loader_;  // extension, description
};

// The process's registry, filled with the start-up rows on first use.
TFileFormatList& FormatRegistry();

// Loads a picture by the class registered for the file's extension. Throws EInvalidGraphic when
// no class reads that extension, and whatever the reader throws.
std::unique_ptr<TGraphicExGraphic> LoadPicture(const std::string& path);

}  // namespace ambrel
