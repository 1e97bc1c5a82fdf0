#include "panels/panel_handlers.h"

#include <QGuiApplication>
#include <QScreen>

#include "panels/key_set_handlers.h"
#include "panels/keyboard_settings.h"
#include "panels/light_handlers.h"
#include "panels/macro_handlers.h"
#include "panels/mouse_settings.h"
#include "panels/profile_handlers.h"
#include "panels/shoot_handlers.h"
#include "panels/voice_handlers.h"
#include "ui/controls.h"

namespace korvath {

const std::vector<PanelHandler>& PanelHandlers() {
  // The mouse's settings controls: DPI stages, report rate, pointer and wheel;
  // the keyboard's: report rate, key repeat and its three flags. Each takes
  // only notifications while its own device is the selected one.
  static const std::vector<PanelHandler> handlers = {&CMouseSettingsHandler::Handle, &CKeyboardSettingsHandler::Handle,
                                                     &CKeySetHandler::Handle, &CLightHandler::Handle,
                                                     &CMacroHandler::Handle, &CShootHandler::Handle,
                                                     &CProfileHandler::Handle, &CVoiceHandler::Handle};
  return handlers;
}

bool DispatchToPanels(const TNotifyUI& msg, CMorvanixUSBDevice* selected) {
  for (PanelHandler handler : PanelHandlers())
    if (handler(msg, selected)) return true;
  return false;
}

bool NumberAfter(const QString& name, const char* prefix, int* number) {
  const QLatin1String head(prefix);
  if (!name.startsWith(head) || name.size() == head.size() || name.size() > head.size() + 3) return false;
  bool ok = false;
  *number = name.mid(head.size()).toInt(&ok);
  return ok && name.mid(head.size()).front().isDigit();
}

bool IsSelectedOption(CControlUI* control) {
  auto* option = dynamic_cast<COptionUI*>(control);
  return option && option->IsSelected();
}

QSize PrimaryScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() : QSize(0, 0);
}

}  // namespace korvath
