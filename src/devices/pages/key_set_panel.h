#pragma once
// What the mouse's and keyboard's pages need of their key assignment panel
// ("KeySetControlItem", a CKeySetControlUI of the feature panels): the pages
// bind it when they are built and hand it the selected key's items; the
// main window enables its save buttons. The panel lives in the feature
// panels, which build on the pages, so the pages know it by this interface.
#include <string>
#include <vector>

#include "profiles/key_vocabulary.h"
#include "ui/control.h"
#include "ui/paint_manager.h"

namespace korvath {

class IKeySetPanel {
 public:
  virtual ~IKeySetPanel() = default;
  // Looks its child controls up by name.
  virtual void BindControls() = 0;
  // 1 keyboard (no DPI and gun-key pages), 2 mouse.
  virtual void SetDeviceKind(int kind) = 0;
  // Appends the macro store's names to the macro choice, nothing selected.
  virtual void FillMacroList(const std::vector<std::wstring>& names) = 0;
  // The selected key's current and default item; shows the current one.
  virtual void ShowKeyItems(const KeyItem& current, const KeyItem& defaults) = 0;
  // Shows or hides the editing area.
  virtual void ShowEditor(bool shown) = 0;
  // Save, cancel and save-to-device buttons.
  virtual void SetKeyButtonsEnabled(bool enabled) = 0;
};

// The page's key panel, or null when its layout has none.
inline IKeySetPanel* FindKeySetPanel(const CControlUI* page) {
  return page ? dynamic_cast<IKeySetPanel*>(CPaintManagerUI::FindSubControlByName(page, "KeySetControlItem"))
              : nullptr;
}

// Binds the page's key panel as the page is built: controls, device kind,
// editor hidden until a key is picked, macro names.
inline IKeySetPanel* BindKeySetPanel(const CControlUI* page, int kind,
                                     const std::vector<std::wstring>& macros) {
  IKeySetPanel* panel = FindKeySetPanel(page);
  if (!panel) return nullptr;
  panel->BindControls();
  panel->SetDeviceKind(kind);
  panel->ShowEditor(false);
  panel->FillMacroList(macros);
  return panel;
}

}  // namespace korvath
