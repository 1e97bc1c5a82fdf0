#pragma once
// The whole program against the emulator, for the whole-program benchmarks:
// the emulator started with `options` and one product plugged, the HID layer
// pointed at it, the skin and English texts loaded, and the main window
// created (offscreen when no platform is set). Header only.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/main_wnd.h"
#include "emulator/emulator.h"
#include "ui/resource_manager.h"

namespace korvath::bench {

// Null, with the reason on stderr, when any step fails.
inline std::unique_ptr<CMainWnd> OpenProgram(emu::Emulator& emulator, const emu::Options& options,
                                             emu::Product product) {
  if (!emulator.Start(options) || !emulator.Plug(product)) {
    std::fprintf(stderr, "emulator: %s\n", emulator.Error().c_str());
    return nullptr;
  }
  setenv("KORVATH_SYSFS_ROOT", emulator.SysfsRoot().c_str(), 1);
  setenv("KORVATH_DEV_ROOT", emulator.DevRoot().c_str(), 1);
  CResourceManager& resources = CResourceManager::GetInstance();
  if (!resources.LoadResource("res.xml")) {
    std::fprintf(stderr, "no skin: set KORVATH_DATA_DIR\n");
    return nullptr;
  }
  resources.LoadLanguage("language/en.xml");
  auto window = std::make_unique<CMainWnd>();
  if (!window->Create(nullptr, "Tarnwell Korvath Q7 Interface", QSize(800, 572))) return nullptr;
  return window;
}

}  // namespace korvath::bench
