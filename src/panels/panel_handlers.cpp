#include "panels/panel_handlers.h"

#include "panels/mouse_settings.h"

namespace korvath {

const std::vector<PanelHandler>& PanelHandlers() {
  // The mouse's settings controls: DPI stages, report rate, pointer and wheel.
  static const std::vector<PanelHandler> handlers = {&CMouseSettingsHandler::Handle};
  return handlers;
}

bool DispatchToPanels(const TNotifyUI& msg, CMorvanixUSBDevice* selected) {
  for (PanelHandler handler : PanelHandlers())
    if (handler(msg, selected)) return true;
  return false;
}

}  // namespace korvath
