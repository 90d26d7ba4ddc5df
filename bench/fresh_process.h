// Runs this benchmark program again, as a fresh process, for one measurement that must not see
// what earlier ones left behind (a grown heap, a warm connection pool, loaded trust stores).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace varnel::bench {

// Starts /proc/self/exe with `arguments` (argv[0] first) and returns the number the child prints
// on its standard output; negative when it could not start, failed or printed nothing.
inline double numberFromFreshProcess(const std::vector<std::string>& arguments) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string printed;
  std::array<char, 256> buffer{};
  for (ssize_t n; (n = ::read(out[0], buffer.data(), buffer.size())) > 0;)
    printed.append(buffer.data(), std::size_t(n));
  ::close(out[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || printed.empty()) return -1;
  try {
    return std::stod(printed);
  } catch (...) {
    return -1;
  }
}

}  // namespace varnel::bench
