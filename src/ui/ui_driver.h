#pragma once
// Drives a window by control name the way a user would, for tests: every
// action goes through the same code path as real input (mouse and key
// events, or the control's user-action method that those events call).
// Each action returns false when the control is missing, of another kind,
// hidden or disabled.
#include <QString>
#include <functional>

namespace korvath {

class CControlUI;
class CMenuWnd;
class WindowImplBase;

class UiDriver {
 public:
  explicit UiDriver(WindowImplBase* window) : window_(window) {}
  // Looks controls up under `root` only (null: the whole window): pages of
  // several devices carry controls of the same name.
  UiDriver(WindowImplBase* window, CControlUI* root) : window_(window), root_(root) {}

  CControlUI* Find(const QString& name) const;
  template <typename T>
  T* FindAs(const QString& name) const {
    return dynamic_cast<T*>(Find(name));
  }

  // Left-button press and release inside the control.
  bool Click(const QString& name);
  bool DoubleClick(const QString& name);
  // The pointer enters or leaves the control.
  bool Hover(const QString& name, bool enter);
  // Chooses item `index` of a combo or list, or row `index` of a list.
  bool Select(const QString& name, int index);
  // A right click on row `index` of a list (as the platform sends it: the
  // context-menu event at the row's centre).
  bool RightClickRow(const QString& name, int index);
  // The keyboard's context-menu key while the control has the focus.
  bool ContextMenuKey(const QString& name);
  // Sets a slider as a user would (click on the track, keys): "valuechanged".
  bool SetSliderValue(const QString& name, int value);
  // Drags a slider's thumb to `value`: "movevaluechanged".
  bool DragSlider(const QString& name, int value);
  // Gives an edit the focus and types `text` at the cursor.
  bool Type(const QString& name, const QString& text);
  bool Focus(const QString& name);
  // Moves the focus away from the control.
  bool Leave(const QString& name);
  bool PickColor(const QString& name, unsigned rgb);
  // Chooses a menu item.
  static bool ChooseMenuItem(CMenuWnd& menu, const QString& item);
  // Runs `answer` on the next modal window as soon as it shows (call before
  // the code that opens it). Gives up after `timeoutMs`.
  static void AnswerModal(std::function<void(WindowImplBase&)> answer, int timeoutMs = 5000);
  // Lets queued events and posted messages run.
  static void ProcessEvents(int milliseconds = 0);

 private:
  CControlUI* Usable(const QString& name) const;
  WindowImplBase* window_;
  CControlUI* root_ = nullptr;
};

}  // namespace korvath
