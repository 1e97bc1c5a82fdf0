// The program's command line and its start-up failures, run as a user runs
// it: a separate process.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include "support/scratch.h"

namespace korvath {
namespace {

// exitCode stays -1 when the program did not start or finish in time, is -2 when it did not end
// normally, and is otherwise its own exit code.
struct ProgramRun {
  int exitCode = -1;
  QByteArray out, err;
};

// `platform`: the Qt platform the program is given ("xcb" without a
// display: a machine with no window system).
ProgramRun RunProgram(const QStringList& args, const QString& dataDir = {},
                      const QString& platform = "offscreen") {
  // Each run gets its own scratch folder as runtime, config and data home, so runs share no
  // settings and leave the user's own alone.
  test::ScratchDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.path().string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((home.path() / "config").string()));
  env.insert("XDG_DATA_HOME", QString::fromStdString((home.path() / "data").string()));
  env.insert("QT_QPA_PLATFORM", platform);
  // With no DISPLAY or WAYLAND_DISPLAY the program cannot reach a real window system; given "xcb"
  // this makes a machine with none.
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  // Removed so a value set in the test's own environment does not reach the program.
  env.remove("KORVATH_TRACE");
  if (!dataDir.isEmpty()) env.insert("KORVATH_DATA_DIR", dataDir);
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(KORVATH_PROGRAM, args);
  ProgramRun run;
  // Up to 10 s to start and 30 s to finish; on a timeout the process is killed and waited for so
  // it does not outlive the test, and the run keeps exitCode -1.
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
  // The case passes when the exit code matches and standard output holds the expected text;
  // standard error is shown on failure.
  for (const Case& c : cases) {
    ProgramRun run = RunProgram(c.args);
    const std::string name = c.args.join(' ').toStdString();
    EXPECT_EQ(run.exitCode, c.exitCode) << name << "\n" << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(c.expectedOut)) << name << " printed:\n" << run.out.toStdString();
  }
}

TEST(CommandLine, HelpAndVersionNeedNoWindowSystem) {
  for (const char* option : {"--version", "--help"}) {
    // Qt's xcb platform cannot open without a display, so a zero exit here shows these options end
    // before any window system is needed.
    ProgramRun run = RunProgram({option}, {}, "xcb");
    EXPECT_EQ(run.exitCode, 0) << option << "\n" << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("korvath")) << option << " printed:\n" << run.out.toStdString();
  }
}

TEST(CommandLine, AnUnknownOptionIsRefusedWithItsName) {
  // An unknown option must end with exit code 1 and its name on standard error.
  ProgramRun run = RunProgram({"--frobnicate"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("frobnicate")) << run.err.toStdString();
}

TEST(CommandLine, WithoutItsSkinTheProgramSaysWhyAndFails) {
  // An empty data folder has no skin/res.xml; the program must fail with exit code 1 and name the
  // path it tried.
  test::ScratchDir empty;  // a data folder with no skin in it
  const QString dir = QString::fromStdString(empty.path().string());
  ProgramRun run = RunProgram({}, dir);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("cannot load the skin")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains((dir + "/skin/res.xml").toUtf8()))
      << "says where it looked: " << run.err.toStdString();
}

// On a first start the program stores a language id in settings.json; each case gives the locale
// variables and the id that must be stored.
TEST(FirstStart, TakesTheLanguageOfTheSystem) {
  struct Case {
    const char* lang;
    const char* language;  // what LANGUAGE is set to ("" for unset)
    const char* storedId;
  } cases[] = {
      {"zh_CN.UTF-8", "", "2052"},
      {"de_DE.UTF-8", "", "1033"},      // no German texts: English
      {"C.UTF-8", "zh_CN:en", "2052"},  // the GNU preference list
  };
  for (const Case& c : cases) {
    test::ScratchDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.path().string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((home.path() / "config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((home.path() / "data").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they are removed for LANG and LANGUAGE
    // to decide.
    env.remove("LC_ALL");
    env.remove("LC_MESSAGES");
    env.insert("LANG", c.lang);
    if (*c.language)
      env.insert("LANGUAGE", c.language);
    else
      env.remove("LANGUAGE");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(KORVATH_PROGRAM, {"--hidden"});
    ASSERT_TRUE(process.waitForStarted(10000)) << c.lang;
    const std::filesystem::path settings = home.path() / "config" / "Tarnwell Korvath Q7" / "settings.json";
    QElapsedTimer clock;
    clock.start();
    std::string text;
    // Polls for up to 20 s until settings.json holds "LANGUAGE"; waitForFinished(50) acts as a 50
    // ms pause that ends early if the program exits.
    while (clock.elapsed() < 20000 && text.find("LANGUAGE") == std::string::npos) {
      process.waitForFinished(50);
      if (std::filesystem::exists(settings)) text = test::ReadFile(settings);
    }
    // The program keeps running after writing its settings, so the test stops it and expects it to
    // end within 20 s.
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(20000)) << c.lang;
    // The match needs the exact form `"LANGUAGE" : <id>`, spaces around the colon included.
    EXPECT_NE(text.find(std::string("\"LANGUAGE\" : ") + c.storedId), std::string::npos)
        << c.lang << " " << c.language << ": " << text;
  }
}

}  // namespace
}  // namespace korvath
