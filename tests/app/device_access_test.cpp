// The permission check of the "no device" page: supported devices that are
// plugged in but that this user may not open, found in the emulator's tree
// with node permissions decided by the test (the tests run as root, whom
// access(2) never refuses).
#include "app/device_access.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/emulated_window.h"
#include "devices/catalogue.h"
#include "emulator/emulator.h"

namespace korvath {
namespace {

using emu::Product;

class DeviceAccess : public test::EmulatedWindowTest {
 protected:
  hid::Roots Roots() const { return {emulator.SysfsRoot().string(), emulator.DevRoot().string()}; }
};

TEST_F(DeviceAccess, OnlyDevicesRefusedForLackOfPermissionAreNamed) {
  ASSERT_TRUE(emulator.Plug(Product::kMouse));
  ASSERT_TRUE(emulator.Plug(Product::kKeyboard));
  struct Case {
    const char* what;
    int error;  // what the check answers for every node
    size_t blocked;
  } cases[] = {
      {"all allowed", 0, 0},
      {"no permission", EACCES, 2},
      {"not permitted", EPERM, 2},
      {"gone meanwhile", ENOENT, 0},  // not a permission problem
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    const std::vector<BlockedDevice> blocked = FindBlockedDevices(Roots(), [&](const std::string& node) {
      asked.push_back(node);
      return c.error;
    });
    EXPECT_EQ(blocked.size(), c.blocked) << c.what;
    EXPECT_FALSE(asked.empty()) << c.what;
    for (const BlockedDevice& device : blocked) {
      EXPECT_EQ(device.node.rfind(emulator.DevRoot().string() + "/hidraw", 0), 0u)
          << c.what << ": " << device.node;
      EXPECT_TRUE(device.kindCode == kKindMouse || device.kindCode == kKindKeyboard) << c.what;
      EXPECT_EQ(device.error, c.error);
    }
  }
  // The real check: root may open everything.
  EXPECT_TRUE(FindBlockedDevices(Roots()).empty());
}

TEST(DeviceAccessRules, TheFixIsTwoCommands) {
  const std::string installed = AccessFixCommands(true, "/lib/udev/rules.d/70-korvath.rules");
  EXPECT_EQ(installed, "sudo udevadm control --reload\nsudo udevadm trigger --subsystem-match=hidraw");
  const std::string copy = AccessFixCommands(false, "/src/packaging/70-korvath.rules");
  EXPECT_EQ(copy,
            "sudo install -m 644 '/src/packaging/70-korvath.rules' /etc/udev/rules.d/\n"
            "sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw");
}

TEST_F(DeviceAccess, TheNoDevicePageSaysWhichDeviceWhyAndHowToFixIt) {
  std::string refused;
  window->SetNodeAccessCheck([&](const std::string& node) {
    if (refused.empty()) refused = node;
    return node == refused ? EACCES : 0;
  });
  window->SetConnectedCounter([] { return 0; });  // as if the mouse could not be opened
  ASSERT_TRUE(emulator.Plug(Product::kMouse));
  ASSERT_TRUE(WaitFor([&] { return !strip->Mice().empty() && strip->ConnectedCount() > 0; }));
  window->UpdateNoDeviceLink();
  ASSERT_FALSE(refused.empty());
  EXPECT_FALSE(window->FindControl("No_device_Link")->GetWidget()->isHidden());
  EXPECT_EQ(window->FindControl("nodevice_title")->GetText(), "A device needs access rights");
  const QString text = window->FindControl("nodevice_text")->GetText();
  EXPECT_TRUE(text.contains("Mouse (" + QString::fromStdString(refused) + ")")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << text.toStdString();
  const QString hint = window->FindControl("nodevice_udev_text")->GetText();
  EXPECT_TRUE(hint.contains("70-korvath.rules")) << hint.toStdString();
  EXPECT_TRUE(hint.contains("sudo udevadm trigger --subsystem-match=hidraw")) << hint.toStdString();

  if (const char* shots = std::getenv("KORVATH_SKIN_SHOTS")) {  // a picture of the page, to look at
    window->LayoutPass();
    window->grab().save(QString(shots) + "/permission_page.png");
  }

  // Access granted: the general page again.
  refused = "none";
  window->UpdateNoDeviceLink();
  EXPECT_EQ(window->FindControl("nodevice_title")->GetText(), "No device found");
}

}  // namespace
}  // namespace korvath
