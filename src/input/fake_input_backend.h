#pragma once
// A backend for tests: installs succeed unless told to fail, events are
// injected by the test and handled at once (as on the UI thread), and every
// call is counted so a test sees what the hook asked of its platform.
#include <vector>

#include "input/input_backend.h"

namespace korvath::input {

class FakeInputBackend : public IInputBackend {
 public:
  struct Log {
    int keyboardInstalls = 0;
    int keyboardUninstalls = 0;  // only those that removed something
    int mouseInstalls = 0;
    int mouseUninstalls = 0;  // every call
    std::vector<RawInputEvent> passedOn;
  };

  // Shared with the test: the hook owns the backend.
  explicit FakeInputBackend(Log& log) : log_(log) {}

  void FailKeyboard(bool fail) { failKeyboard_ = fail; }
  bool keyboardHeld() const { return keyboard_; }
  bool mouseWatched() const { return mouse_; }
  // Delivers an event as the platform would; only while something listens.
  void Inject(const RawInputEvent& event) {
    if (handler_) handler_(event);
  }

  void SetHandler(Handler handler) override { handler_ = std::move(handler); }
  bool InstallKeyboard() override {
    if (failKeyboard_) return false;
    keyboard_ = true;
    ++log_.keyboardInstalls;
    return true;
  }
  bool UninstallKeyboard() override {
    if (!keyboard_) return false;
    keyboard_ = false;
    ++log_.keyboardUninstalls;
    return true;
  }
  void InstallMouse() override {
    mouse_ = true;
    ++log_.mouseInstalls;
  }
  void UninstallMouse() override {
    mouse_ = false;
    ++log_.mouseUninstalls;
  }
  intptr_t PassOn(const RawInputEvent& event) override {
    log_.passedOn.push_back(event);
    return kPassOnResult;
  }
  static constexpr intptr_t kPassOnResult = 7;
  bool CapturesOutsideTheProgram() const override { return true; }

 private:
  Log& log_;
  Handler handler_;
  bool failKeyboard_ = false;
  bool keyboard_ = false;
  bool mouse_ = false;
};

}  // namespace korvath::input
