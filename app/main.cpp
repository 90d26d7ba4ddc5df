// Program entry.
#include "program/program_main.h"

// Hands the arguments to runProgram, whose result becomes the exit code.
int main(int argc, char* argv[]) {
  return varnel::app::program::runProgram(argc, argv);
}
