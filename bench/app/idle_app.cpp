// The program's main window in one idle state, for bench/app/idle_cpu.sh:
// built the way the program builds it (skin, language, control classes, the
// window), against devices that another process serves (korvath-emu, whose
// KORVATH_SYSFS_ROOT and KORVATH_DEV_ROOT are in the environment), so that
// the emulator's CPU is not counted. Once the devices are up and the state is
// set and the UI thread has gone quiet it prints "ready" and lets the event
// loop run until SIGTERM.
//   korvath_bench_idle_app STATE [DEVICES]
// STATE: mouse, keyboard, pad, headset (visible on that page), hidden,
// handed-away (lighting handed to another program, hidden), animated-visible,
// animated-hidden (a PC-driven colour wheel on the keyboard, its page shown
// or the window hidden), mouse-wave, mouse-breathing (the mouse page shown,
// its preview on the wave or the breathing spectrum at the fastest speed),
// mouse-wave-hidden, mouse-breathing-hidden (the same, then the window
// hidden), none (no devices). DEVICES: how many strip entries to wait for
// (default 4; 0 for none).
#include <QApplication>
#include <QElapsedTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/control_classes.h"
#include "app/device_option.h"
#include "app/device_strip.h"
#include "app/main_wnd.h"
#include "devices/light_sync.h"
#include "devices/pages/device_page.h"
#include "devices/pages/mouse_page.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

using namespace korvath;

namespace {

// The shown strip entry of a kind (1 keyboard, 2 mouse, 3 pad, 4 or 7 headset).
CDeviceOptionUI* EntryOfKind(DeviceStrip& strip, const char* page) {
  for (int position = 0; CDeviceOptionUI* entry = strip.EntryAt(position); ++position) {
    if (!entry->IsShown() || !entry->GetDevice()) continue;
    const uint32_t kind = entry->GetDevice()->GetKindCode();
    const bool match =
        (!std::strcmp(page, "mouse") && (kind == kKindMouse || kind == kKindMouseReceiver)) ||
        (!std::strcmp(page, "keyboard") && (kind == kKindKeyboard || kind == kKindKeyboardReceiver)) ||
        (!std::strcmp(page, "pad") && kind == kKindMousePad) ||
        (!std::strcmp(page, "headset") && (kind == 4 || kind == kKindHeadset));
    if (match) return entry;
  }
  return nullptr;
}

// Clicks the entry's device option, as the user selects a device.
bool SelectEntry(CDeviceOptionUI* entry) {
  auto* option = dynamic_cast<COptionUI*>(CPaintManagerUI::FindSubControlByName(entry, "device_select"));
  if (!option) return false;
  option->Activate();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvath_bench_idle_app STATE [DEVICES]\n");
    return 2;
  }
  const std::string state = argv[1];
  const int devices = argc > 2 ? std::atoi(argv[2]) : (state == "none" ? 0 : 4);
  std::signal(SIGTERM, [](int) { std::_Exit(0); });

  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  CResourceManager& resources = CResourceManager::GetInstance();
  if (!resources.LoadResource("res.xml")) {
    std::fprintf(stderr, "no skin: set KORVATH_DATA_DIR\n");
    return 1;
  }
  resources.LoadLanguage("language/en.xml");
  RegisterControlClasses();
  auto window = std::make_unique<CMainWnd>();
  // Closing hides the window to the tray, as on a desktop with one (a bare
  // X server has none, and closing would end the program).
  window->SetTrayPresent([] { return true; });
  if (!window->Create(nullptr, "Tarnwell Korvath Q7 Interface", QSize(800, 572))) return 1;
  window->CenterWindow();

  QElapsedTimer clock;
  clock.start();
  DeviceStrip* strip = window->GetStrip();
  while (!strip || strip->ShownCount() < devices) {
    if (clock.elapsed() > 20000) {
      std::fprintf(stderr, "only %d of %d devices came up\n", strip ? strip->ShownCount() : 0, devices);
      return 1;
    }
    UiDriver::ProcessEvents(10);
  }
  // Each device's connect timer ends by starting its lighting stream: until
  // then its first reads (and its profile) are start-up work, not idle.
  const auto connected = [&] {
    for (int position = 0; CDeviceOptionUI* entry = strip->EntryAt(position); ++position)
      if (entry->IsShown() && entry->GetDevice() && !entry->GetDevice()->Core().Sender().IsRunning())
        return false;
    return true;
  };
  while (!connected()) {
    if (clock.elapsed() > 30000) {
      std::fprintf(stderr, "the devices did not finish connecting\n");
      return 1;
    }
    UiDriver::ProcessEvents(10);
  }
  UiDriver::ProcessEvents(1500);

  window->show();
  window->activateWindow();
  const bool animated = state.rfind("animated", 0) == 0;
  // mouse-<effect>[-hidden]: the mouse page with its preview on that effect.
  const bool mouseEffect = state.rfind("mouse-", 0) == 0;
  const bool mouseHidden = mouseEffect && state.size() > 7 && state.substr(state.size() - 7) == "-hidden";
  const char* page = animated ? "keyboard" : mouseEffect ? "mouse" : state.c_str();
  if (state != "none" && state != "hidden" && state != "handed-away" && state != "animated-hidden") {
    CDeviceOptionUI* entry = EntryOfKind(*strip, page);
    if (!entry || !SelectEntry(entry)) {
      std::fprintf(stderr, "no %s entry to select\n", page);
      return 1;
    }
  }
  if (animated) {
    CDeviceOptionUI* entry = EntryOfKind(*strip, "keyboard");
    if (!entry) {
      std::fprintf(stderr, "no keyboard\n");
      return 1;
    }
    if (state == "animated-hidden") SelectEntry(entry);
    SyncLight wheel;
    wheel.effect = kSyncColourWheel;
    wheel.brightness = 4;
    wheel.speed = 4;
    SynchronisedLight().Set(wheel);
    entry->GetDevice()->SetSynchronised(true);
  }
  if (mouseEffect) {
    auto* mouse = dynamic_cast<CMorvanixMouseDevice*>(EntryOfKind(*strip, "mouse")->GetDevice());
    if (!mouse) {
      std::fprintf(stderr, "no mouse\n");
      return 1;
    }
    // As the lighting handlers do: the record, then the light state, which
    // hands it to the preview.
    LightRecord light = mouse->Core().GetLightRecord();
    light.mode = state.find("breathing") != std::string::npos ? 2 : 0;  // breathing spectrum, wave
    light.speed = 4;
    light.brightness = 4;
    mouse->Mouse().SetLightRecord(light);
    mouse->LoadLightState();
  }
  if (state == "handed-away") window->SetPcLightingFlag(false);
  if (state == "hidden" || state == "handed-away" || state == "animated-hidden" || mouseHidden)
    window->close();
  // Ready once the UI thread has been quiet for half a second: the window's
  // first paints (every skin image made at its size) are start-up work, and
  // under load they can take seconds.
  const auto uiCpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
  };
  for (QElapsedTimer settle; !settle.isValid() || settle.elapsed() < 20000;) {
    if (!settle.isValid()) settle.start();
    const double before = uiCpuMs();
    UiDriver::ProcessEvents(500);
    if (uiCpuMs() - before < 25) break;  // under 5% of the half second
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
