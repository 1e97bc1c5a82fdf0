#pragma once
// The input reports of an emulated node, read over one connection of its
// socket, for tests of what a product sends on its own.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "emulator/emulator.h"

namespace korvath::emu::test {

class NodeListener {
 public:
  explicit NodeListener(const std::filesystem::path& node) {
    fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, node.c_str(), sizeof addr.sun_path - 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~NodeListener() { close(fd_); }
  NodeListener(const NodeListener&) = delete;
  NodeListener& operator=(const NodeListener&) = delete;
  bool connected() const { return connected_; }

  // The next report whole, or nullopt when none comes within `ms`.
  std::optional<std::vector<uint8_t>> NextReport(int ms = 10000) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return std::nullopt;
    uint8_t report[64];
    const ssize_t got = recv(fd_, report, sizeof report, MSG_DONTWAIT);
    if (got <= 0) return std::nullopt;
    return std::vector<uint8_t>(report, report + got);
  }
  // The code of the next report in the standard companion layout (report 3,
  // code low byte first), or nullopt when none comes or it is another report.
  std::optional<uint16_t> NextCode(int ms = 10000) {
    std::optional<std::vector<uint8_t>> report = NextReport(ms);
    if (!report || report->size() != kCompanionReportSize || (*report)[0] != kCompanionReportId)
      return std::nullopt;
    return static_cast<uint16_t>((*report)[1] | (*report)[2] << 8);
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

}  // namespace korvath::emu::test
