#pragma once
// What the mouse's page needs of its shooting panel ("ShootControlItem", a
// CShootControlUI of the feature panels): as the page is built it hands the
// panel the mouse's user folder and the factory folder, then binds it (which
// restores missing or unusable gun files). The panel lives in the feature
// panels, which build on the pages, so the page knows it by this interface.
#include <filesystem>

#include "ui/control.h"
#include "ui/paint_manager.h"

namespace korvath {

class IShootPanel {
 public:
  virtual ~IShootPanel() = default;
  virtual void SetShootFolders(const std::filesystem::path& user, const std::filesystem::path& defaults) = 0;
  // Looks its child controls up by name and restores the gun files.
  virtual void BindShootControls() = 0;
};

// The page's shooting panel, or null when its layout has none.
inline IShootPanel* FindShootPanel(const CControlUI* page) {
  return page ? dynamic_cast<IShootPanel*>(CPaintManagerUI::FindSubControlByName(page, "ShootControlItem"))
              : nullptr;
}

inline IShootPanel* BindShootPanel(const CControlUI* page, const std::filesystem::path& user,
                                   const std::filesystem::path& defaults) {
  IShootPanel* panel = FindShootPanel(page);
  if (!panel) return nullptr;
  panel->SetShootFolders(user, defaults);
  panel->BindShootControls();
  return panel;
}

}  // namespace korvath
