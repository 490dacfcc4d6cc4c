// The sealed password of a settings file on any bytes: opened, refused or taken as a plain
// password of an older file, never a crash; and a password sealed comes back as it was.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "shell/secret_box.h"

using namespace ambrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Scratch();  // the key lives in the scratch folder, never the user's
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  UnprotectSecret(bytes);
  if (const auto sealed = ProtectSecret(bytes)) {
    const auto opened = UnprotectSecret(*sealed);
    fuzz::Check(opened && *opened == bytes, "a sealed password opens to itself");
  }
  return 0;
}
