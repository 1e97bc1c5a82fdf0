// The program's command line and its start-up failures, run as a user runs
// it: a separate process.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "support/scratch.h"

namespace korvath {
namespace {

struct ProgramRun {
  int exitCode = -1;
  QByteArray out, err;
};

// `platform`: the Qt platform the program is given ("xcb" without a
// display: a machine with no window system).
ProgramRun RunProgram(const QStringList& args, const QString& dataDir = {},
                      const QString& platform = "offscreen") {
  test::ScratchDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.path().string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((home.path() / "config").string()));
  env.insert("XDG_DATA_HOME", QString::fromStdString((home.path() / "data").string()));
  env.insert("QT_QPA_PLATFORM", platform);
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("KORVATH_TRACE");
  if (!dataDir.isEmpty()) env.insert("KORVATH_DATA_DIR", dataDir);
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(KORVATH_PROGRAM, args);
  ProgramRun run;
  if (!process.waitForStarted(10000) || !process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished(10000);
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

TEST(CommandLine, HelpAndVersionPrintAndEndWithoutAWindow) {
  struct Case {
    QStringList args;
    int exitCode;
    QByteArray expectedOut;  // a line the output holds
  } cases[] = {
      {{"--version"}, 0, "korvath " KORVATH_VERSION "\n"},
      {{"-v"}, 0, "korvath " KORVATH_VERSION "\n"},
      {{"--help"}, 0, "--emulate"},
      {{"--help"}, 0, "--hidden"},
      {{"-h"}, 0, "--version"},
  };
  for (const Case& c : cases) {
    ProgramRun run = RunProgram(c.args);
    const std::string name = c.args.join(' ').toStdString();
    EXPECT_EQ(run.exitCode, c.exitCode) << name << "\n" << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(c.expectedOut)) << name << " printed:\n" << run.out.toStdString();
  }
}

TEST(CommandLine, HelpAndVersionNeedNoWindowSystem) {
  for (const char* option : {"--version", "--help"}) {
    ProgramRun run = RunProgram({option}, {}, "xcb");
    EXPECT_EQ(run.exitCode, 0) << option << "\n" << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("korvath")) << option << " printed:\n" << run.out.toStdString();
  }
}

TEST(CommandLine, AnUnknownOptionIsRefusedWithItsName) {
  ProgramRun run = RunProgram({"--frobnicate"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("frobnicate")) << run.err.toStdString();
}

TEST(CommandLine, WithoutItsSkinTheProgramSaysWhyAndFails) {
  test::ScratchDir empty;  // a data folder with no skin in it
  const QString dir = QString::fromStdString(empty.path().string());
  ProgramRun run = RunProgram({}, dir);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("cannot load the skin")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains((dir + "/skin/res.xml").toUtf8()))
      << "says where it looked: " << run.err.toStdString();
}

}  // namespace
}  // namespace korvath
