#pragma once
// Keys pressed and released on the X server of $DISPLAY through XTest, as a
// person would type them (grabs and XInput2 see them; never XSendEvent).

namespace korvath::test {

class XTestKeys {
 public:
  XTestKeys();
  ~XTestKeys();
  XTestKeys(const XTestKeys&) = delete;
  XTestKeys& operator=(const XTestKeys&) = delete;
  // False without a display.
  bool IsOpen() const { return display_ != nullptr; }
  // `keycode` is an X keycode (the evdev code + 8).
  void Key(unsigned keycode, bool down);

 private:
  void* display_;
};

}  // namespace korvath::test
