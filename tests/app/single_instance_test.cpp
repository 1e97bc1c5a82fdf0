#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

class TwoProcesses : public testing::Test {
 protected:
  QProcessEnvironment Env() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((runtime.path() / "data").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((runtime.path() / "config").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KORVATH_TRACE", "app");
    return env;
  }
  void Start(QProcess& process) const {
    process.setProcessEnvironment(Env());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(KORVATH_PROGRAM, {});
    ASSERT_TRUE(process.waitForStarted(10000));
  }
  // Reads the process's traces until `line` shows up.
  static bool WaitForTrace(QProcess& process, QByteArray& seen, const QByteArray& line, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!seen.contains(line) && clock.elapsed() < ms) {
      process.waitForReadyRead(100);
      seen += process.readAllStandardError();
    }
    return seen.contains(line);
  }
  test::ScratchDir runtime;
};

TEST_F(TwoProcesses, SecondStartBringsTheFirstToTheFrontAndExitsZero) {
  QProcess first;
  Start(first);
  QByteArray firstTraces;
  ASSERT_TRUE(WaitForTrace(first, firstTraces, "windowinit")) << firstTraces.toStdString();

  QProcess second;
  Start(second);
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_FALSE(second.readAllStandardError().contains("windowinit")) << "the second start builds no window";

  // The first received "Gaming device" with lParam 1 and came to the front.
  EXPECT_TRUE(WaitForTrace(first, firstTraces, "Gaming device 0 1")) << firstTraces.toStdString();

  // SIGTERM ends it the orderly way, like the tray menu's exit.
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(20000));
  firstTraces += first.readAllStandardError();
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_TRUE(firstTraces.contains("退出测试")) << firstTraces.toStdString();
}

TEST_F(TwoProcesses, AStaleLockDoesNotBlockStartUp) {
  // A lock file left by a program of this machine that no longer runs, and its socket file.
  runtime.Write("korvath-q7.lock", "999999\nkorvath\n" + QSysInfo::machineHostName().toStdString() + "\n");
  runtime.Write("korvath-q7.socket", "");
  QProcess first;
  Start(first);
  QByteArray traces;
  EXPECT_TRUE(WaitForTrace(first, traces, "windowinit")) << traces.toStdString();
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(20000));
  EXPECT_EQ(first.exitCode(), 0);
}

// A runtime folder that cannot hold the lock (here: a file): both starts
// take the lock in the configuration folder, so the second still finds the
// first and brings it to the front.
TEST_F(TwoProcesses, AnUnusableRuntimeFolderStillAllowsOnlyOneInstance) {
  const std::string file = runtime.Write("not-a-folder", "x").string();
  auto start = [&](QProcess& process, const QString& runtimeDir) {
    QProcessEnvironment env = Env();
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    process.setProcessEnvironment(env);
    process.start(KORVATH_PROGRAM, {});
    ASSERT_TRUE(process.waitForStarted(10000));
  };
  QProcess first;
  start(first, QString::fromStdString(file));
  QByteArray firstTraces;
  ASSERT_TRUE(WaitForTrace(first, firstTraces, "windowinit")) << firstTraces.toStdString();

  struct Case {
    const char* name;
    QString runtimeDir;
  };
  const Case cases[] = {
      {"the same unusable runtime folder", QString::fromStdString(file)},
      {"a runtime folder below a file", QString::fromStdString(file + "/sub")},
      // A usable runtime folder of its own: the data folder's lock still holds.
      {"a usable runtime folder", QString::fromStdString((runtime.path() / "other-runtime").string())},
  };
  std::filesystem::create_directory(runtime.path() / "other-runtime");
  for (const Case& c : cases) {
    QProcess second;
    start(second, c.runtimeDir);
    ASSERT_TRUE(second.waitForFinished(30000)) << c.name;
    EXPECT_EQ(second.exitCode(), 0) << c.name;
    EXPECT_FALSE(second.readAllStandardError().contains("windowinit")) << c.name << ": a second instance ran";
  }
  EXPECT_TRUE(WaitForTrace(first, firstTraces, "Gaming device 0 1")) << firstTraces.toStdString();
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(20000));
  EXPECT_EQ(first.exitCode(), 0);
}

TEST(SingleInstanceFolders, TheLockGoesWhereItCanBeHeld) {
  test::ScratchDir dir;
  test::ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").string());
  test::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
  // The temp folder of this test alone: other programs of the run use the real one.
  std::filesystem::create_directory(dir.path() / "tmp");
  test::ScopedEnv temp("TMPDIR", (dir.path() / "tmp").string());
  const QString configFolder = QString::fromStdString((dir.path() / "config" / "Tarnwell Korvath Q7").string());
  const QString own = PrivateRuntimeFolder(QDir::tempPath(), getuid());
  ASSERT_FALSE(own.isEmpty());
  const std::string file = dir.Write("file", "x").string();
  std::filesystem::create_directory(dir.path() / "runtime");
  struct Case {
    const char* name;
    std::optional<std::string> runtime;
    QString expected;
  };
  const Case cases[] = {
      {"a usable runtime folder", (dir.path() / "runtime").string(),
       QString::fromStdString((dir.path() / "runtime").string())},
      {"no runtime folder", std::nullopt, own},
      {"a relative runtime folder", std::string("relative/run"), own},
      {"a runtime folder that is a file", file, configFolder},
      {"a runtime folder that does not exist", (dir.path() / "missing").string(), configFolder},
  };
  for (const Case& c : cases) {
    test::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", c.runtime);
    SingleInstance first;
    ASSERT_TRUE(first.TryAcquire()) << c.name;
    EXPECT_EQ(first.Folder(), c.expected) << c.name;
    EXPECT_TRUE(QFile::exists(first.LockPath())) << c.name;
    SingleInstance second;
    EXPECT_FALSE(second.TryAcquire()) << c.name << ": two instances on one data folder";
  }
}

TEST(SingleInstanceFolders, APerUserFolderThatIsNotOursIsNotUsed) {
  test::ScratchDir dir;
  const QString temp = QString::fromStdString(dir.path().string());
  const QString own = PrivateRuntimeFolder(temp, getuid());
  ASSERT_FALSE(own.isEmpty());
  EXPECT_EQ(QFileInfo(own).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
  EXPECT_EQ(PrivateRuntimeFolder(temp, getuid()), own) << "found again";
  // Open to others, a symlink to our folder, another user's: refused.
  chmod(own.toLocal8Bit().constData(), 0777);
  EXPECT_TRUE(PrivateRuntimeFolder(temp, getuid()).isEmpty());
  chmod(own.toLocal8Bit().constData(), 0700);
  std::filesystem::create_symlink(own.toStdString(), dir.path() / ("korvath-q7-" + std::to_string(getuid() + 1)));
  EXPECT_TRUE(PrivateRuntimeFolder(temp, getuid() + 1).isEmpty());
  dir.Write("korvath-q7-" + std::to_string(getuid() + 2), "a file");
  EXPECT_TRUE(PrivateRuntimeFolder(temp, getuid() + 2).isEmpty());
}

// Without a runtime folder two users of one machine each run their own
// program: neither's lock stops the other. Needs root to make the second,
// unprivileged user (CI runs as root).
TEST(SingleInstanceFolders, TwoUsersWithoutARuntimeFolderEachRunOne) {
  if (geteuid() != 0) GTEST_SKIP() << "making a second user needs root";
  const std::string user = "korvq7t" + std::to_string(getpid() % 100000);
  if (std::system(("useradd --no-create-home --shell /usr/sbin/nologin " + user + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "useradd is not available here";
  struct Remove {
    std::string user;
    ~Remove() { (void)!std::system(("userdel " + user + " 2>/dev/null").c_str()); }
  } remove{user};
  const passwd* pw = getpwnam(user.c_str());
  ASSERT_NE(pw, nullptr);
  const uid_t uid = pw->pw_uid;
  const gid_t gid = pw->pw_gid;

  test::ScratchDir dir;
  chmod(dir.path().c_str(), 0755);
  const std::filesystem::path home = dir.path() / "home";
  std::filesystem::create_directory(home);
  ASSERT_EQ(chown(home.c_str(), uid, gid), 0);
  test::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", std::nullopt);
  // A temp folder shared by both users (sticky, like /tmp), of this test alone.
  const std::filesystem::path tmp = dir.path() / "tmp";
  std::filesystem::create_directory(tmp);
  chmod(tmp.c_str(), 01777);
  test::ScopedEnv temp("TMPDIR", tmp.string());
  test::ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "root-config").string());
  test::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "root-data").string());
  SingleInstance mine;
  ASSERT_TRUE(mine.TryAcquire());

  // The other user, with the user's own environment. Only the effective user
  // changes, in this process: a forked child of a threaded test process may
  // hang on a lock another thread held at the fork.
  test::ScopedEnv userHome("HOME", home.string());
  test::ScopedEnv userConfig("XDG_CONFIG_HOME", std::nullopt);
  test::ScopedEnv userData("XDG_DATA_HOME", std::nullopt);
  ASSERT_EQ(setegid(gid), 0);
  ASSERT_EQ(seteuid(uid), 0);
  bool theirsAcquired = false;
  bool theirSecondAcquired = true;
  QString theirFolder;
  {
    SingleInstance theirs;
    theirsAcquired = theirs.TryAcquire();
    theirFolder = theirs.Folder();
    SingleInstance theirSecond;
    theirSecondAcquired = theirSecond.TryAcquire();
  }
  const bool back = seteuid(0) == 0 && setegid(0) == 0;
  ASSERT_TRUE(back);
  EXPECT_TRUE(theirsAcquired) << "another user's lock stopped this user's program";
  EXPECT_NE(theirFolder, mine.Folder()) << "two users share one lock folder";
  EXPECT_FALSE(theirSecondAcquired) << "two instances of one user";
  std::error_code ec;
  std::filesystem::remove_all(tmp / ("korvath-q7-" + std::to_string(uid)), ec);
}

TEST(SingleInstance, OnlyOneHolderAndMessagesReachTheListener) {
  test::ScratchDir dir;
  QString folder = QString::fromStdString(dir.path().string());
  SingleInstance first(folder);
  ASSERT_TRUE(first.TryAcquire());
  std::vector<std::pair<uintptr_t, intptr_t>> received;
  ASSERT_TRUE(first.Listen([&](uintptr_t w, intptr_t l) { received.emplace_back(w, l); }));

  SingleInstance second(folder);
  EXPECT_FALSE(second.TryAcquire());
  // The listener runs on this thread's event loop, so the sender runs beside it.
  std::thread sender([&] { EXPECT_TRUE(second.NotifyRunning(0, 1)); });
  QElapsedTimer clock;
  clock.start();
  while (received.empty() && clock.elapsed() < 10000) UiDriver::ProcessEvents(5);
  sender.join();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], (std::pair<uintptr_t, intptr_t>{0, 1}));
}

}  // namespace
}  // namespace korvath
