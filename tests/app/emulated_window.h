#pragma once
// A fixture for tests of the whole main window against the emulator: the
// emulator started, the HID layer and the device channels pointed at it, the
// skin loaded, and the window created with a fast device watcher. The test's
// thread is the UI thread; WaitFor runs its event loop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QElapsedTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/main_wnd.h"
#include "emulator/emulator.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

namespace korvath::test {

class EmulatedWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    using namespace std::chrono_literals;
    ASSERT_TRUE(emulator.Start()) << emulator.Error();
    // The devices' channels take their roots from the environment; the
    // configuration folder keeps the stored language out of the user's.
    setenv("KORVATH_SYSFS_ROOT", emulator.SysfsRoot().c_str(), 1);
    setenv("KORVATH_DEV_ROOT", emulator.DevRoot().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (emulator.Root() / "config").c_str(), 1);
    // The devices load and save their profiles in the user data folder.
    setenv("XDG_DATA_HOME", (emulator.Root() / "data").c_str(), 1);
    CResourceManager::GetInstance().SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
    ASSERT_TRUE(CResourceManager::GetInstance().LoadResource("res.xml"));
    WatcherOptions options;
    options.pollInterval = 5ms;
    options.settleTime = 200ms;
    options.roots = {emulator.SysfsRoot().string(), emulator.DevRoot().string()};
    window = std::make_unique<CMainWnd>();
    window->SetWatcherOptions(options);
    // Tests of one run share one session bus: each window takes a name of its own.
    dbusNames.service = QString(kDbusServiceName) + ".T" + QString::number(getpid());
    dbusNames.audioRecord = QString(kDbusAudioRecordName) + ".T" + QString::number(getpid());
    window->SetDbusNames(dbusNames);
    ASSERT_TRUE(window->Create(nullptr, "Tarnwell Korvath Q7 Interface", QSize(800, 572)));
    strip = window->GetStrip();
    ASSERT_NE(strip, nullptr);
  }
  void TearDown() override {
    window.reset();
    emulator.Stop();
    unsetenv("KORVATH_SYSFS_ROOT");
    unsetenv("KORVATH_DEV_ROOT");
  }

  // Runs the UI thread until `done` holds (true) or `ms` have passed (false).
  static bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > ms) return false;
      UiDriver::ProcessEvents(5);
    }
    return true;
  }
  // Runs the UI thread for `ms`.
  static void Settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) UiDriver::ProcessEvents(5);
  }

  emu::Emulator emulator;
  DbusNames dbusNames;
  std::unique_ptr<CMainWnd> window;
  DeviceStrip* strip = nullptr;
};

}  // namespace korvath::test
