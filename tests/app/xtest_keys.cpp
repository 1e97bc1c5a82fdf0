// The test's own key typing through XTest, apart from the Qt and GoogleTest
// headers (X11's macros would clash with them).
#include "app/xtest_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace korvath::test {

XTestKeys::XTestKeys() : display_(XOpenDisplay(nullptr)) {}

XTestKeys::~XTestKeys() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

void XTestKeys::Key(unsigned keycode, bool down) {
  if (!display_) return;
  auto* display = static_cast<Display*>(display_);
  XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime);
  XSync(display, False);
}

}  // namespace korvath::test
