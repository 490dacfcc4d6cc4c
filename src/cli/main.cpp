#include <unistd.h>

#include <clocale>
#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv) {
  // Log lines carry the time of day in the user's format. Before any thread starts.
  std::setlocale(LC_TIME, "");  // NOLINT(concurrency-mt-unsafe)
  std::vector<std::string> args(argv + 1, argv + argc);
  return ambrel::RunCli(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0, isatty(STDOUT_FILENO) != 0);
}
