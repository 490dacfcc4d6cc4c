// The settings file: any bytes restore without harm, and what is restored is written and
// restored again to the same values.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "shell/settings.h"
#include "shell/text_files.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Scratch();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The same bytes as either settings file.
  for (const SettingFile file : {SettingFile::Main, SettingFile::Second}) {
    Settings settings("/prog/");
    settings.restoreFromLines(SplitTextLines(DecodeTextFile(bytes)), file);
    const std::vector<std::string> lines = settings.fileLines(file);
    Settings again("/prog/");
    again.restoreFromLines(
        SplitTextLines(DecodeTextFile(EncodeTextFile(JoinTextLines(lines), TextFileForm::Cp1251OrUtf8Bom))), file);
    for (const SettingDef& def : SettingsTable()) {
      if (def.file != file || def.control == "edtPassword") continue;  // the password is sealed anew each time
      fuzz::Check(settings.valueText(def) == again.valueText(def), "settings survive a save and a restore");
    }
  }
  return 0;
}
