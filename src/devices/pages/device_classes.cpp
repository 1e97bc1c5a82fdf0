/*
 * Builds a new device object from a layout's root element name, compared in lower case with one
 * leading "c" dropped; any other name gives null.
 */
#include "devices/pages/device_classes.h"

#include "devices/pages/headset_page.h"
#include "devices/pages/keyboard_page.h"
#include "devices/pages/mouse_page.h"
#include "devices/pages/mousepad_page.h"

namespace korvath {

CMorvanixUSBDevice* CreateDeviceObject(const QString& elementName) {
  QString name = elementName.toLower();
  // Only one "c" goes, so a name starting "CC" matches nothing.
  if (name.startsWith('c')) name.remove(0, 1);
  if (name == "morvanixmousedevice") return new CMorvanixMouseDevice;
  if (name == "morvanixkeyboarddevice") return new CMorvanixKeyboardDevice;
  if (name == "morvanixmousepaddevice") return new CMorvanixMousePadDevice;
  if (name == "morvanixhs6533device") return new CMorvanixHS6533Device;
  if (name == "morvanixusbdevice") return new CMorvanixUSBDevice;
  return nullptr;
}

}  // namespace korvath
