// Time of one 64-byte request/reply against the emulator with zero latency:
// the bare link (a connected socket, send and receive) and the same through
// CommandChannel::Exchange and a whole one-report command. Our overhead is
// the difference between them.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "device_link/command_channel.h"
#include "emulator/emulator.h"

namespace korvath {
namespace {

// Starts the emulator with a mouse plugged in, enumerates its collections and keeps the last path
// containing that substring, then splits it to get the socket node the benchmarks connect to.
struct Setup {
  emu::Emulator emulator;
  hid::Roots roots;
  std::string path;
  std::string node;
  Setup() {
    if (!emulator.Start() || !emulator.Plug(emu::Product::kMouse)) std::abort();
    roots = {emulator.SysfsRoot().string(), emulator.DevRoot().string()};
    hid::Enumerator e(roots);
    std::vector<std::string> paths;
    e.Enumerate(&paths);
    for (const auto& p : paths)
      if (p.find("pid_221c&mi_01&col04#") != std::string::npos) path = p;
    std::string instance;
    hid::SplitCollectionPath(path, &instance, &node);
  }
};

// A function-local static, so the emulator starts once, on first use, and all three benchmarks
// share it.
Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_BareLink(benchmark::State& state) {
  Setup& s = Shared();
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, s.node.c_str(), s.node.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  uint8_t frame[64];
  BuildFrame(frame, kCmdBeginWrite, 0, 0, nullptr);
  uint8_t reply[64];
  for (auto _ : state) {
    ::send(fd, frame, 64, MSG_NOSIGNAL);
    // Replies whose first byte is not 4 are read and thrown away; a failed or closed receive
    // aborts the run.
    do {
      if (::recv(fd, reply, 64, 0) <= 0) std::abort();
    } while (reply[0] != 4);
    benchmark::DoNotOptimize(reply);
  }
  ::close(fd);
}
// Wall time rather than CPU time, since most of each round is spent waiting on the socket.
BENCHMARK(BM_BareLink)->UseRealTime();

void BM_Exchange(benchmark::State& state) {
  Setup& s = Shared();
  CommandChannel channel(s.roots);
  if (!channel.cable.OpenCollection(s.path, true, true, true, false)) std::abort();
  // Connected and mode are set by hand here, before any Exchange.
  channel.connected = 1;
  channel.SetMode(1);
  uint8_t frame[64];
  BuildFrame(frame, kCmdBeginWrite, 0, 0, nullptr);
  uint8_t reply[64];
  for (auto _ : state) {
    if (channel.Exchange(frame, 64, reply, 64) != 1) std::abort();
  }
}
BENCHMARK(BM_Exchange)->UseRealTime();

void BM_OneReportCommand(benchmark::State& state) {
  Setup& s = Shared();
  CommandChannel channel(s.roots);
  if (!channel.cable.OpenCollection(s.path, true, true, true, false)) std::abort();
  channel.connected = 1;
  channel.SetMode(1);
  uint8_t block[56];
  for (auto _ : state) {
    // One whole command per round; any result other than 1 aborts the run.
    if (channel.ReadBlock(block, 6, 0) != 1) std::abort();
  }
}
BENCHMARK(BM_OneReportCommand)->UseRealTime();

}  // namespace
}  // namespace korvath

BENCHMARK_MAIN();
