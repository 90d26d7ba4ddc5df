// What can sit at a cache target besides a regular file: a FIFO, a socket file, a folder.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace varnel::test {

struct NonRegularFile {
  const char* name;
  std::function<void(const std::filesystem::path&)> plant;
};

inline std::vector<NonRegularFile> non_regular_files() {
  namespace fs = std::filesystem;
  return {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"socket",
       [](const fs::path& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         ASSERT_LT(p.string().size(), sizeof addr.sun_path);
         std::strcpy(addr.sun_path, p.c_str());
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         ::close(fd);
       }},
      {"folder",
       [](const fs::path& p) {
         fs::create_directories(p / "inner");
         std::ofstream(p / "inner" / "x") << "x";
       }},
  };
}

// Ends the wait of whoever opened the FIFO at `path` for reading, so that a test that caught
// such a hang can finish. Does nothing for anything else.
inline void release_fifo_reader(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
}

}  // namespace varnel::test
