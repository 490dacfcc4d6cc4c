#pragma once
// Moving the listed books, each with its satellites, into the folder for found books.

#include <string>
#include <utility>
#include <vector>

#include "shell/messages.h"

namespace ambrel {

class Engine;

// A new full path longer than this many characters is refused.
inline constexpr std::size_t kMaxMovedPathLength = 245;

// Moves the book and every satellite it has; every satellite is tried even after a failure.
// True only when all of them moved; `firstError` gets the errno of the first that did not (0).
[[nodiscard]] bool MoveBookWithSatellites(const std::string& oldPath, const std::string& newPath,
                                          int* firstError = nullptr);

// Moves every listed book into `targetFolder` (as typed, without a trailing "/") under its path
// beneath the book folder, making the folders it needs there. False when the folder is missing,
// any book failed (its reason in the line after its name) or anything was thrown on the way.
// `moved`, when given, gets each book that moved: its old path, then its new one.
bool MoveFoundBooks(Engine& engine, const std::string& targetFolder,
                    std::vector<std::pair<std::string, std::string>>* moved = nullptr);

inline constexpr std::string_view kMoveFailedMessage = TrLater("Произошла ошибка при переносе файлов! Смотри лог!");

}  // namespace ambrel
