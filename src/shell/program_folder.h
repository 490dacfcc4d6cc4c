#pragma once
// Where the program keeps "ops.txt", "NameFile.txt", its scripts and the tools' temporary output.

#include <string>
#include <string_view>

namespace ambrel {

// The settings files of a program folder.
inline constexpr std::string_view kSettingsFileName = "ops.txt";
inline constexpr std::string_view kSecondSettingsFileName = "ops2.txt";


// AMBREL_HOME when set; else the executable's folder when it holds an "ops.txt" already, is
// writable and is not the folder of an installed program such as /usr/bin (a portable install);
// else $XDG_DATA_HOME/ambrel/ (by default ~/.local/share/ambrel/), created when missing.
// Always ends with "/". Throws FileError when no such folder can be had.
std::string ResolveProgramFolder();
// The same folder when it is there already, else empty: nothing is created, nothing thrown.
std::string ExistingProgramFolder();

// The path with exactly one trailing "/" (the root stays "/").
std::string WithTrailingSlash(std::string path);
// The path without trailing "/" (the root stays "/").
std::string WithoutTrailingSlash(std::string path);

// A per-user folder of the XDG rules: $<xdgVariable>, else $HOME/<underHome>; with a trailing "/".
// Empty when neither is set.
std::string UserFolder(const char* xdgVariable, const char* underHome);

}  // namespace ambrel
