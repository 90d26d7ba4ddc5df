// The program's run: application object, single-copy check, real environment and shell.
#pragma once

#include <functional>

namespace varnel::app::views {
class Shell;
}

namespace varnel::app::program {

// What main() does; `beforeStart` (benchmarks, test probes) sees the shell before it starts.
// Returns the exit code. Main thread.
int runProgram(int argc, char* argv[], const std::function<void(views::Shell&)>& beforeStart = {});

}  // namespace varnel::app::program
