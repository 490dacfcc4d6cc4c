#include <unistd.h>

#include <clocale>
#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::setlocale(LC_TIME, "");  // log lines carry the time of day in the user's format
  std::vector<std::string> args(argv + 1, argv + argc);
  return ambrel::RunCli(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
