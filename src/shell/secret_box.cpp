/*
 * Seals a string with libsodium's secretbox under a key file and opens it again. Sealing puts
 * nonce, tag and ciphertext into one buffer and writes it as base64 behind a marker; opening
 * undoes these layers in turn and gives nothing at the first that fails. Only sealing may create
 * the key file, opening just reads it.
 */
#include "shell/secret_box.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "shell/program_folder.h"
#include "shell/text_files.h"

namespace ambrel {
namespace {

// Tells sealed values from plain ones; if it changed, values already stored would pass through as
// plain text.
constexpr std::string_view kMarker = "sodium:";

// $XDG_CONFIG_HOME/ambrel/secret.key, by default ~/.config/ambrel/secret.key.
std::string SecretKeyPath() {
  const std::string config = UserFolder("XDG_CONFIG_HOME", ".config");
  return (config.empty() ? std::string("./") : config) + "ambrel/secret.key";
}

// True when the value is in the stored form of ProtectSecret.
bool IsProtectedSecret(std::string_view stored) { return stored.starts_with(kMarker); }

// An already initialised library answers 1, so only a negative result is a failure.
bool InitSodium() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::optional<std::string> ReadKey() {
  std::string key;
  try {
    key = ReadFileBytes(SecretKeyPath());
  } catch (const FileError&) {
    return std::nullopt;
  }
  // secretbox reads exactly this many bytes through a bare pointer, so a file of another size must
  // not get through.
  if (key.size() != crypto_secretbox_KEYBYTES) return std::nullopt;
  return key;
}

std::optional<std::string> ReadOrCreateKey() {
  if (auto key = ReadKey()) return key;
  const std::string path = SecretKeyPath();
  const std::string folder = path.substr(0, path.find_last_of('/'));
  if (MakeFolders(folder) != 0) return std::nullopt;
  std::string key(crypto_secretbox_KEYBYTES, '\0');
  randombytes_buf(key.data(), key.size());
  // O_EXCL keeps an existing key, which may already seal something, from being overwritten.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return ReadKey();  // another process may have made it just now
  const bool ok = write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  close(fd);
  if (!ok) {
    // A short file left here would make O_EXCL fail at every later try, while ReadKey refuses its
    // size.
    unlink(path.c_str());
    return std::nullopt;
  }
  return key;
}

}  // namespace

std::optional<std::string> ProtectSecret(std::string_view plain) {
  if (plain.empty()) return std::string();
  if (!InitSodium()) return std::nullopt;
  const auto key = ReadOrCreateKey();
  if (!key) return std::nullopt;
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = box.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, reinterpret_cast<const unsigned char*>(key->data()));
  // This length counts the closing NUL, which the resize drops: 8 plain bytes make a box of 24 +
  // 16 + 8 = 48, so 65 characters here and 64 after it.
  std::string b64(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  b64.resize(std::char_traits<char>::length(b64.c_str()));
  return std::string(kMarker) + b64;
}

std::optional<std::string> UnprotectSecret(std::string_view stored) {
  if (!IsProtectedSecret(stored)) return std::string(stored);
  if (!InitSodium()) return std::nullopt;
  const std::string_view b64 = stored.substr(kMarker.size());
  if (b64.empty()) return std::nullopt;  // nothing sealed: no box to open
  std::vector<unsigned char> box(b64.size());
  std::size_t len = 0;
  // Without an end pointer, trailing characters that are not base64 fail the call. The length test
  // keeps the subtraction below from wrapping; exactly 40 bytes is a box of an empty text.
  if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  const auto key = ReadKey();
  if (!key) return std::nullopt;
  std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box.data() + crypto_secretbox_NONCEBYTES,
                                 len - crypto_secretbox_NONCEBYTES, box.data(),
                                 reinterpret_cast<const unsigned char*>(key->data())) != 0) {
    return std::nullopt;
  }
  return plain;
}

void KeepSecretsOutOfCoreDumps() {
  static std::once_flag once;
  std::call_once(once, [] {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // The zero limit alone does not stop a dump that the kernel pipes to a handler program; this
    // flag does.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  });
}

}  // namespace ambrel
