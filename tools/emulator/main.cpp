// korvath-emu: runs the device emulator on its own, with a command prompt on
// standard input. Point the program at it with the two variables it prints.
// "quit", SIGINT or SIGTERM end it; at the end of input it keeps serving.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "emulator/emulator.h"
#include "emulator/prompt.h"

namespace {

// The self-pipe that carries signals into the poll loop: the handler writes to end 1 and the loop
// watches end 0. Both ends are -1 until pipe() succeeds, which is done before any handler is
// installed.
int g_signalPipe[2] = {-1, -1};

// Only calls write(), which a signal handler may call. The result is dropped, because a byte
// already waiting in the pipe wakes the loop just the same.
void OnSignal(int) {
  char c = 1;
  [[maybe_unused]] auto n = write(g_signalPipe[1], &c, 1);
}

constexpr const char* kUsage =
    "usage: korvath-emu [--root DIR] [--log FILE] [--latency MS] [--companion LAYOUT] [products...]\n"
    "products: mouse mouse-receiver keyboard keyboard-receiver pad headset\n"
    "layouts: standard (report 3, the default) shifted (report 7, code at bit 12)\n";

// Exit status 2 marks a bad command line. The usage goes to standard error here, while --help
// prints it to standard output and exits 0.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korvath::emu;
  Options options;
  std::vector<Product> products;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::printf(
          "Emulates the devices under DIR and prints KORVATH_SYSFS_ROOT and KORVATH_DEV_ROOT\n"
          "for the program; --companion sets where every product's companion report carries\n"
          "its code. Type help at its prompt for the commands, among them the devices' own\n"
          "buttons: press, changed, profile, stage (mouse); kb-profile, kb-effect, kb-changed\n"
          "(keyboard).\n");
      return 0;
    }
    if (arg == "--version") {
      std::printf("korvath-emu %s\n", KORVATH_VERSION);
      return 0;
    }
    // An option takes the next argument as its value only when one exists. An option given last
    // falls through to ProductFromName, fails and ends in Usage.
    if ((arg == "--root" || arg == "--log" || arg == "--latency" || arg == "--companion") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "--root") options.root = value;
      if (arg == "--log") options.logFile = value;
      // atoi yields 0 for text that is not a number, so such a value sets no reply delay.
      if (arg == "--latency") options.replyLatency = std::chrono::milliseconds(std::atoi(value.c_str()));
      if (arg == "--companion") {
        std::optional<CompanionLayout> layout = CompanionLayoutFromName(value);
        if (!layout) return Usage();
        options.companionLayout = *layout;
      }
    } else if (auto product = ProductFromName(arg)) {
      products.push_back(*product);
    } else {
      return Usage();
    }
  }
  if (pipe(g_signalPipe) != 0) return 1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // With SIGPIPE ignored, a write to a peer that has gone away fails with EPIPE instead of ending
  // the process.
  signal(SIGPIPE, SIG_IGN);

  Emulator emulator;
  if (!emulator.Start(options)) {
    std::fprintf(stderr, "korvath-emu: %s\n", emulator.Error().c_str());
    return 1;
  }
  for (Product product : products)
    if (!emulator.Plug(product)) std::fprintf(stderr, "korvath-emu: cannot plug %s\n", ProductName(product));
  std::printf("KORVATH_SYSFS_ROOT=%s\nKORVATH_DEV_ROOT=%s\n", emulator.SysfsRoot().c_str(),
              emulator.DevRoot().c_str());
  std::printf("type help for the commands\n> ");
  std::fflush(stdout);

  std::string pending;
  bool quit = false;
  bool input = true;
  while (!quit) {
    // Without input (run in the background) it serves until a signal ends it.
    pollfd fds[2] = {{input ? STDIN_FILENO : -1, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
    // poll skips an entry with a negative descriptor, so after end of input only the signal pipe
    // is watched. EINTR, as when a signal interrupts the wait, just polls again.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A pending signal ends the loop before any input from the same wakeup is read.
    if (fds[1].revents) break;
    if (!fds[0].revents) continue;
    char chunk[512];
    ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
      input = false;
      std::printf("\nend of input: serving until SIGINT or SIGTERM\n");
      std::fflush(stdout);
      continue;
    }
    pending.append(chunk, static_cast<size_t>(got));
    // Only whole lines run: a partial line waits in pending for its newline, and after quit the
    // rest of the chunk is left unread.
    for (size_t end; !quit && (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      PromptResult result = ExecuteCommand(emulator, line);
      if (!result.reply.empty()) std::printf("%s%s\n", result.ok ? "" : "error: ", result.reply.c_str());
      quit = result.quit;
      if (!quit) std::printf("> ");
      std::fflush(stdout);
    }
  }
  emulator.Stop();
  return 0;
}
