#pragma once
// Keeps the MySQL password out of the settings file in the clear: it is sealed with a random
// key that lives in the user's configuration folder (mode 0600), so the settings file alone
// (copied, backed up, shared with a book collection) does not give the password away.

#include <optional>
#include <string>
#include <string_view>

namespace ambrel {

// The stored form of a secret: "sodium:" and base64 of nonce and sealed bytes; empty for an
// empty secret. Creates the key on first use. Nothing when no key can be had.
std::optional<std::string> ProtectSecret(std::string_view plain);

// The secret behind a stored value. A value not in the stored form is a plain password of an
// older settings file and comes back as it is. Nothing when a sealed value cannot be opened
// (the key is missing or another).
std::optional<std::string> UnprotectSecret(std::string_view stored);

// From now on for the process's life: no core dump (a crash would write the secret in clear to
// disk), and the process cannot be read by others of its user through ptrace. Called when a
// secret is first held; cheap to call again.
void KeepSecretsOutOfCoreDumps();

}  // namespace ambrel
