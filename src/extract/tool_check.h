#pragma once
// Whether the tools a run will call are there and can be run, asked once before the run, so that
// a wrong tool folder is one clear message instead of an error on every book.

#include <string>
#include <string_view>
#include <vector>

namespace ambrel {

// A tool of a tool folder: folder + "/" + name when the folder is set, else the bare name, found
// on PATH.
std::string ToolPath(const std::string& folder, std::string_view name);

// The file that would run for a tool: ToolPath's when the folder is set, else the first PATH
// entry that has it. Empty when there is none that can be run.
std::string FindRunnableTool(const std::string& folder, std::string_view name);

// A program that comes with ours (the OCR worker, the text-layer helper): the one beside the
// running program, else the first on PATH; empty when there is none.
std::string CompanionProgram(std::string_view name);

// Throws FileError naming the first tool that cannot be run and where it was looked for;
// `setting` names the field that holds the folder.
void RequireTools(const std::string& folder, std::string_view setting, const std::vector<std::string_view>& names);

}  // namespace ambrel
