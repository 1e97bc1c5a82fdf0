#pragma once
// A fixture for tests of the whole main window against the emulator: the
// emulator started, the HID layer and the device channels pointed at it, the
// skin loaded, and the window created with a fast device watcher. The test's
// thread is the UI thread; WaitFor runs its event loop.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "app/device_option.h"
#include "app/main_wnd.h"
#include "devices/pages/device_page.h"
#include "emulator/emulator.h"
#include "profiles/json_store.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

namespace korvath::test {

class EmulatedWindowTest : public testing::Test {
 protected:
  void SetUp() override {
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
    OpenWindow();
  }
  // Creates the main window (again, after window.reset(): the program
  // started anew on the same user folders and devices).
  void OpenWindow() {
    using namespace std::chrono_literals;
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

  // Makes `device` the selected one, as a click on its strip entry does.
  void SelectDevice(CMorvanixUSBDevice* device) {
    auto* entry = dynamic_cast<CDeviceOptionUI*>(device->GetOptionEntry());
    ASSERT_NE(entry, nullptr);
    if (strip->SelectedDevice() != device) {
      ASSERT_TRUE(UiDriver(window.get(), entry).Click("device_select"));
    }
    ASSERT_TRUE(WaitFor([&] { return strip->SelectedDevice() == device; }));
  }

  emu::Emulator emulator;
  DbusNames dbusNames;
  std::unique_ptr<CMainWnd> window;
  DeviceStrip* strip = nullptr;
};

// The shipped effect-code list of a panel-kind row, read with jsoncpp here.
inline std::vector<int> ShippedEffectCodes(int row) {
  std::ifstream in(DefaultDataDir() / "default_light.json");
  Json::Value document;
  in >> document;
  std::vector<int> codes;
  for (const Json::Value& entry : document["DefaultLightName"][row]) codes.push_back(entry["value"].asInt());
  return codes;
}

}  // namespace korvath::test
