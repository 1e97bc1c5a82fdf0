// korvath-emu as a program: arguments, the prompt on standard input, and a
// clean end by "quit" or by SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/scratch.h"

// Runs the built korvath-emu program as a child process and checks it from outside. Prompt lines
// go to its standard input through popen, and the exit status comes back from pclose, system or
// waitpid. The checks cover the text it prints and the JSON lines of its --log file. Sessions end
// with quit, so a zero exit together with a removed sys tree under --root shows a normal end,
// while bad arguments are expected to give status 2. The last test uses posix_spawn instead and
// keeps the input open so that only SIGTERM ends the program; environ is declared for that call.
extern char** environ;

namespace korvath {
namespace {
namespace fs = std::filesystem;

// Every program of the build lands in bin/, this test included.
fs::path Program() { return fs::read_symlink("/proc/self/exe").parent_path() / "korvath-emu"; }

TEST(EmulatorProgram, PromptSessionFromStandardInput) {
  test::ScratchDir scratch;
  const fs::path root = scratch.path() / "r";
  const fs::path out = scratch.path() / "out.txt";
  // The shell sends both output streams to one file, and popen in write mode feeds the lines below
  // to the program's standard input.
  const std::string command = Program().string() + " --root " + root.string() +
                              " mouse headset >" + out.string() + " 2>&1";
  FILE* prompt = popen(command.c_str(), "w");
  ASSERT_NE(prompt, nullptr);
  std::fputs("plug pad\nstatus\nplug nothing\nquit\n", prompt);
  // pclose closes the input, waits for the program and returns its wait status.
  int status = pclose(prompt);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string text = test::ReadFile(out);
  // The program prints where it put its sysfs and dev trees, both of which sit under --root.
  EXPECT_NE(text.find("KORVATH_SYSFS_ROOT=" + (root / "sys").string() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("KORVATH_DEV_ROOT=" + (root / "dev").string() + "\n"), std::string::npos);
  // The mouse and headset named on the command line took the lower node numbers, with hidraw2
  // being the headset's, so the pad plugged at the prompt gets the next two. Its reply follows the
  // "> " marker.
  EXPECT_NE(text.find("> hidraw3 hidraw4\n"), std::string::npos) << text;  // the pad's nodes
  EXPECT_NE(text.find("headset unit 0: hidraw2 "), std::string::npos) << text;
  // An unknown product is reported on the output but does not end the session, and quit still
  // gives status 0.
  EXPECT_NE(text.find("error: unknown product nothing"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(root / "sys"));  // cleaned up on the way out
}

TEST(EmulatorProgram, KeyboardKeysFromThePrompt) {
  test::ScratchDir scratch;
  const fs::path root = scratch.path() / "r";
  const fs::path out = scratch.path() / "out.txt";
  const fs::path log = scratch.path() / "emu.log";
  const std::string command = Program().string() + " --root " + root.string() + " --log " + log.string() +
                              " keyboard >" + out.string() + " 2>&1";
  FILE* prompt = popen(command.c_str(), "w");
  ASSERT_NE(prompt, nullptr);
  // Two of these lines are refused: kb-profile 16, which is out of range, and kb-changed after the
  // keyboard has been unplugged.
  std::fputs("kb-profile 2\nkb-effect 9\nkb-changed\nkb-profile 16\nunplug keyboard\nkb-changed\nquit\n",
             prompt);
  int status = pclose(prompt);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string text = test::ReadFile(out);
  const std::string refused = "error: the keyboard is not heard or the number is out of range";
  const size_t first = text.find(refused);
  ASSERT_NE(first, std::string::npos) << text;
  // Both refusals print the same message, so the second one is searched for from just past the
  // first.
  EXPECT_NE(text.find(refused, first + 1), std::string::npos) << "profile 16 and the unplugged keyboard\n"
                                                              << text;
  const std::string events = test::ReadFile(log);
  struct Expected {
    const char* name;
    const char* text;
  } expected[] = {
      {"profile key", "\"event\":\"keyboard-profile\",\"unit\":0,\"profile\":2"},
      {"its code 0x1002", "\"len\":3,\"data\":\"030210\""},
      {"effect key", "\"event\":\"keyboard-effect\",\"unit\":0,\"effect\":9"},
      {"read-back code 0x0401", "\"len\":3,\"data\":\"030104\""},
  };
  for (const Expected& e : expected)
    EXPECT_NE(events.find(e.text), std::string::npos) << e.name << "\n" << events;
  // A refused key writes no event to the log.
  EXPECT_EQ(events.find("\"profile\":16"), std::string::npos) << events;
}

TEST(EmulatorProgram, CompanionLayoutSwitch) {
  test::ScratchDir scratch;
  const fs::path root = scratch.path() / "r";
  const fs::path log = scratch.path() / "emu.log";
  const std::string command = Program().string() + " --root " + root.string() + " --log " + log.string() +
                              " --companion shifted keyboard mouse >/dev/null 2>&1";
  FILE* prompt = popen(command.c_str(), "w");
  ASSERT_NE(prompt, nullptr);
  // The mouse, replugged, gets the standard layout of its own; the keyboard keeps the switch's.
  std::fputs("kb-profile 2\nunplug mouse\ncompanion mouse standard\nplug mouse\nnotify mouse 0x0401\nquit\n",
             prompt);
  int status = pclose(prompt);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string events = test::ReadFile(log);
  // Code 0x1002 in report 7 after the first report's leading byte 1: data
  // bits 12-27, constant bits as ones.
  EXPECT_NE(events.find("\"product\":\"keyboard\",\"unit\":0,\"node\":\"hidraw1\",\"iface\":1,\"len\":5,"
                        "\"data\":\"07012f00f1\""),
            std::string::npos)
      << events;
  // The mouse, replugged after being given the standard layout, sends 0x0401 as the three-byte
  // report 030104, low byte first.
  EXPECT_NE(events.find("\"product\":\"mouse\",\"unit\":0,\"node\":\"hidraw3\",\"iface\":1,\"len\":3,"
                        "\"data\":\"030104\""),
            std::string::npos)
      << events;

  const std::string bad =
      Program().string() + " --root " + root.string() + " --companion sideways >/dev/null 2>&1";
  // An unknown layout name counts as a bad argument and gets the same status 2 as an unknown
  // product.
  status = std::system(bad.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST(EmulatorProgram, BadArgumentsAndSigterm) {
  // An unknown product on the command line must end the program with status 2.
  const std::string bad = Program().string() + " --root /tmp/x trackball >/dev/null 2>&1";
  int status = std::system(bad.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);

  // Started in the background with its input left open, it serves until SIGTERM.
  test::ScratchDir scratch;
  const fs::path root = scratch.path() / "r";
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads the pipe's read end as standard input and drops its copy of the write end. The
  // parent keeps that write end open until after waitpid, so the input never reaches end of file
  // while the program runs.
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string program = Program().string(), rootText = root.string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--root"),
                  const_cast<char*>(rootText.c_str()), const_cast<char*>("keyboard"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  const fs::path node = root / "sys/class/hidraw/hidraw1";
  // hidraw1 appearing as a symlink in the sysfs tree is the sign that the keyboard is plugged. The
  // loop polls every 10 ms for up to 5 s.
  for (int i = 0; i < 500 && !fs::is_symlink(node); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::is_symlink(node));
  // SIGTERM must lead to a normal exit with status 0 rather than death by the signal, and the sys
  // tree must be gone afterwards.
  kill(pid, SIGTERM);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(input[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(root / "sys"));
}

}  // namespace
}  // namespace korvath
