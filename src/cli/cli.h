#pragma once
// ambrel-cli: the engine without a window, for servers, scripts and benchmarks.
//   ambrel-cli [--home DIR] [--set Key=Value]... COMMAND [ARGS]

#include <ostream>
#include <string>
#include <vector>

namespace ambrel {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
// A word of the command line that cannot be used: an unknown command or option, a bad value.
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 130;

// Runs one command line (without the program name). Log lines go to `out`, status and errors
// to `err`. `statusIsTerminal` draws status as one refreshed line instead of a line each; with
// `outIsTerminal` too a batch keeps its log in the program folder's "ambrel-cli.log" (unless
// --verbose), so that the terminal shows its live line.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool statusIsTerminal = false,
           bool outIsTerminal = false);

}  // namespace ambrel
